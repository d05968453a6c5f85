#include "setup/windows.h"

#include "link/forms.h"
#include "setup/frmWattHour.h"

void RegisterSetupWindows()
{
    // The watt-hour meter: modeless, without owner.
    Forms::Register(QStringLiteral("frmWattHour"), [](const Forms::Request& r) {
        frmWattHour* w = Forms::frmWattHour();
        if (r.action == Forms::Action::Hide) {
            w->hide();
            return;
        }
        if (w->isMinimized()) w->showNormal();
        else w->show();
        w->raise();
    });
}
