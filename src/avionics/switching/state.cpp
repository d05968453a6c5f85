#include "avionics/switching/state.h"

namespace {
SwitchingState gSwitching;
}

SwitchingState& SwitchingWindowState() { return gSwitching; }

void ResetAvionicsSwitchingState() { gSwitching = SwitchingState{}; }
