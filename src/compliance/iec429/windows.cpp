#include "compliance/iec429/windows.h"

#include "compliance/iec429/frmNewIEC429.h"
#include "compliance/services/windowopeners.h"

void RegisterIec429Windows()
{
    // The IEC 61000-4-29 window is modal; it keeps nothing between openings.
    Forms::Register(QStringLiteral("frmNewIEC429"), ModalOpener<frmNewIEC429>());
}
