// The output check: its plan, its traffic and timing on the fake source, Abort, the window's tabs, grid,
// closing and printed header.
#include "calrig.h"

#include "calibration/calcheck_logic.h"
#include "calibration/frmCalCheck.h"
#include "common/privatefolders.h"
#include "common/timescale.h"
#include "common/reportcheck.h"
#include "common/reportsourcecases.h"
#include "common/windowcheck.h"
#include "core/types.h"
#include "platform/widgets/grid.h"
#include "platform/documents/printer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>

namespace {
void Limits(float acLow, float acHigh, float dcLow, float dcHigh)
{
    gVacLowMax = acLow;
    gVacHighMax = acHigh;
    gVdcLowMax = dcLow;
    gVdcHighMax = dcHigh;
}

// The first index of `line` in `lines` at or after `from`, -1 when absent.
qsizetype Find(const QStringList& lines, const QString& line, qsizetype from = 0) { return lines.indexOf(line, from); }
} // namespace

class CalCheck : public CalRig {};

TEST_F(CalCheck, PlanByModeAndRange)
{
    struct Case {
        int mode, range;
        float acLow, acHigh, dcLow, dcHigh;
        double fullScale, step;
        int steps;
        const char* prefix;
    } cases[] = {
        {ModeAc, RangeLow, 150, 300, 200, 400, 150, 10, 15, "VOLT:AC "},
        {ModeAc, RangeHigh, 150, 300, 200, 400, 300, 20, 15, "VOLT:AC "},
        {ModeDc, RangeHigh, 150, 300, 200, 400, 400, 20, 20, "VOLT:DC "},
        {ModeAcDc, RangeLow, 125, 300, 200, 400, 125, 10, 12, "VOLT:AC "},   // 12.5 -> 12
        {ModeAc, RangeLow, 135, 300, 200, 400, 135, 10, 14, "VOLT:AC "},     // 13.5 -> 14
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullScale);
        Limits(c.acLow, c.acHigh, c.dcLow, c.dcHigh);
        const double fs = OutputCheckFullScale(c.mode, c.range);
        EXPECT_EQ(fs, c.fullScale);
        const OutputCheckPlan p = PlanOutputCheck(1, c.mode, fs, 60);
        EXPECT_EQ(p.step, c.step);
        EXPECT_EQ(p.steps, c.steps);
        EXPECT_EQ(p.prefix, QLatin1String(c.prefix));
    }
    EXPECT_EQ(OutputCheckModeCommand(ModeAc, 60), QStringLiteral("SOURCE:MODE AC;:FREQ 60.00;:VOLT:AC 0"));
    EXPECT_EQ(OutputCheckModeCommand(ModeDc, 60), QStringLiteral("SOURCE:MODE DC;:VOLT:DC 0"));
    EXPECT_EQ(OutputCheckModeCommand(ModeAcDc, 400), QStringLiteral("SOURCE:MODE ACDC;:FREQ 400.00;:VOLT:AC 0"));
}

