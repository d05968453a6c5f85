#include "calibration/windows.h"

#include "link/forms.h"

void RegisterCalibrationWindows()
{
}
