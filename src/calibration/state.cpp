#include "calibration/state.h"

void ResetCalibrationState()
{
}
