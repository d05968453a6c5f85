#include "transients/windows.h"

#include "link/forms.h"

void RegisterTransientsWindows()
{
}