TEST_F(CalCheck, AcLowRangeCheckSendsEachStepAndRestoresPhaseA)
{
    UseGpib(1);
    Clock::SetSpeed(100);
    Limits(150, 300, 200, 400);
    gPhase[0].Voltage = 115;
    bool abort = false;
    QStringList statuses;
    OutputCheckHooks hooks;
    hooks.status = [&](const QString& s) { statuses << s; };
    const OutputCheckPlan plan = PlanOutputCheck(1, ModeAc, 150, 60);
    const qint64 t0 = Clock::NowMs();
    EXPECT_EQ(CheckPhaseOutput(plan, abort, hooks), 15);
    // A first reading that matches: 2 s a step (the exchanges' own time comes on top).
    EXPECT_GE(Clock::NowMs() - t0, 30000);
    const QStringList l = Lines();
    ASSERT_GE(l.size(), 4);
    EXPECT_EQ(l.mid(0, 4), (QStringList{QStringLiteral(":INST:COUP NONE;:INST:NSEL 1"),
                                        QStringLiteral("SOURCE:MODE AC;:FREQ 60.00;:VOLT:AC 0"),
                                        QStringLiteral("inst:coup all"), QStringLiteral("outp on")}));
    qsizetype at = 4;
    for (int v = 10; v <= 150; v += 10) {
        const QString set = QStringLiteral("VOLT:AC %1.00").arg(v);
        at = Find(l, set, at);
        ASSERT_GE(at, 0) << set.toStdString();
        EXPECT_EQ(l.mid(at + 1, 3), (QStringList{QStringLiteral("MEAS:VOLT:AC?"), QStringLiteral("FETC:CURR:AC?"),
                                                 QStringLiteral("FETC:POW:AC?")}));
    }
    EXPECT_EQ(l.last(), QStringLiteral("VOLT:AC 115.00"));
    EXPECT_EQ(statuses.first(), QStringLiteral("Checking phase A output at 10.00 Volt..."));
    EXPECT_EQ(statuses.last(), QStringLiteral("Ready"));
    EXPECT_EQ(gOutputOn, 1);
}

TEST_F(CalCheck, SettlingTimingAndAbortKeepTheStepsReadings)
{
    UseGpib(1);
    // Slow enough that the exchanges' own time stays small on the clock: the upper bounds leave 2 s and 3 s,
    // at 4 times the speed 500 and 750 real ms a busy machine may hold the program back.
    Clock::SetSpeed(4);
    Limits(150, 300, 200, 400);
    OutputCheckPlan plan = PlanOutputCheck(1, ModeAc, 150, 60);
    plan.steps = 1;
    bool abort = false;
    // A first reading that matches: 2 s.
    qint64 t0 = Clock::NowMs();
    CheckPhaseOutput(plan, abort, {});
    EXPECT_GE(Clock::NowMs() - t0, 2000);
    EXPECT_LT(Clock::NowMs() - t0, 2000 + ScaledMs(2000));
    ClearLogs();
    // Readings that never come within 0.05 V: 1 s plus nine readings 1 s apart.
    link.Source().SetValue(QStringLiteral("measOffset"), QStringLiteral("0.5"));
    t0 = Clock::NowMs();
    CheckPhaseOutput(plan, abort, {});
    EXPECT_GE(Clock::NowMs() - t0, 10000);
    EXPECT_LT(Clock::NowMs() - t0, 10000 + ScaledMs(3000));
    EXPECT_EQ(Lines().count(QStringLiteral("MEAS:VOLT:AC?")), 9);

    // Abort during the settling of step 1: that step still gets its current and power, step 2 never starts.
    ClearLogs();
    plan.steps = 3;
    QList<OutputCheckRow> rows;
    OutputCheckHooks hooks;
    hooks.stepStarted = [&](int, double) { abort = true; };
    hooks.stepDone = [&](int, const OutputCheckRow& r) { rows << r; };
    EXPECT_EQ(CheckPhaseOutput(plan, abort, hooks), 1);
    EXPECT_FALSE(abort);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_DOUBLE_EQ(rows[0].current.value_or(0), 1.0);
    EXPECT_NEAR(rows[0].power.value_or(0), 0.102, 1e-6);
    EXPECT_NEAR(rows[0].reading.value_or(0), 10.5, 1e-6);
    EXPECT_NEAR(rows[0].delta.value_or(0), -0.5, 1e-6);
    EXPECT_NEAR(rows[0].percent.value_or(0), 0.5 / 150 * 100, 1e-6);
    const QStringList l = Lines();
    EXPECT_EQ(l.count(QStringLiteral("MEAS:VOLT:AC?")), 1);
    EXPECT_FALSE(l.contains(QStringLiteral("VOLT:AC 20.00")));
    EXPECT_EQ(l.last(), QStringLiteral("VOLT:AC 0.00"));
}

