#include "fakesource/handlers.h"

#include "fakesource/fakesource.h"

void RegisterAllHandlers(FakeSource& source)
{
    RegisterCommonHandlers(source);
    RegisterReadbackHandlers(source);
    RegisterWaveformHandlers(source);
    RegisterFrontPanelHandlers(source);
    RegisterMenuHandlers(source);
    RegisterMeasureHandlers(source);
    RegisterServicesHandlers(source);
    RegisterCaptureHandlers(source);
}
