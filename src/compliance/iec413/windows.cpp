#include "compliance/iec413/windows.h"

#include "compliance/iec413/frmNewIEC413.h"
#include "compliance/services/windowopeners.h"

void RegisterIec413Windows()
{
    // The IEC 61000-4-13 window is modal; it keeps nothing between openings.
    Forms::Register(QStringLiteral("frmNewIEC413"), ModalOpener<frmNewIEC413>());
}