TEST_F(CalCheck, MultiUnitSystemSendsSetPointsToEveryUnitAndMeasuresThePhasesUnit)
{
    UseGpib(3);
    Clock::SetSpeed(100);
    Limits(150, 300, 200, 400);
    gPhase[0].Voltage = 100;
    gPhase[1].Voltage = 110;
    gPhase[2].Voltage = 120;
    OutputCheckPlan plan = PlanOutputCheck(2, ModeAc, 150, 50);
    plan.steps = 1;
    bool abort = false;
    CheckPhaseOutput(plan, abort, {});
    EXPECT_EQ(Lines(0), (QStringList{QStringLiteral("SOURCE:MODE AC;:FREQ 50.00;:VOLT:AC 0"), QStringLiteral("inst:coup all"),
                                     QStringLiteral("outp on"), QStringLiteral("VOLT:AC 10.00"),
                                     QStringLiteral("VOLT:AC 100.00")}));
    EXPECT_EQ(Lines(1), (QStringList{QStringLiteral(":INST:COUP NONE;:INST:NSEL 2"), QStringLiteral("OUTP ON"),
                                     QStringLiteral("VOLT:AC 10.00"), QStringLiteral("MEAS:VOLT:AC?"),
                                     QStringLiteral("FETC:CURR:AC?"), QStringLiteral("FETC:POW:AC?"),
                                     QStringLiteral("VOLT:AC 110.00")}));
    EXPECT_EQ(Lines(2), (QStringList{QStringLiteral("OUTP ON"), QStringLiteral("VOLT:AC 10.00"),
                                     QStringLiteral("VOLT:AC 120.00")}));
}

