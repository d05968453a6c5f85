// The IEC 61000-4-11 run: the order on the wire, Pause and Stop, the operator's comments and verdict,
// the refusals, the nominal check and the report record.
#include "common/privatefolders.h"
#include "common/qtprinters.h"
#include "common/timescale.h"
#include "common/windowcheck.h"
#include "common/testutil.h"
#include "compliance/iec411/frmIEC11.h"
#include "compliance/iec11rig.h"
#include "core/globals.h"
#include "io/interfaceobjects.h"
#include "io/serialtransport.h"
#include "io/transports.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "setup/frmWattHour.h"

#include <QDir>
#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <deque>
#include <functional>
#include <limits>
#include <gtest/gtest.h>

namespace {

class Iec11Run : public Iec11Rig {
protected:
    // Log entries of unit 0 without the error-queue reads.
    QList<FakeLogEntry> Entries()
    {
        QList<FakeLogEntry> out;
        for (const FakeLogEntry& e : Unit(0).Log())
            if (!IsErrorQueueRead(e.text())) out << e;
        return out;
    }
};

TEST_F(Iec11Run, DipsOnPhaseBInThePartsOrder)
{
    UseGpib(1);
    frmIEC11 w;
    w.optPhase[1]->setChecked(true);
    Row(w, 1, {"40", "1", "", "2", "3", "0"});
    w.txtFnom->setText(QStringLiteral("50.00"));
    w.txtParm->setText(QStringLiteral("230"));
    Unit(0).ClearLog();
    w.cmdStart->click();
    QStringList lines;
    QList<qint64> runs, firstPoll;
    const QString run = QStringLiteral("IEC411:DIPS:RUN:SING;*OPC 1");
    for (const FakeLogEntry& e : Entries()) {
        const QString t = e.text().trimmed();
        if (t == run) runs << e.timeMs;
        if (t == QLatin1String("*OPC?")) {
            if (firstPoll.size() < runs.size()) firstPoll << e.timeMs;
            continue;
        }
        lines << t;
    }
    EXPECT_EQ(lines, (QStringList{"trace:del:all", "inst:coup none;:iec411:stat on", "inst:nsel 2", "freq 50.00",
                                  "inst:coup all", "outp on", "inst:nsel 2;:volt:ac 230.0", "inst:nsel 2;:meas:volt:ac?",
                                  "iec411:stat on", "inst:coup none;:inst:nsel 2;:iec411:dips:VOLT 40.0",
                                  "inst:coup none;:inst:nsel 2;:iec411:dips:cycl 1.0",
                                  "inst:coup none;:inst:nsel 2;:iec411:dips:angl 0.0", run, run, "iec411:stat off",
                                  "volt 230.0"}));
    ASSERT_EQ(runs.size(), 2);
    ASSERT_EQ(firstPoll.size(), 2);
    EXPECT_GE(runs[1] - runs[0], 3000);
    for (int i = 0; i < 2; ++i) EXPECT_GE(firstPoll[i] - runs[i], 36);   // 90 % of two cycles at 50 Hz
    EXPECT_EQ(Prompts(), QStringList{kVerdictQuestion});
    EXPECT_EQ(w.Record.TestResult, QStringLiteral("PASS"));
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("PASS"));
    EXPECT_FALSE(w.Record.EndTime.isEmpty());
    EXPECT_EQ(w.Record.Phases, QStringLiteral("B"));
    EXPECT_EQ(w.Record.TestType, QStringLiteral("Voltage dips test"));
    EXPECT_EQ(w.Record.TestFile, QStringLiteral(" "));
    EXPECT_EQ(w.Record.NominalFrequency, QStringLiteral("50"));
    EXPECT_TRUE(w.cmdStart->isEnabled());
    EXPECT_TRUE(w.cmdPrint->isEnabled());
    EXPECT_FALSE(w.cmdAbort->isEnabled());
    EXPECT_TRUE(w.grdSequence->isEnabled());
}

