#include "waveforms/state.h"

void ResetWaveformsState()
{
    gWaveLibDir.clear();
}
