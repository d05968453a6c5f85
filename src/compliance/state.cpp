#include "compliance/state.h"

void ResetComplianceState()
{
}
