// The long operations of the avionics windows: the switching transients, the DO-160 and MIL-STD-704
// firmware panels and the three DC ripple tests, each in its window as the program opens it.
#include "faultsweep.h"
#include "sweepparts.h"

#include "avionics/firmware/firmware_report.h"
#include "avionics/firmware/frmFirmwareMode.h"
#include "avionics/ripple/frmDCRipple.h"
#include "avionics/firmware/state.h"
#include "avionics/firmware/firmware_run.h"
#include "avionics/switching/frmABD0100Dips.h"
#include "avionics/switching/state.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Texts of a run that ended well.
const char* const kCompletedRun = "result COMPLETED";

// The program's settings of a three-phase AC source at 115 V 400 Hz on the low range.
void AvionicsSource()
{
    gOutputMode = ModeAc;
    gPhaseMode = PhaseThree;
    gVoltRange = RangeLow;
    gVacLowMax = 150;
    gVacHighMax = 300;
    gVdcLowMax = 200;
    for (auto& p : gPhase) {
        p.Voltage = 115;
        p.DcOffset = 28;
        p.CurrLimit = 5;
    }
    gFreq = 400;
    gFreqMin = 45;
    gFreqMax = 1000;
    gFirmwareRevNum = 4.4f;
    gSeries = QStringLiteral("KQ");
    gOutputOn = 1;
}

// A source whose lists run for their length and answer "BUSY" meanwhile.
void ListSource(FakeLink& link)
{
    link.Source().SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    link.Source().SetValue(QStringLiteral("trigBusyText"), QStringLiteral("BUSY"));
    link.Source().SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
}

SweepOperation SwitchingTransientOperation()
{
    SweepOperation op;
    op.name = QStringLiteral("SwitchingTransients");
    op.window = NewSweepWindow();
    SweepWindow window = op.window;
    op.prepare = [window](FakeLink& link) {
        ResetAvionicsSwitchingState();
        AvionicsSource();
        ListSource(link);
        // Opened as the program opens it: deleted when it closes.
        auto* w = new frmABD0100Dips;
        w->setAttribute(Qt::WA_DeleteOnClose);
        *window = w;
        // Two short rows of the table, 10 and 20 ms, and a short delay after each.
        w->grdSettings->setMaxRows(2);
        for (int r = 1; r <= 2; ++r) {
            w->grdSettings->setValue(r, 1, 10 * r);
            w->grdSettings->setValue(r, 2, 5);
            w->grdSettings->setValue(r, 3, 5);
        }
        w->txtUserDelay->setText(QStringLiteral("0.100"));
        w->show();
    };
    op.run = [window](FakeLink&, SweepReport& report) {
        auto* w = SweepWindowAs<frmABD0100Dips>(window);
        SayStatusTexts(*w, report);
        w->cmdStart->click();
        report.Say(QStringLiteral("result ") + SwitchingWindowState().record.TestResult);
    };
    op.status = StatusTextOf<frmABD0100Dips>(window);
    // The end of the row's list: "abort" and its error-queue read.
    op.restore = QStringList{QStringLiteral("abort")} + ErrorQueueReads();
    // The closing steps: the lists back to fixed modes.
    op.closing = {QStringLiteral("freq:mode fix"), QStringLiteral("inst:coup all"), QStringLiteral("volt:mode fix"),
                  QStringLiteral("func:mode fix")};
    op.success = {QStringLiteral("Execution completed"), QStringLiteral("Transient execution completed"),
                  QLatin1String(kCompletedRun)};
    op.stop = [window] {
        if (auto* w = SweepWindowAs<frmABD0100Dips>(window)) w->cmdAbort->click();
    };
    op.link = SweepLink::Gpib;
    op.speed = 200;
    op.collapsePolls = true;
    // Two rows of a few seconds, with the poll's time-outs; a loaded machine stretches the fast clock.
    op.boundMs = 120000;
    op.mainClose = true;
    return op;
}

