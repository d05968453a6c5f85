#include "measure/windows.h"

#include "io/exchange.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "shell/help.h"
#include "io/transports.h"
#include "link/interfacefacts.h"
#include "measure/frmHMeas.h"
#include "measure/frmLogger.h"
#include "measure/frmMeas.h"
#include "measure/frmMeasGraphSetup.h"
#include "measure/frmTMeas.h"
#include "measure/frmWaveStp.h"
#include "measure/measaccess.h"
#include "measure/wavetrace.h"
#include "core/host.h"
#include "platform/events/modalwindow.h"

#include <QCheckBox>
#include <QGroupBox>

namespace {

// A modeless window reached through its accessor: created under the busy pointer (centred on its owner
// when `centred`), shown (restored when minimised), raised and activated; or hidden when it is loaded.
void OpenAnalysisWindow(const Forms::Request& r, bool (*loaded)(), QWidget* (*window)(), bool centred = false)
{
    if (r.action == Forms::Action::Hide) {
        if (loaded()) window()->hide();
        return;
    }
    const bool created = !loaded();
    host().SetBusyPointer(true);
    QWidget* w = window();
    host().SetBusyPointer(false);
    if (created && centred) CenterOnOwner(w, r.placeOver());
    if (r.action == Forms::Action::ShowModal) {
        ShowWindowModally(w);
        return;
    }
    if (w->isMinimized()) w->showNormal();
    else w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

void RegisterMeasureWindows()
{
    // The transient windows tick and untick "Trans. Sync." whether the waveform window is shown or not.
    Forms::RegisterCheckBoxWriter(QStringLiteral("frmTMeas.chkSync"), [](int value) {
        SetWaveSyncToTransient(value != 0);
    });
    // The transient editor's monitored run measures and logs through the measurement window.
    MeasWindowAccess meas;
    meas.visible = [] { return Forms::frmMeasLoaded() && !Forms::frmMeas()->isHidden(); };
    meas.show = [] { Forms::Run(QStringLiteral("frmMeas"), Forms::Action::ShowModeless); };
    meas.logTicked = [] { return Forms::frmMeas()->chkLog->isChecked(); };
    meas.selection = [] { return Forms::frmMeas()->Selection(); };
    meas.setModeEnabled = [](bool on) { Forms::frmMeas()->fraMode->setEnabled(on); };
    meas.lockSelection = [](bool locked) { Forms::frmMeas()->LockSelection(locked); };
    meas.measData = [](DataLogFile* log) { Forms::frmMeas()->MeasData(log); };
    SetMeasWindowAccess(std::move(meas));
    Forms::Register(QStringLiteral("frmMeas"), [](const Forms::Request& r) {
        frmMeas* w = Forms::frmMeas();
        if (r.action == Forms::Action::Hide) {
            w->hide();
            return;
        }
        // Modal for old-syntax sources on an interface that asks for it, else modeless.
        if (r.action == Forms::Action::ShowModal
            || (SourceWindowFacts().modalMeasurementWindow && !UsesNewSyntax())) {
            ShowWindowModally(w);
            return;
        }
        if (w->isMinimized()) w->showNormal();
        else w->show();
        w->raise();
    });
    // The waveform and harmonic analysis windows: modeless, their load step under the busy pointer.
    Forms::Register(QStringLiteral("frmTMeas"), [](const Forms::Request& r) {
        OpenAnalysisWindow(r, Forms::frmTMeasLoaded, [] { return static_cast<QWidget*>(Forms::frmTMeas()); });
    });
    Forms::Register(QStringLiteral("frmHMeas"), [](const Forms::Request& r) {
        OpenAnalysisWindow(r, Forms::frmHMeasLoaded, [] { return static_cast<QWidget*>(Forms::frmHMeas()); }, true);
    });
    Forms::Register(QStringLiteral("frmWaveStp"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        frmWaveStp dlg(r.owner);
        dlg.exec();
    });
    Forms::Register(QStringLiteral("frmMeasGraphSetup"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        frmMeasGraphSetup dlg(r.owner);
        dlg.exec();
    });
    Forms::Register(QStringLiteral("frmLogger"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        frmLogger dlg(r.owner);
        CenterForm(&dlg);
        dlg.exec();
    });
}
