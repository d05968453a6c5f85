#include "compliance/services/windows.h"

#include "shell/forms.h"

void RegisterComplianceServicesWindows()
{
}
