#include "avionics/windows.h"

#include "avionics/firmware/windows.h"
#include "avionics/tables/windows.h"
#include "avionics/ripple/windows.h"
#include "avionics/switching/windows.h"
#include "shell/forms.h"

void RegisterAvionicsWindows()
{
    RegisterFirmwareWindows();
    RegisterTablesWindows();
    RegisterRippleWindows();
    RegisterSwitchingWindows();
}