// The watt-hour meter ticking beside a run (three-phase, phase B, Repeat 2): no line of the meter's
// reaches the source between the run's first command and its last, so the repeat dip goes out under the
// run's own phase selection; the meter's caption names the run meanwhile, and it reads again after it.
TEST_F(Iec11Run, TheWattHourMeterKeepsOutOfTheRunAndGoesOnAfterIt)
{
    UseGpib(1);
    auto* meter = new frmWattHour;
    meter->StartWattHour();
    frmIEC11 w;
    w.optPhase[1]->setChecked(true);
    Row(w, 1, {"40", "1", "", "2", "3", "0"});
    w.txtFnom->setText(QStringLiteral("50.00"));
    w.txtParm->setText(QStringLiteral("230"));
    // The meter reads before the run.
    ASSERT_TRUE(WaitUntil([&] { return Lines(0).contains(QStringLiteral("whm:etim?")); }, 10000));
    QStringList captions;   // the meter's captions while the run goes on
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (w.cmdStart->isEnabled() || captions.contains(meter->windowTitle())) return;
        captions << meter->windowTitle();
    });
    look.start(2);
    w.cmdStart->click();
    look.stop();
    const qsizetype ran = Lines(0).size();
    // After the run the meter reads again, under its own caption.
    EXPECT_TRUE(WaitUntil([&] { return Lines(0).mid(ran).contains(QStringLiteral("whm:etim?")); }, 10000));
    meter->StopWattHour();
    EXPECT_TRUE(WaitUntil([&] { return meter->windowTitle() == QStringLiteral("Watt Hour Measurement"); }, 2000));
    EXPECT_TRUE(captions.contains(QStringLiteral("Waiting for the run in \"%1\"").arg(w.windowTitle())))
        << captions.join(QStringLiteral(" | ")).toStdString();
    QStringList lines;
    for (const FakeLogEntry& e : Entries()) lines << e.text().trimmed();
    const qsizetype first = lines.indexOf(QStringLiteral("trace:del:all"));
    const qsizetype last = lines.lastIndexOf(QStringLiteral("volt 230.0"));
    ASSERT_GE(first, 0);
    ASSERT_GT(last, first);
    QStringList run;
    for (qsizetype i = first; i <= last; ++i)
        if (lines[i] != QLatin1String("*OPC?")) run << lines[i];
    const QString dip = QStringLiteral("IEC411:DIPS:RUN:SING;*OPC 1");
    EXPECT_EQ(run, (QStringList{"trace:del:all", "inst:coup none;:iec411:stat on", "inst:nsel 2", "freq 50.00",
                                "inst:coup all", "outp on", "inst:nsel 2;:volt:ac 230.0", "inst:nsel 2;:meas:volt:ac?",
                                "iec411:stat on", "inst:coup none;:inst:nsel 2;:iec411:dips:VOLT 40.0",
                                "inst:coup none;:inst:nsel 2;:iec411:dips:cycl 1.0",
                                "inst:coup none;:inst:nsel 2;:iec411:dips:angl 0.0", dip, dip, "iec411:stat off",
                                "volt 230.0"}));
    EXPECT_EQ(w.Record.TestResult, QStringLiteral("PASS"));
    delete meter;
}

// An empty list applied nothing, whatever the Select boxes of its empty rows: the box says so, the set-up and
// the restore go out, and the run ends with no verdict ("NONE, No test sequence defined.", on screen and in
// the report) and without the operator's question. A list whose filled rows are all deselected is no empty
// list: it runs no step and asks.
TEST_F(Iec11Run, EmptyListEndsWithoutAVerdictOrTheQuestionAndDeselectedRowsAsk)
{
    const struct {
        const char* name;
        std::function<void(frmIEC11&)> grid;
    } empty[] = {
        {"every row ticked", [](frmIEC11&) {}},
        {"row 1 unticked", [](frmIEC11& w) { w.grdSequence->setChecked(1, kIec11SelectCol, false); }},
        {"every row unticked", [](frmIEC11& w) { w.btnUnSelectAll_Click(); }},
    };
    for (const auto& c : empty) {
        SCOPED_TRACE(c.name);
        UseGpib(1);
        TempDir reports;
        frmIEC11 w;
        w.txtFnom->setText(QStringLiteral("50.00"));
        w.txtParm->setText(QStringLiteral("230"));
        c.grid(w);
        w.Record.TestResult = QStringLiteral("PASS");   // the run before passed
        Unit(0).ClearLog();
        ClearMsgBoxLog();
        w.cmdStart_Click();
        EXPECT_EQ(Prompts(), QStringList{QStringLiteral("No test sequence defined. Enter test parameters \r\n"
                                                        "or load parameters from file using File Open menu.")});
        const QString none = QStringLiteral("NONE, No test sequence defined.");
        EXPECT_EQ(w.Record.TestResult, none);
        EXPECT_FALSE(w.Record.EndTime.isEmpty());
        EXPECT_EQ(w.StatusText(), none);
        EXPECT_TRUE(w.lblResult->text().isEmpty());
        // The window shows the result whole.
        EXPECT_WINDOW_OK(&w);
        w.grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmIEC11-no-sequence.png")));
        const QStringList wire = Lines(0);
        for (const char* line : {"freq 50.00", "outp on", "inst:nsel 1;:volt:ac 230.0", "iec411:stat on"})
            EXPECT_TRUE(wire.contains(QLatin1String(line))) << line << ": " << wire.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(wire.filter(QStringLiteral("RUN")).isEmpty());
        EXPECT_EQ(wire.mid(wire.size() - 2), (QStringList{"iec411:stat off", "volt 230.0"}));
        const QString report = DocumentReportTexts(w, reports.path());
        EXPECT_TRUE(report.contains(none)) << report.toStdString();
        for (const char* verdict : {"PASS", "FAIL", "Test completed"})
            EXPECT_FALSE(report.contains(QLatin1String(verdict))) << report.toStdString();
    }
    // Filled rows, all deselected (the first row among them, or below an empty unticked one): asked.
    for (const int filledRow : {1, 2}) {
        SCOPED_TRACE(filledRow);
        ClearMsgBoxLog();
        frmIEC11 w;
        Row(w, filledRow, {"40", "1", "", "1", "3", "0"});
        w.btnUnSelectAll_Click();
        verdict = vbNo;
        w.cmdStart_Click();
        EXPECT_EQ(Prompts(), QStringList{kVerdictQuestion});
        EXPECT_EQ(w.Record.TestResult, QStringLiteral("FAIL"));
    }
}

