#include "setup/state.h"

#include "setup/setupforms.h"

void ResetSetupState()
{
    gPonClockMode = kPonClockModeDefault;
    Forms::ResetSetupForms();
    gWattHour = WattHourState{};
}
