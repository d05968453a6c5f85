#include "compliance/windows.h"

#include "link/forms.h"

void RegisterComplianceWindows()
{
}
