#include "avionics/switching/windows.h"

#include "avionics/switching/frmABD0100Dips.h"
#include "compliance/services/windowopeners.h"

void RegisterSwitchingWindows()
{
    // Hide leaves a window that is not loaded alone.
    Forms::Register(QStringLiteral("frmABD0100Dips"), ModelessOpener<frmABD0100Dips>());
}
