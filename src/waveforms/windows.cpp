#include "waveforms/windows.h"

#include "link/forms.h"

void RegisterWaveformsWindows()
{
}
