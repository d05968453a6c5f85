#include "compliance/iec427/windows.h"

#include "compliance/iec427/frmNewIEC427.h"
#include "compliance/services/windowopeners.h"

void RegisterIec427Windows()
{
    // The IEC 61000-4-27 window is modeless: opening it again shows the same window.
    Forms::Register(QStringLiteral("frmNewIEC427"), ModelessOpener<frmNewIEC427>());
}