// A firmware panel running its first two tests, each of which the source ends after two seconds; on a
// multi-unit system on every unit ("All"). Once the run is over, what the report says under a test's line
// is shown.
SweepOperation FirmwareOperation(const QString& name, FirmwareKind kind)
{
    SweepOperation op;
    op.name = name;
    op.window = NewSweepWindow();
    SweepWindow window = op.window;
    op.prepare = [window, kind](FakeLink& link) {
        ResetAvionicsFirmwareState();
        AvionicsSource();
        link.Source().SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("2"));
        // Modal in the program, and kept on the opener's stack: deleted once it has closed.
        auto* w = new frmFirmwareMode(kind);
        *window = w;
        w->Box(0)->setChecked(true);
        w->Box(1)->setChecked(true);
        if (bIsMultiController(gModelIndex)) w->optPhase[size_t(PhaseOptAll)]->setChecked(true);
        w->show();
    };
    op.run = [window](FakeLink&, SweepReport& report) {
        auto* w = SweepWindowAs<frmFirmwareMode>(window);
        SayStatusTexts(*w, report);
        w->cmdStart->click();
        report.Say(QStringLiteral("result ") + w->ReportRecord().TestResult);
        // What the report says under a test's line of what the source reported around it, a line each (its
        // state, as any report line, is no text shown during the run).
        for (const FirmwareReportView::Tab& tab : w->ReportView().tabs)
            for (const FirmwareReportView::Box& box : tab.boxes)
                if (box.ticked)
                    for (const FirmwareSourceNote& note : box.notes)
                        for (const QString& line : FirmwareNoteLines(note)) report.Say(QStringLiteral("report: ") + line);
    };
    op.prepareUnit = [](FakeSource& unit) { unit.SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("2")); };
    op.status = StatusTextOf<frmFirmwareMode>(window);
    // The abort of the test being run, with its error check.
    op.restore = QStringList{QStringLiteral("ABORT")} + ErrorQueueReads();
    op.closing = {QStringLiteral("ABORT")};
    op.success = {QLatin1String(kCompletedRun), QStringLiteral("Completed")};
    op.link = SweepLink::Gpib;
    op.speed = 200;
    op.collapsePolls = true;
    op.boundMs = 120000;
    op.mainClose = true;
    return op;
}

// A DC ripple window from its opening (both waveform downloads) through one Start. The source ends the
// list at the first status query (787: the first pass; DO-160 and AMD24: the first check of the link,
// which then says the list ended early); the AMD24 window runs both its levels.
SweepOperation RippleOperation(const QString& name, RippleKind kind)
{
    SweepOperation op;
    op.name = name;
    op.window = NewSweepWindow();
    SweepWindow window = op.window;
    op.prepare = [window, kind](FakeLink& link) {
        AvionicsSource();
        gOutputMode = ModeDc;
        link.Source().SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
        // Modal in the program, and kept on the opener's stack: deleted once it has closed.
        auto* w = new frmDCRipple(kind);
        *window = w;
        w->show();
    };
    // The window's opening downloads both waveforms before the run.
    op.open = [window](FakeLink&, SweepReport& report) {
        auto* w = SweepWindowAs<frmDCRipple>(window);
        SayStatusTexts(*w, report);
        w->Form_Activate();
    };
    op.run = [window](FakeLink&, SweepReport& report) {
        auto* w = SweepWindowAs<frmDCRipple>(window);
        // An operator told at the opening that the source does not answer starts nothing, nor can one
        // whose window has closed.
        for (const QString& t : report.Texts())
            if (NamesLinkFailure(t)) return;
        if (!window->isNull() && !w->isHidden()) w->cmdStart->click();
    };
    op.status = StatusTextOf<frmDCRipple>(window);
    // The close during a run is confirmed.
    op.answer = [](const MsgBoxRequest& r) { return (r.style & 7) == vbYesNo ? vbYes : vbOK; };
    // The end of the run: "abort" and its error check.
    op.restore = QStringList{QStringLiteral("abort")} + ErrorQueueReads();
    // The closing steps: the list reset, both waveforms deleted, the protection and the output mode. A
    // close during the opening lets the waveform whose definition went out get its data first (one step).
    op.closing = {QStringLiteral("trac:data dcrip"), QStringLiteral("inst:coup all"), QStringLiteral("list:volt 0"), QStringLiteral("list:freq "),
                  QStringLiteral("list:func sin"), QStringLiteral("list:ttlt 0"), QStringLiteral("trac:del dcrip"),
                  QStringLiteral("trac:lim "), QStringLiteral("sour:mode ")};
    op.success = {QStringLiteral("Transient execution completed")};
    op.link = SweepLink::Gpib;
    op.speed = 200;
    op.collapsePolls = true;
    op.boundMs = 300000;
    op.mainClose = true;
    return op;
}

