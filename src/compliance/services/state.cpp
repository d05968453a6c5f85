#include "compliance/services/state.h"

void ResetComplianceServicesState()
{
}
