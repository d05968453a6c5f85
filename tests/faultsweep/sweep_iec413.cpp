// The IEC 61000-4-13 run: one short group of each kind on the source's test mode, in the window as the
// program opens it.
#include "faultsweep.h"
#include "sweepparts.h"

#include "compliance/iec413/frmNewIEC413.h"
#include "compliance/iec413/iec413_run.h"
#include "compliance/iec413/iec413short.h"
#include "compliance/services/state.h"
#include "compliance/state.h"
#include "core/globals.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

// Group `group` alone, of class `cls`, with the shortest times, on a single-phase source at 230 V.
SweepOperation Iec413GroupOperation(const QString& name, int group, int cls)
{
    SweepOperation op;
    op.name = name;
    op.window = NewSweepWindow();
    SweepWindow window = op.window;
    op.prepare = [window, group, cls](FakeLink& link) {
        ResetComplianceServicesState();
        ResetComplianceState();
        UseIec413SourceState();
        gWaveListCount = 0;   // the mode-off wait: 2 s
        gOutputOn = 0;
        link.Source().SetValue(QStringLiteral("freq"), QStringLiteral("60"));
        // Modal in the program, and kept on the opener's stack: deleted once it has closed.
        auto* w = new frmNewIEC413;
        *window = w;
        w->show();
        PickShortIec413Run(*w, {group}, cls);
        w->SettingsChanged = false;
    };
    op.run = [window](FakeLink&, SweepReport& report) {
        auto* w = SweepWindowAs<frmNewIEC413>(window);
        SayStatusTexts(*w, report);
        w->cmdStart->click();
        if (!window->isNull()) SayVerdict(*w->lblResult, report);
    };
    op.status = [window] {
        const auto* w = SweepWindowAs<frmNewIEC413>(window);
        return w ? w->Panels[0]->text() : QString();
    };
    // The end sequence: the test mode stopped and left, the reference impedance released.
    op.restore = QStringList{QStringLiteral("abort"), QStringLiteral("iec413:stat off"), QStringLiteral("outp:imp:stat off")} +
                 ErrorQueueReads();
    // The unload steps: the test mode asked and left, the current protection and the impedance.
    op.closing = {QStringLiteral("iec413:stat?"), QStringLiteral("curr:prot:stat"), QStringLiteral("outp:znet"),
                  QStringLiteral("outp:imp:stat")};
    op.success = {QStringLiteral("Test completed"), QStringLiteral("verdict DONE"), QStringLiteral("verdict PASS")};
    // A close during a run is refused with a box; the run stops, and the next close closes.
    op.closeAgainAfterRun = true;
    op.link = SweepLink::Gpib;
    op.speed = 400;
    op.collapsePolls = true;
    op.boundMs = 600000;
    return op;
}

namespace {

std::vector<SweepOperation> Iec413Operations()
{
    SweepOperation flatTop = Iec413GroupOperation(QStringLiteral("Iec413FlatTop"), GroupFlatTop, Class1);
    flatTop.mainClose = true;   // one group stands for the window's run in the main-window close sweep
    return {flatTop,
            Iec413GroupOperation(QStringLiteral("Iec413Overswing"), GroupOverswing, Class2),
            Iec413GroupOperation(QStringLiteral("Iec413Sweep"), GroupSweep, Class2),
            Iec413GroupOperation(QStringLiteral("Iec413Harmonics"), GroupHarmonics, Class3),
            Iec413GroupOperation(QStringLiteral("Iec413Meister"), GroupMeister, Class2)};
}

} // namespace

KQZT_SWEEP_OPERATIONS(Iec413, Iec413Operations);
