#include "setup/windows.h"

#include "link/forms.h"
#include "setup/frmConfig.h"
#include "setup/frmGuiSettings.h"
#include "setup/frmInit.h"
#include "setup/frmInter.h"
#include "setup/frmKQ15Init.h"
#include "setup/frmModels.h"
#include "setup/frmWattHour.h"

void RegisterSetupWindows()
{
    Forms::Register(QStringLiteral("frmConfig"), [](const Forms::Request& r) { OpenConfig(r.owner); });
    Forms::Register(QStringLiteral("frmInter"), [](const Forms::Request& r) { OpenInter(r.owner); });
    Forms::Register(QStringLiteral("frmInit"), [](const Forms::Request& r) { OpenInit(r.owner); });
    Forms::Register(QStringLiteral("frmKQ15Init"), [](const Forms::Request& r) { OpenKQ15Init(r.owner); });
    Forms::Register(QStringLiteral("frmGuiSettings"), [](const Forms::Request& r) { OpenGuiSettings(r.owner); });
    Forms::Register(QStringLiteral("frmModels"), [](const Forms::Request& r) { OpenModels(r.owner); });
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