// A run that ends on a failure of its own gives no verdict; its result says why, on screen (the box) and in
// the report: "NONE, " and the cause as the box tells it.
TEST_F(Iec11Run, AnEndOfTheRunsOwnNamesItsCauseInTheReport)
{
    struct Case {
        const char* name;
        const char* status;
        const char* result;
    };
    const Case cases[] = {
        {"nominal reading that is no number", "Error reported by Program_Nominal_Voltage function.",
         "NONE, The source gave no reading of the output voltage (it replied \"9.91E37\"). Nothing was measured. "
         "Check the source and retry."},
        {"step values out of range", "Data out of range error at step 2",
         "NONE, One or more data values entered at step number 2 are out of range. Test sequence aborted."},
        {"step time-out", "Time-out waiting for Source complete status",
         "NONE, Time-out waiting for Source complete status at step 1. The source did not report the step complete. "
         "Test sequence aborted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QLatin1String(c.name);
        UseGpib(1);
        Clock::SetSpeed(200);
        TempDir reports;
        frmIEC11 w;
        w.txtFnom->setText(QStringLiteral("50.00"));
        w.txtParm->setText(QStringLiteral("230"));
        Row(w, 1, {"40", "1", "", "1", "3", "0"});
        Row(w, 2, {"70", "1", "", "1", "3", "0"});
        if (name.startsWith(QLatin1String("nominal"))) Unit(0).SetValue(QStringLiteral("measVoltSeq"), QStringLiteral("9.91E37"));
        if (name.startsWith(QLatin1String("step values"))) w.grdSequence->setText(2, 5, QStringLiteral("2"));   // a gap below 3 s
        if (name.endsWith(QLatin1String("time-out")))
            Unit(0).Register(QStringLiteral("IEC411:DIPS:RUN[:SINGle]"), [](FakeSource& src, const ScpiCommand&) {
                src.SetValue(QStringLiteral("opcBusyUntil"), QString::number(std::numeric_limits<qint64>::max() / 2));
            });
        w.Record.TestResult = QStringLiteral("PASS");   // the run before passed
        ClearMsgBoxLog();
        w.cmdStart_Click();
        EXPECT_EQ(w.StatusText(), QLatin1String(c.status));
        ASSERT_EQ(Prompts().size(), 1) << Prompts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(w.Record.TestResult, QLatin1String(c.result)) << Prompts()[0].toStdString();
        EXPECT_TRUE(w.lblResult->text().isEmpty());
        const QString report = DocumentReportTexts(w, reports.path());
        EXPECT_TRUE(report.contains(QLatin1String(c.result))) << report.toStdString();
        EXPECT_FALSE(report.contains(QStringLiteral("PASS")));
        Unit(0).SetValue(QStringLiteral("measVoltSeq"), QString());
    }
}

TEST_F(Iec11Run, FrequencyLimitsAndTheShownDecimalCharacter)
{
    {
        frmIEC11 w;
        Row(w, 1, {"40", "1", "", "1", "3", "0"});
        w.txtFnom->setText(QStringLiteral("45.00"));   // equal to the minimum
        w.cmdStart_Click();
        EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Test aborted. Selected frequency out of range.\r\nCheck your frequency setting.")});
        // No verdict: the result says why, as the box does.
        EXPECT_EQ(w.Record.TestResult, QStringLiteral("NONE, Selected frequency out of range. Check your frequency setting."));
        EXPECT_FALSE(w.Record.EndTime.isEmpty());
    }
    ClearMsgBoxLog();
    frmIEC11 w;
    Row(w, 1, {"40", "1", "", "1", "3", "0"});
    w.txtFnom->setText(QStringLiteral("59,50"));
    w.cmdStart_Click();
    EXPECT_FLOAT_EQ(gFreq, 59.5f);
    EXPECT_EQ(w.Record.TestResult, QStringLiteral("PASS"));
}

TEST_F(Iec11Run, CommentsAfterDipsAndAfterEveryVariation)
{
    comment = QStringLiteral("lamp flickered");
    {
        frmIEC11 w;
        Row(w, 1, {"40", "1", "", "2", "3", "-1"});
        w.cmdStart_Click();
        int inputs = 0;
        for (const MsgBoxRequest& r : MsgBoxLog())
            if (r.isInput) {
                ++inputs;
                EXPECT_EQ(r.title, QStringLiteral("EN 61000-4-11 TEST SEQUENCE PAUSED"));
                EXPECT_EQ(r.defaultText, QStringLiteral("No comment recorded"));
                EXPECT_EQ(r.prompt, QStringLiteral("Test execution halted. Waiting for user\r\nintervention after step 1\r\n"
                                                   "Enter any comment you want recorded."));
            }
        EXPECT_EQ(inputs, 1);
        EXPECT_EQ(w.txtObservation->toPlainText(), QStringLiteral("Observations:    Pause at step 1: lamp flickered"));
        EXPECT_TRUE(w.Record.CommentsHeader.endsWith(QStringLiteral(" step 1: lamp flickered")));
        EXPECT_TRUE(w.Record.CommentsHeader.startsWith(QStringLiteral("User Comments recorded during DIPS test:\r\n")));
    }
    ClearMsgBoxLog();
    frmIEC11 w;
    w.optMain[1]->click();
    Row(w, 1, {"70", "0.02", "0.02", "0.02", "2", "-1"});
    w.cmdStart_Click();
    int inputs = 0;
    for (const MsgBoxRequest& r : MsgBoxLog()) inputs += r.isInput;
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(w.txtObservation->toPlainText().count(QStringLiteral(" step 1: lamp flickered")), 2);
    EXPECT_EQ(w.Record.CommentsHeader.count(QStringLiteral("\r\n")), 3);
    EXPECT_EQ(w.Record.TestType, QStringLiteral("Voltage variations test"));
}

TEST_F(Iec11Run, PauseEndsAGapAndStopWhilePausedEndsTheRun)
{
    UseGpib(1);
    frmIEC11 w;
    Row(w, 1, {"40", "1", "", "3", "10", "0"});
    Unit(0).ClearLog();
    bool paused = false;
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (!paused && Unit(0).Value(QStringLiteral("iec411Runs")) == QLatin1String("1")) {
            paused = true;
            w.cmdPause->click();
        } else if (paused && w.Panels[0]->text().startsWith(QStringLiteral("User Paused execution at step 1"))) {
            w.cmdAbort->click();
            EXPECT_FALSE(w.cmdStart->isEnabled());   // not before the end sequence
        }
    });
    poke.start(2);
    const qint64 start = Clock::NowMs();
    w.cmdStart_Click();
    poke.stop();
    EXPECT_LT(Clock::NowMs() - start, 10000 + ScaledMs(10000));   // the gap of 10 s did not run out
    EXPECT_EQ(Unit(0).Value(QStringLiteral("iec411Runs")), QStringLiteral("1"));
    EXPECT_EQ(w.Record.TestResult, QStringLiteral("NONE, User abort"));
    EXPECT_EQ(w.Panels[0]->text(), QStringLiteral("Test sequence aborted by user at step 1"));
    EXPECT_TRUE(w.lblResult->text().isEmpty());
    EXPECT_TRUE(w.cmdStart->isEnabled());
    EXPECT_FALSE(w.Paused());
    EXPECT_EQ(w.cmdPause->text(), QStringLiteral("Pause"));
    EXPECT_TRUE(Prompts().isEmpty());
    EXPECT_EQ(Lines(0).mid(Lines(0).size() - 2), (QStringList{"iec411:stat off", "volt 230.0"}));
}

