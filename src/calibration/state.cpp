#include "calibration/state.h"

void ResetCalibrationState()
{
    gCalSaveDir.clear();
}
