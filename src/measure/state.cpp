#include "measure/state.h"

void ResetMeasureState()
{
    gMeasPass = MeasPassMemory{};
    gMeasLogOpen = false;
}