// A step the source refused to program or to start applies no dip: no question and no verdict (a PASS
// of the run before does not stay); the status, one box and the report's result name the source's text,
// the report says the test was aborted, and only the end sequence follows. The start's errors are read
// from every unit it went to.
TEST_F(Iec11Run, ARefusedStepEndsTheRunNamingTheSourcesText)
{
    struct Case {
        const char* name;
        int units;            // 1, or 3 (a multi-unit system, all phases)
        int refusing;         // the unit that refuses
        const char* refuseAt;
        const char* box;      // what the box says was refused
        int runsSent;         // run commands the refusing unit received
        const char* status;   // the status at the end (nullptr: the refusal named)
    };
    const Case cases[] = {
        {"nominal voltage", 1, 0, ";:volt:ac 230.0", "Setting nominal RMS voltage", 0,
         "Error reported by Program_Nominal_Voltage function."},
        {"programming", 1, 0, "dips:cycl", "programming step 1", 0, nullptr},
        {"start", 1, 0, "IEC411:DIPS:RUN:SING", "starting step 1", 1, nullptr},
        {"start on the second unit of three", 3, 1, "IEC411:DIPS:RUN:SING", "starting step 1", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A further unit's entries are named by its phase.
        const QString named = QStringLiteral("Test aborted: the source reported ")
                              + (c.refusing > 0 ? QStringLiteral("Phase %1: ").arg(QLatin1Char(char('A' + c.refusing))) : QString())
                              + QStringLiteral("-221,\"Settings conflict\".");
        UseGpib(c.units);
        frmIEC11 w;
        if (c.units > 1) w.optPhase[3]->setChecked(true);
        Row(w, 1, {"40", "1", "", "2", "3", "0"});
        // The run before passed.
        w.Record.TestResult = QStringLiteral("PASS");
        w.lblResult->setText(QStringLiteral("PASS"));
        FakeFaults f;
        f.refuseAt = QLatin1String(c.refuseAt);
        f.errorCode = -221;
        f.errorText = QStringLiteral("Settings conflict");
        Unit(c.refusing).SetFaults(f);
        for (int u = 0; u < c.units; ++u) Unit(u).ClearLog();
        ClearMsgBoxLog();
        w.cmdStart_Click();
        ASSERT_EQ(Prompts().size(), 1) << Prompts().join(u'|').toStdString();
        EXPECT_TRUE(Prompts().front().contains(QLatin1String(c.box))) << Prompts().front().toStdString();
        EXPECT_TRUE(Prompts().front().contains(QStringLiteral("-221,\"Settings conflict\"")));
        EXPECT_EQ(w.Panels[0]->text(), c.status ? QLatin1String(c.status) : named);
        EXPECT_EQ(w.Record.TestResult, named);
        EXPECT_FALSE(w.Record.EndTime.isEmpty());
        EXPECT_TRUE(w.lblResult->text().isEmpty());
        // One execution at most was asked for, and the refusal was read before its completion was.
        const QStringList lines = Unit(c.refusing).Lines();
        EXPECT_EQ(lines.count(QStringLiteral("IEC411:DIPS:RUN:SING;*OPC 1")), c.runsSent);
        EXPECT_EQ(Lines(0).mid(Lines(0).size() - 2), (QStringList{"iec411:stat off", "volt 230.0"}));
        for (int u = 0; u < c.units; ++u) {
            const QStringList sent = Lines(u);
            const qsizetype run = sent.indexOf(QStringLiteral("IEC411:DIPS:RUN:SING;*OPC 1"));
            if (run < 0) continue;
            EXPECT_FALSE(sent.mid(run).contains(QStringLiteral("*OPC?"))) << u;
            // Every unit the start went to had its errors read.
            const QStringList all = Unit(u).Lines();
            EXPECT_TRUE(all.mid(all.indexOf(QStringLiteral("IEC411:DIPS:RUN:SING;*OPC 1"))).contains(QStringLiteral("*esr?"), Qt::CaseInsensitive))
                << u;
        }
        EXPECT_TRUE(IsAbortedResult(w.Record.TestResult));
        Unit(c.refusing).SetFaults({});
    }
}

TEST_F(Iec11Run, OutOfRangeStepAndANewRunClearsTheOldVerdict)
{
    frmIEC11 w;
    Row(w, 1, {"40", "1", "", "1", "3", "0"});
    w.cmdStart_Click();
    ASSERT_EQ(w.Record.TestResult, QStringLiteral("PASS"));
    ClearMsgBoxLog();
    w.grdSequence->setText(1, 5, QStringLiteral("2"));   // a gap below 3 s (as a loaded file may hold it)
    w.cmdStart_Click();
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("One or more data values entered at step number 1\r\n"
                                                    "are out of range.  Test sequence aborted.")});
    EXPECT_EQ(w.Panels[0]->text(), QStringLiteral("Data out of range error at step 1"));
    EXPECT_EQ(w.Record.TestResult,
              QStringLiteral("NONE, One or more data values entered at step number 1 are out of range. Test sequence aborted."));
    EXPECT_TRUE(w.lblResult->text().isEmpty());
}