std::vector<SweepOperation> AvionicsOperations()
{
    return {SwitchingTransientOperation(),
            FirmwareOperation(QStringLiteral("Do160FirmwarePanel"), FirmwareKind::Do160),
            FirmwareOperation(QStringLiteral("Mil704FirmwarePanel"), FirmwareKind::Mil704),
            RippleOperation(QStringLiteral("Do160DcRipple"), RippleKind::Do160),
            RippleOperation(QStringLiteral("Amd24DcRipple"), RippleKind::Amd24),
            RippleOperation(QStringLiteral("B787DcRipple"), RippleKind::B787)};
}

// ---- The refusal column: each window with the command that sets the level and the one that starts the
// test refused.
std::vector<SweepRefusalCase> AvionicsRefusals()
{
    const QString sourceText = QString::number(kRefusalCode) + QStringLiteral(",\"") + QLatin1String(kRefusalText) + QLatin1Char('"');
    // Switching transients: the row's abort reads the refusal; the rows left are skipped and the status
    // names the source's text.
    const QStringList switchingShown = {QStringLiteral("Source Error:"), sourceText};
    const QStringList switchingStatus = {QStringLiteral("Execution stopped: the source reported ") + sourceText};
    // Firmware panels: a refused test command is shown, and the run goes on with the next test as the panel
    // always has, ending "NOT COMPLETED". (An error of the set-up is the panel's to drop: the queue column.)
    const QStringList commandShown = {sourceText, QStringLiteral("Could not issue")};
    const QStringList commandStatus = {QLatin1String(kStatusNotEveryTest)};
    const QStringList notCompleted = {QStringLiteral("NOT COMPLETED"), QLatin1String(kStatusNotEveryTest)};
    // DC ripple: a refused level is a programming error (nothing runs); a refused start is aborted.
    const QStringList levelShown = {QStringLiteral("Programming Error. Transient run aborted."), sourceText};
    const QStringList startShown = {sourceText, QStringLiteral("Execution step aborted.")};
    const SweepOperation do160Panel = FirmwareOperation(QStringLiteral("Do160FirmwarePanel"), FirmwareKind::Do160);
    const SweepOperation mil704Panel = FirmwareOperation(QStringLiteral("Mil704FirmwarePanel"), FirmwareKind::Mil704);
    const QStringList abort = {QStringLiteral("abort")};
    const QStringList levelStatus = {QStringLiteral("Programming Error. Transient run aborted.")};
    const QStringList startStatus = {QStringLiteral("Transient execution failed.")};
    return {
        {SwitchingTransientOperation(), RefusalOf("Level", "volt:ac 115.0", false, switchingShown, switchingStatus, abort)},
        {SwitchingTransientOperation(), RefusalOf("Start", ":init", true, switchingShown, switchingStatus, abort)},
        {do160Panel, RefusalOf("Start", "*OPC 1;:DO160", false, commandShown, commandStatus, {}, false, notCompleted)},
        {mil704Panel, RefusalOf("Start", "*OPC 1;:MIL704", false, commandShown, commandStatus, {}, false, notCompleted)},
        {RippleOperation(QStringLiteral("Do160DcRipple"), RippleKind::Do160),
         RefusalOf("Level", "volt:ac 0;:volt:offs", false, levelShown, levelStatus, {})},
        {RippleOperation(QStringLiteral("Do160DcRipple"), RippleKind::Do160), RefusalOf("Start", ":init", true, startShown, startStatus, abort)},
        {RippleOperation(QStringLiteral("B787DcRipple"), RippleKind::B787),
         RefusalOf("Level", "volt:ac 0;:volt:offs", false, levelShown, levelStatus, {})},
        {RippleOperation(QStringLiteral("B787DcRipple"), RippleKind::B787), RefusalOf("Start", ":init", true, startShown, startStatus, abort)},
        // Both levels are tried, as the AMD24 start always does; the status names each.
        {RippleOperation(QStringLiteral("Amd24DcRipple"), RippleKind::Amd24),
         RefusalOf("Level", "volt:ac 0;:volt:offs", false, levelShown,
                   {QStringLiteral("32.0 Vdc: programming error, not run. 24.0 Vdc: programming error, not run.")}, {}, false)},
        {RippleOperation(QStringLiteral("Amd24DcRipple"), RippleKind::Amd24),
         RefusalOf("Start", ":init", true, startShown, {QStringLiteral("32.0 Vdc: execution failed. 24.0 Vdc: execution failed.")},
                   abort, false)},
    };
}

