#include "waveforms/state.h"

void ResetWaveformsState()
{
}