TEST_F(CalCheck, WindowTabsPerModelAndPhaseMode)
{
    struct Case {
        int model;
        int phaseMode;
        int angle;
        int tabs;
        bool tabsShown;
        const char* name;
    } cases[] = {{5, PhaseThree, 120, 3, true, "three"}, {46, PhaseThree, 180, 2, true, "split"},
                 {5, PhaseSingle, 120, 3, false, "single"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gModelIndex = c.model;
        gPhaseMode = c.phaseMode;
        gModelPhaseAngle = c.angle;
        frmCalCheck w;
        w.Form_Load();
        w.show();
        w.Form_Activate();
        EXPECT_EQ(w.tbsPhase->count(), c.tabs);
        EXPECT_EQ(w.tbsPhase->isVisible(), c.tabsShown);
        EXPECT_WINDOW_OK(&w);
        SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_frmCalCheck_%1.png")).arg(QLatin1String(c.name)));
        if (c.tabs == 2) {
            EXPECT_EQ(w.tbsPhase->tabText(1), QStringLiteral("Phase &C"));
            w.tbsPhase->setCurrentIndex(1);
            EXPECT_EQ(w.SelectedPhase(), 3);
        }
        if (!c.tabsShown) {
            EXPECT_EQ(w.SelectedPhase(), 1);
        }
    }
}

// The output indicator follows the relay on every activation of the window, not only when it is opened.
TEST_F(CalCheck, TheOutputIndicatorFollowsTheRelayOnEveryActivation)
{
    frmCalCheck w;
    w.Form_Load();
    w.show();
    gOutputOn = 1;
    w.Form_Activate();
    auto* label = w.findChild<QLabel*>(QStringLiteral("lblOutput"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Output ON"));
    for (const int relay : {0, 1, 0}) {
        gOutputOn = relay;
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&w, &activate);
        EXPECT_EQ(label->text(), relay == 1 ? QStringLiteral("Output ON") : QStringLiteral("Output OFF"));
    }
}

TEST_F(CalCheck, DcHighRangeFillsEveryRowAndALargerRangeGrowsTheGrid)
{
    UseGpib(1);
    Clock::SetSpeed(200);
    gModelIndex = 0;
    gPhaseMode = PhaseThree;
    gOutputMode = ModeDc;
    gVoltRange = RangeHigh;
    Limits(150, 300, 200, 400);
    QStringList readings;
    for (int v = 20; v <= 400; v += 20) readings << QString::number(v);
    link.Source().SetValue(QStringLiteral("measVoltSeq"), readings.join(QLatin1Char(',')));
    frmCalCheck w;
    w.Form_Load();
    w.Form_Activate();
    w.abortRequested = true;   // a request left over must not stop a new check
    w.tbsPhase_Click(0);
    EXPECT_EQ(w.grdCalCheck->maxRows(), 20);
    EXPECT_EQ(w.grdCalCheck->text(20, 1), QStringLiteral("400.0"));
    EXPECT_EQ(w.grdCalCheck->text(20, 2), QStringLiteral("400.00"));
    EXPECT_EQ(w.grdCalCheck->text(20, 3), QStringLiteral("0.000"));
    EXPECT_TRUE(Lines().contains(QStringLiteral("VOLT:DC 400.00")));
    EXPECT_TRUE(Lines().contains(QStringLiteral("MEAS:VOLT:DC?")));
    EXPECT_EQ(w.cmdTest->text(), QStringLiteral("Acquir&e"));
    EXPECT_EQ(w.StatusBar1->currentMessage(), QStringLiteral("Ready"));

    // A full scale of 500 V in 20 V steps: 25 rows.
    gVdcHighMax = 500;
    w.cmdTest_Click();
    EXPECT_EQ(w.grdCalCheck->maxRows(), 25);
    EXPECT_EQ(w.grdCalCheck->text(25, 1), QStringLiteral("500.0"));
}

TEST_F(CalCheck, CloseDuringACheckStopsItRestoresAndThenCloses)
{
    UseGpib(1);
    Clock::SetSpeed(20);
    gPhaseMode = PhaseThree;
    gPhase[0].Voltage = 120;
    Limits(150, 300, 200, 400);
    auto* w = new frmCalCheck;
    w->Form_Load();
    w->show();
    QPointer<frmCalCheck> alive(w);
    QTimer::singleShot(150, w, [w] { w->cmdOK_Click(); });
    w->cmdTest_Click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(gDialogResult, 1);
    const QStringList l = Lines();
    EXPECT_EQ(l.last(), QStringLiteral("VOLT:AC 120.00"));
    EXPECT_FALSE(l.contains(QStringLiteral("VOLT:AC 150.00")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(CalCheck, PrintedHeaderNamesThePhaseOnlyInThreePhaseMode)
{
    gAppTitle = QStringLiteral("KQ GUI");
    gFreq = 400;
    gVoltRange = RangeLow;
    gOutputMode = ModeAc;
    gModelName = QStringLiteral("KQ-4500");
    gSerialNumber = QStringLiteral("SN123");
    Limits(150, 300, 200, 400);
    EXPECT_EQ(OutputCheckReportHeader(3, true),
              QStringLiteral("KQ GUI/cSource Output Check/rPage #/p/nOutput Frequency set to 400 Hz, Voltage range is 150 "
                             "Volt/nModel = KQ-4500, Serial no.= SN123, Volt mode = AC, Phase = C/n"));
    EXPECT_FALSE(OutputCheckReportHeader(1, false).contains(QStringLiteral(", Phase = ")));

    QTemporaryDir dir;
    SetPrintToPdfFolder(dir.path());
    gModelIndex = 46;
    gModelPhaseAngle = 180;
    gPhaseMode = PhaseThree;
    frmCalCheck w;
    w.Form_Load();
    w.grdCalCheck->setValue(1, 1, 10);
    w.grdCalCheck->setValue(1, 2, 9.98);
    w.tbsPhase->setCurrentIndex(1);
    w.cmdPrint_Click();
    const QStringList files = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(files.size(), 1);
    const QString text = PdfText(files.first());
    EXPECT_TRUE(text.contains(QStringLiteral("Source Output Check"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Volt mode = AC, Phase = C"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Printed on:")));
}

// The printed page names the source the check was made with, taken as the check started, whatever source
// is connected when it is printed; before any check, the source connected then, as it stands.
TEST_F(CalCheck, ThePrintNamesTheSourceTheCheckWasMadeWith)
{
    UseGpib(1, PhaseSingle);
    Clock::SetSpeed(100);
    Limits(20, 300, 200, 400);   // 2 steps of 10 V
    gOutputMode = ModeAc;
    gVoltRange = RangeLow;
    const auto printed = [](frmCalCheck& w) {
        QTemporaryDir dir;
        SetPrintToPdfFolder(dir.path());
        w.cmdPrint_Click();
        const QStringList files = PrintedPdfFiles();
        SetPrintToPdfFolder(QString());
        return files.size() == 1 ? PdfText(files.first()).simplified() : QStringLiteral("<not printed>");
    };
    for (const ReportSourceCase& c : ReportSourceCases()) {
        SCOPED_TRACE(c.name);
        frmCalCheck w;
        w.Form_Load();
        UseReportSourceState(c.run);
        // A check with a source is made on the fake source on the bus.
        if (c.run.connected) gInterfaceType = InterfaceNiGpib;
        w.cmdTest_Click();
        UseReportSourceState(c.printed);
        EXPECT_TRUE(printed(w).contains(QLatin1String(c.named)));
    }
    // No check made: the source as it stands, its serial number as the program holds it.
    frmCalCheck w;
    w.Form_Load();
    UseReportSourceState({false, "KQ-SIM", "SN-KEPT"});
    EXPECT_TRUE(printed(w).contains(QStringLiteral("Model = KQ-SIM, Serial no.= SN-KEPT")));
}

// A check the source answers only in part, as a lab reads it: a current reply that is no number at 20 V and
// no voltage reading at all at 30 V. The window leaves those cells (and the differences that need the
// voltage) empty, never 0; every value it shows is on the printed page, and the page names the readings not
// measured once, under its header.
TEST_F(CalCheck, ReadingsNotGivenStayEmptyAndThePrintNamesThemOnce)
{
    UseGpib(1, PhaseSingle);
    Clock::SetSpeed(100);
    Limits(40, 300, 200, 400);   // 4 steps of 10 V
    gAppTitle = QStringLiteral("KQ GUI");
    gOutputMode = ModeAc;
    gVoltRange = RangeLow;
    link.Source().SetValue(QStringLiteral("measVoltSeq"), QStringLiteral("10.00,20.00,x,x,x,x,x,x,x,x,<none>"));
    int currents = 0;
    link.Source().Register(QStringLiteral("FETCh:CURRent:AC?"), [&currents](FakeSource& src, const ScpiCommand&) {
        src.Reply(++currents == 2 ? QStringLiteral("x") : QStringLiteral("1.000"));
    });
    frmCalCheck w;
    w.Form_Load();
    w.Form_Activate();
    w.cmdTest_Click();
    const Grid& g = *w.grdCalCheck;
    // Row 2: its voltage and differences, no current. Row 3: its set point, current and power only.
    EXPECT_EQ(g.text(2, 2), QStringLiteral("20.00"));
    EXPECT_TRUE(g.text(2, 5).isEmpty());
    for (int c : {2, 3, 4}) EXPECT_TRUE(g.text(3, c).isEmpty()) << c;
    EXPECT_FALSE(g.text(3, 5).isEmpty());
    EXPECT_FALSE(g.text(4, 2).isEmpty());

    QTemporaryDir dir;
    SetPrintToPdfFolder(dir.path());
    w.cmdPrint_Click();
    const QStringList files = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(files.size(), 1);
    const QString text = PdfText(files.first()).simplified();
    EXPECT_EQ(text.count(QStringLiteral("Not measured")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Not measured: V meas. at 30.00 V; Irms (A) at 20.00 V."))) << text.toStdString();
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 6; ++c)
            if (!g.text(r, c).isEmpty()) {
                EXPECT_TRUE(text.contains(g.text(r, c))) << r << "," << c;
            }
}
