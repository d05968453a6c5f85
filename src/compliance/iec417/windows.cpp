#include "compliance/iec417/windows.h"

#include "compliance/iec417/frmNewIEC417.h"
#include "compliance/services/windowopeners.h"

void RegisterIec417Windows()
{
    // The IEC 61000-4-17 window is modal; it keeps nothing between openings.
    Forms::Register(QStringLiteral("frmNewIEC417"), ModalOpener<frmNewIEC417>());
}