// A step cell that is no number (a loaded file may hold one) would be programmed as 0: the run is refused
// before anything is sent, naming the step and column.
TEST_F(Iec11Run, AStepCellThatIsNoNumberRefusesTheRunBeforeAnythingIsSent)
{
    UseGpib(1);
    frmIEC11 w;
    Row(w, 1, {"40", "1", "", "1", "3", "0"});
    Row(w, 2, {"40", "1", "", "1", "3", "0"});
    w.grdSequence->setText(2, 1, QStringLiteral("40;:VOLT:AC 300"));   // as a loaded file may hold it
    Unit(0).ClearLog();
    w.cmdStart_Click();
    EXPECT_TRUE(Lines(0).isEmpty()) << Lines(0).join(QStringLiteral(" | ")).toStdString();
    ASSERT_EQ(Prompts().size(), 1);
    EXPECT_EQ(Prompts()[0], QStringLiteral("Step 2, column \"%1\" holds \"40;:VOLT:AC 300\", which is not a number.\r\n"
                                           "Test sequence aborted.").arg(w.grdSequence->text(0, 1)));
    EXPECT_TRUE(w.Record.TestResult.isEmpty());
}

// A step cell of a setup file that the grid would not read as it shows it (a text that is no number, read as
// 0; a number beyond what a run holds, which would go out as 0; a drop-down cell the file made of it) refuses
// the run before anything is sent, naming the step and column; a comma decimal is shown and programmed as the
// number it is.
TEST_F(Iec11Run, AStepCellOfASetupFileIsRefusedNamingItOrProgrammedAsShown)
{
    UseGpib(1);
    TempDir dir;
    const QString path = dir.file(QStringLiteral("case.411_Dips"));
    QList<CellCase> cases(std::begin(kRefusedCells), std::end(kRefusedCells));
    cases << CellCase{"1e39", false, "which is out of range."} << CellCase{"1,5", false, "iec411:dips:cycl 1.5"};
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.text);
        Grid source;
        SetupSequenceGrid(source, Iec11Dips, Iec411Ed1994, QLatin1Char('.'));
        SaveCellCase(source, {"40", "1", "0", "1", "3", "0"}, c, path);
        frmIEC11 w;
        chosen = {path};
        w.mnuFOpen_Click();
        ClearMsgBoxLog();   // the note that the nominal values are not in the file
        Unit(0).ClearLog();
        w.cmdStart_Click();
        if (Refused(c)) {
            ExpectCellRefused(*w.grdSequence, c);
        } else {
            EXPECT_EQ(w.grdSequence->text(2, 2), QStringLiteral("1.5"));
            QStringList cycles;
            for (const QString& l : Lines(0))
                if (l.contains(QStringLiteral("iec411:dips:cycl "))) cycles << l.mid(l.indexOf(QStringLiteral("iec411:")));
            EXPECT_EQ(cycles, (QStringList{"iec411:dips:cycl 1.0", QLatin1String(c.outcome)}));
        }
    }
}

TEST_F(Iec11Run, NominalCheckRangeAndReadBack)
{
    UseGpib(1);
    frmIEC11 w;
    QString message;
    gVacLowMax = 150;
    Unit(0).ClearLog();
    EXPECT_FALSE(w.Program_Nominal_Voltage(150.1f, message));
    EXPECT_EQ(message, Iec11NominalExceedsRange());
    EXPECT_TRUE(Lines(0).isEmpty());
    gVacLowMax = 300;
    for (const auto& [offset, ok] : {std::pair{"2.0", true}, std::pair{"2.1", false}}) {
        Unit(0).SetValue(QStringLiteral("measOffset"), QLatin1String(offset));
        EXPECT_EQ(w.Program_Nominal_Voltage(230, message), ok) << offset;
        EXPECT_EQ(message, Iec11NominalOutsideRange());
    }
}

