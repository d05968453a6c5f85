#include "avionics/windows.h"

#include "avionics/firmware/windows.h"
#include "avionics/switching/windows.h"
#include "link/forms.h"

void RegisterAvionicsWindows()
{
    RegisterFirmwareWindows();
    RegisterSwitchingWindows();
}
