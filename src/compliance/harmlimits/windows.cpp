#include "compliance/harmlimits/windows.h"

#include "compliance/harmlimits/frmHarmComp.h"
#include "compliance/harmlimits/frmLimitEdit.h"
#include "compliance/services/windowopeners.h"

void RegisterHarmLimitsWindows()
{
    // The harmonic limits test and its limit editor stand beside the other windows.
    Forms::Register(QStringLiteral("frmHarmComp"), ModelessOpener<frmHarmComp>());
    Forms::Register(QStringLiteral("frmLimitEdit"), ModelessOpener<frmLimitEdit>());
}
