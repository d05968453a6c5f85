#include "setup/state.h"

void ResetSetupState()
{
    gWattHour = WattHourState{};
}
