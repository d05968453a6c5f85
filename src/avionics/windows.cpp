#include "avionics/windows.h"

#include "avionics/firmware/windows.h"
#include "link/forms.h"

void RegisterAvionicsWindows()
{
    RegisterFirmwareWindows();
}
