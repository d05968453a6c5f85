#include "compliance/services/windows.h"

#include "link/forms.h"

void RegisterComplianceServicesWindows()
{
}