// The queue columns: the refusal cases. (An error the firmware set-up queued is no longer dropped: the
// firmware column below.)
std::vector<SweepRefusalCase> AvionicsQueueCases() { return AvionicsRefusals(); }

// ---- The firmware column: the source refuses each set-up command of a firmware panel, or queues an error
// while a test is polled, on one unit and on a multi-unit system. The test runs as the panel always runs it
// (commanded and polled, the run's result the panel's), but the source's text is never silent: the status
// line and the test's line of the report name it, a further unit's entries led by its phase. A refused test
// command on a further unit is the command error of that test, named by its phase.
std::vector<SweepRefusalCase> FirmwareColumn()
{
    const QString sourceText = QString::number(kRefusalCode) + QStringLiteral(",\"") + QLatin1String(kRefusalText) + QLatin1Char('"');
    const auto op = [](FirmwareKind kind, bool threeUnits) {
        SweepOperation o = FirmwareOperation(QLatin1String(kind == FirmwareKind::Do160 ? "Do160FirmwarePanel" : "Mil704FirmwarePanel"), kind);
        return threeUnits ? OnThreeUnits(o) : o;
    };
    struct Row {
        const char* name;
        FirmwareKind kind;
        bool threeUnits;
        int unit;
        const char* refuseAt;    // empty: the error is queued while the test is polled
        int pollsBefore;         // the completion checks the unit takes before that poll
        const char* when;        // "before" or "after" the test (empty: a refused test command)
    };
    const Row rows[] = {
        {"SetUpStandard", FirmwareKind::Do160, false, 0, "do160:stan rtca", 0, "before"},
        {"SetUpAbort", FirmwareKind::Do160, false, 0, "ABORT", 0, "before"},
        {"SetUpOutput", FirmwareKind::Do160, false, 0, "outp on", 0, "before"},
        {"ErrorWhilePolled", FirmwareKind::Do160, false, 0, "", 1, "after"},
        {"SetUpAbort", FirmwareKind::Mil704, false, 0, "ABORT", 0, "before"},
        {"SetUpRevision", FirmwareKind::Mil704, false, 0, "mil704:vers", 0, "before"},
        {"SetUpOutput", FirmwareKind::Mil704, false, 0, "outp on", 0, "before"},
        {"ErrorWhilePolled", FirmwareKind::Mil704, false, 0, "", 1, "after"},
        {"SetUpAbortPhaseC", FirmwareKind::Do160, true, 2, "ABORT", 0, "before"},
        {"CouplingPhaseB", FirmwareKind::Do160, true, 1, "inst:coup all", 0, "before"},
        {"OutputPhaseC", FirmwareKind::Do160, true, 2, "outp on", 0, "before"},
        {"ErrorWhilePolledPhaseC", FirmwareKind::Do160, true, 2, "", 3, "after"},
        {"OutputPhaseB", FirmwareKind::Mil704, true, 1, "outp on", 0, "before"},
        {"ErrorWhilePolledPhaseB", FirmwareKind::Mil704, true, 1, "", 3, "after"},
        {"StartPhaseB", FirmwareKind::Do160, true, 1, "*OPC 1;:DO160", 0, ""},
        {"StartPhaseC", FirmwareKind::Mil704, true, 2, "*OPC 1;:MIL704", 0, ""},
    };
    const QStringList notCompleted = {QStringLiteral("NOT COMPLETED"), QLatin1String(kStatusNotEveryTest)};
    std::vector<SweepRefusalCase> cases;
    for (const Row& row : rows) {
        const QString entry = (row.unit == 0 ? QString() : QStringLiteral("Phase %1: ").arg(QLatin1Char(char('A' + row.unit)))) + sourceText;
        SweepRefusal r;
        r.name = QLatin1String(row.name);
        r.unit = row.unit;
        r.refuseAt = QLatin1String(row.refuseAt);
        r.repeat = 1;
        if (*row.when == 0) {
            r.repeat = -1;   // every test's command: none completes
            // The test command refused: the command error's box names the unit's text; the run goes on.
            r.shown = {entry, QStringLiteral("Could not issue")};
            r.status = {QLatin1String(kStatusNotEveryTest)};
            r.notCompleted = notCompleted;
        } else {
            if (*row.refuseAt == 0) {
                r.errorAfter = QStringLiteral("*OPC?");
                r.errorAfterSkip = row.pollsBefore;
            }
            const QString lead = QStringLiteral("source reported ") + QLatin1String(row.when) + QStringLiteral(" the test:");
            r.shown = {SentenceStart(lead) + QLatin1Char(' ') + entry, QStringLiteral("report: ") + lead, QStringLiteral("report: ") + entry};
            r.runsOn = true;
        }
        cases.push_back({op(row.kind, row.threeUnits), r});
    }
    return cases;
}

} // namespace

