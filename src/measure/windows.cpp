#include "measure/windows.h"

#include "link/forms.h"

void RegisterMeasureWindows()
{
}
