#include "compliance/state.h"

void ResetComplianceState()
{
    gIec411Standard = ComplianceDefaults::Iec411Standard;
    gHarmLimitFlags.fill(0);
    gHarmLimitValues.fill(0.0f);
    gLimitFilePath.clear();
}
