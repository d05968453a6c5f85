#include "compliance/iec411/windows.h"

#include "compliance/iec411/frmIEC11.h"
#include "compliance/services/windowopeners.h"

void RegisterIec411Windows()
{
    // The IEC 61000-4-11 window is modal; it keeps nothing between openings.
    Forms::Register(QStringLiteral("frmIEC11"), ModalOpener<frmIEC11>());
}
