#include "fakesource/handlers.h"

#include "fakesource/fakesource.h"

void RegisterAllHandlers(FakeSource& source)
{
    RegisterCommonHandlers(source);
    RegisterReadbackHandlers(source);
    RegisterWaveformHandlers(source);
    RegisterFrontPanelHandlers(source);
    RegisterMenuHandlers(source);
    RegisterSetupHandlers(source);
    RegisterMeasureHandlers(source);
    RegisterListHandlers(source);
    RegisterServicesHandlers(source);
    RegisterUnbalanceHandlers(source);
    RegisterCaptureHandlers(source);
    RegisterIec411Handlers(source);
    RegisterCalibrationHandlers(source);
    RegisterCalMeasHandlers(source);
    RegisterDisplayHandlers(source);
    RegisterHarmonicsHandlers(source);
    RegisterFluctuationHandlers(source);
    RegisterModulationHandlers(source);
    RegisterCalCheckHandlers(source);
    RegisterSequencerHandlers(source);
    RegisterHarmLimitsHandlers(source);
    RegisterIec413Handlers(source);
    RegisterIec413RunHandlers(source);
    RegisterFirmwareHandlers(source);
    RegisterTableMeasHandlers(source);
    RegisterListRunHandlers(source);
    RegisterTablesHandlers(source);
    RegisterIec417Handlers(source);
}
