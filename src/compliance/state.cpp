#include "compliance/state.h"

void ResetComplianceState()
{
    gIec411Standard = ComplianceDefaults::Iec411Standard;
}
