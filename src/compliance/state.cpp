#include "compliance/state.h"

void ResetComplianceState()
{
    ResetIec411State();
    ResetHarmLimitsState();
}
