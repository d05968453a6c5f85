#include "compliance/windows.h"

#include "compliance/frmFlucTest.h"
#include "compliance/frmIEC11.h"
#include "compliance/frmIEC_Report_setup.h"
#include "compliance/frmHarmComp.h"
#include "compliance/frmLimitEdit.h"
#include "compliance/iec413/frmNewIEC413.h"
#include "link/forms.h"

#include <QPointer>

namespace {

// A modeless window kept while it is open: shown (or brought forward) by every request, hidden by Hide;
// closing it deletes it, so the next opening starts afresh.
template <typename W> Forms::Opener ModelessOpener()
{
    return [](const Forms::Request& r) {
        static QPointer<W> window;
        if (r.action == Forms::Action::Hide) {
            if (window) window->hide();
            return;
        }
        if (!window) {
            window = new W(r.owner);
            window->setAttribute(Qt::WA_DeleteOnClose);
        }
        if (window->isMinimized()) window->showNormal();
        else window->show();
        window->raise();
        window->activateWindow();
    };
}

} // namespace

void RegisterComplianceWindows()
{
    // Report Setup is modal whatever the request says.
    Forms::Register(QStringLiteral("frmIEC_Report_setup"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        frmIEC_Report_setup w(r.owner);
        w.exec();
    });
    // The IEC 61000-4-11 window is modal too; it keeps nothing between openings.
    Forms::Register(QStringLiteral("frmIEC11"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        frmIEC11 w(r.owner);
        w.exec();
    });
    // The IEC 61000-4-13 window is modal; it keeps nothing between openings.
    Forms::Register(QStringLiteral("frmNewIEC413"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        frmNewIEC413 w(r.owner);
        w.exec();
    });
    // The voltage fluctuation and frequency variation windows are modeless, one of each.
    Forms::Register(QStringLiteral("frmNewIEC414"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        ShowFlucTestWindow(FlucVoltage, r.owner);
    });
    Forms::Register(QStringLiteral("frmNewIEC428"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        ShowFlucTestWindow(FlucFrequency, r.owner);
    });
    // The harmonic limits test and its limit editor stand beside the other windows.
    Forms::Register(QStringLiteral("frmHarmComp"), ModelessOpener<frmHarmComp>());
    Forms::Register(QStringLiteral("frmLimitEdit"), ModelessOpener<frmLimitEdit>());
}