SweepOperation SwitchingRunOperation() { return SwitchingTransientOperation(); }
SweepOperation FirmwareRunOperation() { return FirmwareOperation(QStringLiteral("Do160FirmwarePanel"), FirmwareKind::Do160); }
SweepOperation RippleRunOperation() { return RippleOperation(QStringLiteral("Do160DcRipple"), RippleKind::Do160); }

KQZT_SWEEP_OPERATIONS(Avionics, AvionicsOperations);
INSTANTIATE_TEST_SUITE_P(Avionics, RefusalSweep, ::testing::ValuesIn(AvionicsRefusals()), RefusalTestName);
INSTANTIATE_TEST_SUITE_P(FirmwareColumn, RefusalSweep, ::testing::ValuesIn(FirmwareColumn()), RefusalTestName);
// A refusal followed by the operator's Stop before the run's next read: the run ends refused, naming the
// source's text, neither aborted by the operator nor completed (the test windows' cases listed with theirs).
INSTANTIATE_TEST_SUITE_P(StopAfterRefusal, RefusalSweep, ::testing::ValuesIn([] {
                             const QString sourceText = QString::number(kRefusalCode) + QStringLiteral(",\"")
                                                        + QLatin1String(kRefusalText) + QLatin1Char('"');
                             SweepRefusal r = RefusalOf("StartThenStop", ":init", true, {QStringLiteral("Source Error:"), sourceText},
                                                        {QStringLiteral("Execution stopped: the source reported ") + sourceText},
                                                        {QStringLiteral("abort")});
                             r.stopAt = QStringLiteral("Transient in progress");
                             std::vector<SweepRefusalCase> cases{{SwitchingTransientOperation(), r}};
                             for (const SweepRefusalCase& c : IecStopAfterRefusals()) cases.push_back(c);
                             return cases;
                         }()),
                         RefusalTestName);
KQZT_QUEUE_COLUMNS(Avionics, AvionicsQueueCases);
// Each window closed at its run's box: the switching transients' and the ripple's refused start, the firmware
// panel's refused test command.
INSTANTIATE_TEST_SUITE_P(Avionics, MainCloseAtRunBox,
                         ::testing::ValuesIn([] {
                             std::vector<SweepRefusalCase> boxes;
                             for (const SweepRefusalCase& c : AvionicsRefusals())
                                 if (c.refusal.name == QLatin1String("Start") && c.op.name != QLatin1String("B787DcRipple")
                                     && (c.refusal.endsRun || c.op.name.contains(QLatin1String("Firmware"))))
                                     boxes.push_back(c);
                             return boxes;
                         }()),
                         RefusalTestName);
