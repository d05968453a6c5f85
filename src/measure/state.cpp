#include "measure/state.h"

void ResetMeasureState()
{
}
