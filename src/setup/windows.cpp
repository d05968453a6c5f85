#include "setup/windows.h"

#include "shell/forms.h"
#include "setup/frmAbout.h"
#include "setup/frmConfig.h"
#include "setup/frmDisplayLCD.h"
#include "setup/frmGuiSettings.h"
#include "setup/frmInit.h"
#include "setup/frmInter.h"
#include "setup/frmKQ15Init.h"
#include "setup/frmModels.h"
#include "setup/frmRegControl.h"
#include "setup/frmSplash.h"
#include "setup/frmSetup.h"
#include "setup/frmWattHour.h"

void RegisterSetupWindows()
{
    Forms::Register(QStringLiteral("frmConfig"), [](const Forms::Request& r) { OpenConfig(r.owner); });
    Forms::Register(QStringLiteral("frmInter"), [](const Forms::Request& r) { OpenInter(r.owner); });
    Forms::Register(QStringLiteral("frmInit"), [](const Forms::Request& r) { OpenInit(r.owner); });
    Forms::Register(QStringLiteral("frmKQ15Init"), [](const Forms::Request& r) { OpenKQ15Init(r.owner); });
    Forms::Register(QStringLiteral("frmGuiSettings"), [](const Forms::Request& r) { OpenGuiSettings(r.owner); });
    Forms::Register(QStringLiteral("frmModels"), [](const Forms::Request& r) { OpenModels(r.owner); });
    // Front-panel display text: modeless, owned by the main window.
    Forms::Register(QStringLiteral("frmDisplayLCD"), [](const Forms::Request& r) {
        OpenDisplayLCD(r.owner, r.action == Forms::Action::Hide);
    });
    // Regenerative control: each opening loads the window afresh and shows it modally.
    for (const RegWindowProfile* p : {&RegControlProfile(), &DCRegControlProfile(), &ACRegControlProfile()})
        Forms::Register(QLatin1String(p->window), [p](const Forms::Request& r) {
            if (r.action != Forms::Action::Hide) OpenRegControl(*p, r.owner);
        });
    Forms::Register(QStringLiteral("frmAbout"), [](const Forms::Request& r) {
        if (r.action != Forms::Action::Hide) OpenAbout(r.owner, r.action == Forms::Action::ShowModal);
    });
    // The splash window: shown without waiting, closed by Hide.
    Forms::Register(QStringLiteral("frmSplash"), [](const Forms::Request& r) { OpenSplash(r.action == Forms::Action::Hide); });
    // The harmonic display setup: modal (the harmonic analysis and test-table windows open it).
    Forms::Register(QStringLiteral("frmSetup"), [](const Forms::Request& r) {
        if (r.action != Forms::Action::Hide) OpenHarmonicSetup(r.owner);
    });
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