TEST_F(Iec11Run, NominalOnALineToLinePairOfAMultiUnitSystem)
{
    UseGpib(3);
    frmIEC11 w;
    w.optPhase[4]->setChecked(true);
    for (int u = 0; u < 3; ++u) Unit(u).ClearLog();
    QString message;
    EXPECT_TRUE(w.Program_Nominal_Voltage(230, message));
    for (int u = 0; u < 3; ++u) EXPECT_EQ(Lines(u), (QStringList{"volt:ac 230.0", "meas:volt:ac?"})) << u;
}

TEST_F(Iec11Run, InrushInSimulationIsFourTimesTheCurrentLimit)
{
    gPhase[0].CurrLimit = 5;
    gImax = 20;   // 28.28 A peak available
    frmIEC11 w;
    bool abort = true;
    EXPECT_FLOAT_EQ(w.PeakInrushCurrentTest(abort, 230), 20.0f);
    EXPECT_FALSE(abort);
    EXPECT_EQ(w.Record.PeakInrush, QStringLiteral("Peak inrush current is OK, 20.00 Amps"));
    gImax = 10;
    SetMsgBoxResponder([](const MsgBoxRequest&) { MsgBoxAnswer a; a.button = vbCancel; return a; });
    EXPECT_FLOAT_EQ(w.PeakInrushCurrentTest(abort, 230), 20.0f);
    EXPECT_TRUE(abort);
    EXPECT_EQ(w.Record.PeakInrush, QStringLiteral("Peak inrush current is TOO HIGH, 20.000 Amps"));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().front().prompt, Iec11InrushWarning(20, true));
}

TEST_F(Iec11Run, RecordPhasesAndTheTextReport)
{
    TempDir dir;
    gReportFormat = ReportText;
    gIec411Standard = 1;
    gFirmwareRevNum = 4.4f;
    frmIEC11 w;
    w.optPhase[4]->setChecked(true);
    w.FillReportRecord(Iec11Dips);
    EXPECT_EQ(w.Record.Phases, QStringLiteral("A+B {Vab L-L}"));
    EXPECT_EQ(w.Record.StandardEdition, QStringLiteral("IEC61000-4-11 Ed 2.0 2004"));
    w.txtObservation->setPlainText(QStringLiteral("Observations: fine"));
    SetFileDialogResponder([&](const FileDialogRequest& r) -> std::optional<QString> {
        EXPECT_EQ(r.title, QStringLiteral("Save Test Report As..."));
        return dir.file(QStringLiteral("report"));
    });
    w.PrintReport();
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("report.txt"))));
    EXPECT_EQ(w.Record.CommentsHeader, QStringLiteral("Observations: fine"));
    EXPECT_EQ(w.Panels[0]->text(), QStringLiteral("Report written to ") + QDir::toNativeSeparators(dir.file(QStringLiteral("report.txt"))));
    // A cancelled dialog.
    SetFileDialogResponder([](const FileDialogRequest&) -> std::optional<QString> { return std::nullopt; });
    w.PrintReport();
    EXPECT_EQ(w.Panels[0]->text(), QStringLiteral("Print request failed..."));
    EXPECT_TRUE(w.cmdPrint->isEnabled());
    SetFileDialogResponder(nullptr);
}

} // namespace

