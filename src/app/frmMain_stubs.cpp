// ---- Stubs until the main-window view lands ---------------------------------------------------------------
// The procedures of the view section that the shell and the menus use, in their least form. Delete this
// file (and the marked block of frmMain.h) when that section lands.
#include "app/frmMain.h"
#include "link/globals.h"
#include "platform/clock.h"

#include <QAction>

void frmMain::UpdateMainWindow()
{
    mUpdatingWindow = true;
    if (gSeries == QLatin1String("HVT") || gSeries == QLatin1String("KQ") || gSeries == QLatin1String("ZT"))
        gAppTitle = gSeries + QStringLiteral(" GUI");
    mUpdatingWindow = false;
}

void frmMain::SetReGenMenuItems(const QString& firmwareBuild, bool regenMenuItemVisible)
{
    if (firmwareBuild.toUpper().contains(QLatin1String("VER"))) {
        mnuRegControl->setEnabled(!regenMenuItemVisible);
        mnuRegControl->setVisible(!regenMenuItemVisible);
        mnuACRegControl->setEnabled(regenMenuItemVisible);
        mnuDCRegControl->setEnabled(regenMenuItemVisible);
    } else {
        mnuACRegControl->setEnabled(!regenMenuItemVisible);
        mnuDCRegControl->setEnabled(!regenMenuItemVisible);
    }
    DoEvents();
}

// ---- End of the stubs ------------------------------------------------------------------------------------
