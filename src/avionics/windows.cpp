#include "avionics/windows.h"

#include "link/forms.h"

void RegisterAvionicsWindows()
{
}