namespace {

// The inrush trials on the fake, the clock much faster: 2 x 300 s and 2 x 5 s of rest, four spacings.
class Iec11Inrush : public Iec11Run {
protected:
    void SetUp() override
    {
        Iec11Run::SetUp();
        UseGpib(1);
        Clock::SetSpeed(400);
        gVacLowMax = 150;
        gVacHighMax = 300;
        gImax = 10;
        gVoltRange = RangeLow;
        Unit(0).SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
        Unit(0).SetValue(QStringLiteral("trigBusyMs"), QStringLiteral("3000"));
    }
    // The trials' commands without the idle, completion and error queries.
    QStringList Commands()
    {
        QStringList out;
        for (const QString& l : Lines(0))
            if (l != QLatin1String("TRIG:STAT?") && l != QLatin1String("*OPC?")) out << l;
        return out;
    }
};

TEST_F(Iec11Inrush, FourTrialsOnTheHighRangeAndAPeakAtTheLimit)
{
    frmIEC11 w;
    w.cmdAbort->setEnabled(true);   // as the run leaves it
    Unit(0).SetValue(QStringLiteral("ipk"), QStringLiteral("50.0"));   // 5 x gImax on the high range
    Unit(0).ClearLog();
    bool abort = true;
    EXPECT_FLOAT_EQ(w.PeakInrushCurrentTest(abort, 230), 50.0f);
    EXPECT_FALSE(abort);
    EXPECT_EQ(gVoltRange, int(RangeHigh));
    EXPECT_EQ(w.Record.PeakInrush, QStringLiteral("Peak inrush current is OK, 50.000 Amps"));
    EXPECT_TRUE(Prompts().isEmpty());
    QStringList expected{"inst:coup all", "outp on"};
    for (int k = 0; k < 4; ++k) {
        expected << "MEAS:CURR:AMPL:RES" << "abort" << "TRIG:ACQ:SOUR TTLT" << "outp?" << "OUTP OFF"
                 << "VOLT:RANG 300.0;:VOLT 0.0;:OUTP ON" << "OUTP ON" << "abort" << "VOLT:MODE LIST;:LIST:VOLT 230.0"
                 << ":LIST:DWELL 60;:LIST:TTLT 1"
                 << (k % 2 == 0 ? ":TRIG:SYNC:SOUR PHAS;:TRIG:SYNC:PHAS 90" : ":TRIG:SYNC:SOUR PHAS;:TRIG:SYNC:PHAS 270")
                 << ":OUTP:TTLT ON;:OUTP:TTLT:SOUR LIST" << "abort" << "INIT:ACQ;:INIT" << "FETC:CURR:AMPL:MAX?"
                 << "FETC:CURR:AMPL:MAX?";
    }
    expected << "OUTP:TTLT:SOUR EOT;:OUTP:TTLT 0";
    EXPECT_EQ(Commands(), expected);
}

TEST_F(Iec11Inrush, APeakAboveTheLimitWarnsAndCancelStops)
{
    frmIEC11 w;
    w.cmdAbort->setEnabled(true);
    Unit(0).SetValue(QStringLiteral("ipk"), QStringLiteral("50.1"));
    SetMsgBoxResponder([](const MsgBoxRequest&) { MsgBoxAnswer a; a.button = vbCancel; return a; });
    bool abort = false;
    EXPECT_FLOAT_EQ(w.PeakInrushCurrentTest(abort, 230), 50.1f);
    EXPECT_TRUE(abort);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().front().prompt, Iec11InrushWarning(50.1f, false));
    EXPECT_EQ(MsgBoxLog().front().style, vbOKCancel | vbExclamation | vbDefaultButton2);
    EXPECT_EQ(w.Record.PeakInrush, QStringLiteral("Peak inrush current is TOO HIGH, 50.100 Amps"));
}

// Trials whose readings come without a number measured nothing: no peak of 0 A is judged "OK".
TEST_F(Iec11Inrush, ReadingsWithoutANumberAreNotMeasured)
{
    frmIEC11 w;
    w.cmdAbort->setEnabled(true);
    Unit(0).SetValue(QStringLiteral("ipk"), QStringLiteral("N/A"));
    bool abort = true;
    EXPECT_EQ(w.PeakInrushCurrentTest(abort, 230), 0.0f);
    EXPECT_FALSE(abort);
    EXPECT_EQ(w.Record.PeakInrush, QStringLiteral("Not measured"));
    EXPECT_TRUE(Prompts().isEmpty());
    // One trial with a reading among the others: that reading is the peak, within the limit but no pass of
    // the three trials not measured.
    int asked = 0;
    Unit(0).Register(QStringLiteral("FETCh:CURRent:AMPLitude:MAXimum?"), [&asked](FakeSource& src, const ScpiCommand&) {
        src.Reply(++asked == 6 ? QStringLiteral("12.5") : QStringLiteral("N/A"));
    });
    EXPECT_FLOAT_EQ(w.PeakInrushCurrentTest(abort, 230), 12.5f);
    EXPECT_EQ(w.Record.PeakInrush, QStringLiteral("Peak inrush current of the trials measured: 12.500 Amps; Not measured in trials 1, 2, 4"));
}

// A Stop during the peak-current check leaves its readout at what was read: the peak of the trials that
// read one (the source answered 4.4 A), or "n/a" before any trial read; never a 0 the source did not give.
TEST_F(Iec11Inrush, TheReadoutAfterAStopShowsOnlyWhatWasRead)
{
    struct Case {
        int readsBeforeStop;   // the current readings taken when Stop is pressed
        const char* shown;
    };
    for (const Case c : {Case{0, "n/a"}, Case{2, "4.400"}}) {
        SCOPED_TRACE(c.shown);
        Unit(0).SetValue(QStringLiteral("ipk"), QStringLiteral("4.4"));
        frmIEC11 w;
        Row(w, 1, {"40", "1", "", "1", "3", "0"});
        w.txtFnom->setText(QStringLiteral("50.00"));
        w.txtParm->setText(QStringLiteral("230"));
        w.chkPeakCurrent->setChecked(true);
        Unit(0).ClearLog();
        QTimer poke;
        QObject::connect(&poke, &QTimer::timeout, [&] {
            if (!w.cmdAbort->isEnabled() || !w.Panels[0]->text().startsWith(QStringLiteral("Executing 5 minute delay, 00:04:"))) return;
            if (Lines(0).count(QStringLiteral("FETC:CURR:AMPL:MAX?")) == c.readsBeforeStop) w.cmdAbort->click();
        });
        poke.start(1);
        w.cmdStart_Click();
        poke.stop();
        EXPECT_EQ(w.Panels[0]->text(), QStringLiteral("Test sequence aborted by user during peak current check."));
        EXPECT_EQ(w.lblPeakCurrent->text(), QLatin1String(c.shown));
        EXPECT_EQ(w.Record.TestResult, QStringLiteral("NONE, User abort"));
        EXPECT_TRUE(Lines(0).filter(QStringLiteral("RUN")).isEmpty());
    }
}

