#include "setup/windows.h"

#include "link/forms.h"

void RegisterSetupWindows()
{
}
