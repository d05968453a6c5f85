/*
 * Puts both start-step variables back to the defaults of state.h.
 */
#include "compliance/services/state.h"

void ResetComplianceServicesState()
{
    gWordStarted = kWordStartedDefault;
    gWordShellResult = kWordShellResultDefault;
}