TEST_F(Iec11Inrush, StopDuringARestReturnsAtOnce)
{
    frmIEC11 w;
    w.cmdAbort->setEnabled(true);
    w.Record.PeakInrush = QStringLiteral("earlier");
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (w.Panels[0]->text().startsWith(QStringLiteral("Executing 5 minute delay, 00:04:"))) w.cmdAbort->setEnabled(false);
    });
    poke.start(1);
    bool abort = false;
    const qint64 start = Clock::NowMs();
    EXPECT_EQ(w.PeakInrushCurrentTest(abort, 230), 0.0f);
    poke.stop();
    EXPECT_TRUE(abort);
    EXPECT_LT(Clock::NowMs() - start, ScaledMs(200000));
    EXPECT_FALSE(Lines(0).contains(QStringLiteral("VOLT:MODE LIST;:LIST:VOLT 230.0")));
    EXPECT_EQ(w.Record.PeakInrush, QStringLiteral("earlier"));
}

} // namespace

namespace {

TEST_F(Iec11Run, ClosingDuringARunStopsItAndClosesAfterTheEndSequence)
{
    frmIEC11 w;
    w.show();
    Row(w, 1, {"40", "1", "", "3", "10", "0"});
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (w.Panels[0]->text().startsWith(QStringLiteral("Executing 10 second delay"))) w.close();
    });
    poke.start(2);
    w.cmdStart_Click();
    poke.stop();
    EXPECT_EQ(w.Record.TestResult, QStringLiteral("NONE, User abort"));
    EXPECT_TRUE(w.isHidden());
    EXPECT_FALSE(w.Running());
}

TEST_F(Iec11Run, LineToLineDipsPutThePhaseRotationRight)
{
    gFirmwareRevNum = 4.4f;
    gIec411Standard = 1;
    gPhase[1].PhaseAngle = 120;
    gPhase[2].PhaseAngle = 240;
    frmIEC11 w;
    w.optPhase[4]->setChecked(true);
    Row(w, 1, {"40", "1", "", "1", "3", "0"});
    w.cmdStart_Click();
    EXPECT_EQ(gPhase[1].PhaseAngle, 240.0f);
    EXPECT_EQ(gPhase[2].PhaseAngle, 120.0f);
    EXPECT_EQ(w.Record.TestResult, QStringLiteral("PASS"));
}

// The window is modal and covers the main menu: a run that lost its source says to close the window before
// "Verify Connection...". The grid highlights the row the loss came in, while the box stands and after it,
// and never the row the operator's cell stood in (row 2): none when the loss came before the first step
// (the nominal check), on GPIB and on RS-232.
TEST_F(Iec11Run, ALostSourceNamesTheWayBackPastTheWindowAndKeepsItsRow)
{
    const struct {
        const char* silentAt;
        QList<int> row;
    } cases[] = {{"*OPC?", {1}}, {";:meas:volt:ac?", {}}};
    for (const bool serial : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(serial ? "RS-232 " : "GPIB ") + c.silentAt);
            if (serial) {
                ASSERT_TRUE(link.UseSerial(1));
                Comm1().Open();
            } else {
                UseGpib(1);
            }
            frmIEC11 w;
            w.setModal(true);   // as the menu opens it
            Row(w, 1, {"40", "1", "", "1", "3", "0"});
            Row(w, 2, {"70", "25", "", "1", "3", "0"});
            w.grdSequence->setActiveCell(2, 3);
            w.grdSequence->selectRow(1);
            w.txtParm->setText(QStringLiteral("230"));
            FakeFaults f;
            f.silentAt = QLatin1String(c.silentAt);
            Unit(0).SetFaults(f);
            const auto rows = [&w] {
                QList<int> out;
                for (const QModelIndex& i : w.grdSequence->selectionModel()->selectedRows()) out << i.row() + 1;
                return out;
            };
            QList<QList<int>> highlighted;   // the rows selected while each box stood
            SetMsgBoxResponder([&](const MsgBoxRequest&) {
                highlighted << rows();
                return MsgBoxAnswer{};
            });
            w.cmdStart_Click();
            ASSERT_EQ(highlighted.size(), 1);
            EXPECT_EQ(highlighted.front(), c.row);
            EXPECT_EQ(rows(), c.row);
            const QString status = w.StatusText();
            EXPECT_TRUE(status.startsWith(QStringLiteral("Source lost: "))) << status.toStdString();
            EXPECT_TRUE(status.contains(QLatin1String(c.silentAt))) << status.toStdString();
            EXPECT_TRUE(status.endsWith(QStringLiteral(". Check the source, then close this window and click \"Verify "
                                                       "Connection...\" in Source > Interface... to connect again.")))
                << status.toStdString();
            EXPECT_TRUE(IsAbortedResult(w.Record.TestResult));
            // The longer way back shows whole.
            if (!serial && c.row.isEmpty()) {
                EXPECT_WINDOW_OK(&w);
                const QString dir = qEnvironmentVariable("KQZT_RENDER_DIR");
                if (!dir.isEmpty()) SaveWindowImage(&w, dir + QStringLiteral("/iec11_lost_modal.png"));
            }
            Unit(0).SetFaults({});
            ResetInterfaceObjects();
        }
    }
}

} // namespace
