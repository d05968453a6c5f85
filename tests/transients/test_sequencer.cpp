// The sequencer's grid rules, files, report header and one pass against the fake source.
#include "common/gridkeys.h"
#include "transients/seq_logic.h"

#include "seqfixture.h"
#include "sourcelog.h"

#include "common/qtprinters.h"
#include "common/timescale.h"
#include "common/testutil.h"
#include "fakesource/fakelink.h"
#include "core/globals.h"
#include "io/exchange.h"
#include "io/rawreply.h"
#include "io/waits.h"
#include "core/host.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/widgets/grid.h"
#include "platform/gpib/gpib.h"
#include "platform/events/msgbox.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// A grid set up as the window sets it up.
struct SeqGrid {
    SeqGrid()
    {
        SeqGridContext c;
        c.vmax = 300;
        SetupSequencerGrid(grid, c);
        ResetSequenceGrid(grid);
    }
    // Step k's stimulus (empty texts stay empty).
    void Step(int k, const char* f, const char* v, const char* c, const char* d)
    {
        const int r = SeqStepRow(k);
        grid.setText(r, SeqFreq, QString::fromLatin1(f));
        grid.setText(r, SeqVolt, QString::fromLatin1(v));
        grid.setText(r, SeqCurr, QString::fromLatin1(c));
        grid.setText(r, SeqDwell, QString::fromLatin1(d));
    }
    Grid grid;
};

// ---- Limits.

struct LimitCase {
    const char* name;
    const char* reading[5];   // Vrms, Irms, Ipeak, Pwr, PF ("" = no reading)
    const char* high[5];      // "" = no limit
    const char* low[5];
    bool failed;
    const char* hiStatus;
    const char* loStatus;
    const char* redCells;     // the step row's light red columns, as "7"
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class SeqLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SeqLimits, StepJudgedAgainstItsLimitRows)
{
    const LimitCase& k = GetParam();
    SeqGrid g;
    const int r = SeqStepRow(4);
    for (int i = 0; i < 5; ++i) {
        g.grid.setText(r, SeqVrms + i, QString::fromLatin1(k.reading[i]));
        g.grid.setText(r - 1, SeqVrms + i, QString::fromLatin1(k.high[i]));
        g.grid.setText(r + 1, SeqVrms + i, QString::fromLatin1(k.low[i]));
    }
    g.grid.setActiveCell(20, 3);
    EXPECT_EQ(bCheckAgainstLimits(g.grid, r), k.failed);
    EXPECT_EQ(g.grid.text(r - 1, SeqStatus), QString::fromLatin1(k.hiStatus));
    EXPECT_EQ(g.grid.text(r + 1, SeqStatus), QString::fromLatin1(k.loStatus));
    EXPECT_EQ(g.grid.backColor(r - 1, SeqStatus), QString::fromLatin1(k.hiStatus) == "FAIL" ? SeqFailRed() : SeqWhite());
    EXPECT_EQ(g.grid.backColor(r + 1, SeqStatus), QString::fromLatin1(k.loStatus) == "FAIL" ? SeqFailRed() : SeqWhite());
    QStringList red;
    for (int col = SeqVrms; col <= SeqPf; ++col)
        if (g.grid.backColor(r, col) == SeqFailRed()) red << QString::number(col);
    EXPECT_EQ(red.join(' '), QString::fromLatin1(k.redCells));
    EXPECT_EQ(g.grid.activeRow(), 20);
    EXPECT_EQ(g.grid.activeCol(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SeqLimits,
    ::testing::Values(
        LimitCase{"EqualValuesPass", {"120", "4", "10", "0.5", "0.8"}, {"120", "4", "10", "0.5", "0.8"},
                  {"120", "4", "10", "0.5", "0.8"}, false, "pass", "pass", ""},
        LimitCase{"IrmsJustAboveHigh", {"120", "4.001", "10", "0.5", "0.8"}, {"130", "4", "12", "1", "1"},
                  {"110", "3", "8", "0.1", "0.5"}, true, "FAIL", "pass", "7"},
        LimitCase{"HighMetLowBroken", {"120", "4", "10", "0.5", "0.7"}, {"", "", "", "", "1"},
                  {"", "", "", "", "0.75"}, true, "pass", "FAIL", "10"},
        LimitCase{"NoLimitsPassTwice", {"120", "4", "10", "0.5", "0.8"}, {"", "", "", "", ""},
                  {"", "", "", "", ""}, false, "pass", "pass", ""},
        LimitCase{"MissingReadingIsNotMeasured", {"120", "4", "10", "0.5", ""}, {"", "", "", "", "1"},
                  {"", "", "", "", "0"}, false, "Not measured", "Not measured", ""},
        LimitCase{"MissingReadingBesideAFailure", {"120", "5", "10", "0.5", ""}, {"", "4", "", "", "1"},
                  {"", "", "", "", "0"}, true, "FAIL", "Not measured", "7"},
        LimitCase{"MissingReadingWithoutLimits", {"", "", "", "", ""}, {"", "", "", "", ""},
                  {"", "", "", "", ""}, false, "pass", "pass", ""},
        LimitCase{"NegativeLowLimit", {"-5", "4", "10", "-0.2", "0.8"}, {"", "", "", "", ""},
                  {"-4", "", "", "-0.3", ""}, true, "pass", "FAIL", "6"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SeqGridRules, ClearMeasDataReachesStep50AndKeepsLimits)
{
    SeqGrid g;
    for (int k : {1, 50}) {
        const int r = SeqStepRow(k);
        g.Step(k, "50", "120", "5", "1");
        g.grid.setText(r, SeqIrms, "3");
        g.grid.setBackColor(r, SeqIrms, SeqFailRed());
        g.grid.setText(r - 1, SeqIrms, "4");
        g.grid.setText(r + 1, SeqIrms, "2");
        g.grid.setText(r - 1, SeqStatus, "FAIL");
        g.grid.setBackColor(r - 1, SeqStatus, SeqFailRed());
    }
    ClearMeasurementData(g.grid);
    for (int k : {1, 50}) {
        const int r = SeqStepRow(k);
        EXPECT_EQ(g.grid.text(r, SeqIrms), "") << k;
        EXPECT_EQ(g.grid.backColor(r, SeqIrms), SeqWhite()) << k;
        EXPECT_EQ(g.grid.text(r - 1, SeqStatus), "") << k;
        EXPECT_EQ(g.grid.backColor(r - 1, SeqStatus), SeqWhite()) << k;
        EXPECT_EQ(g.grid.value(r - 1, SeqIrms), 4) << k;
        EXPECT_EQ(g.grid.value(r + 1, SeqIrms), 2) << k;
        EXPECT_EQ(g.grid.value(r, SeqVolt), 120) << k;
        EXPECT_EQ(g.grid.backColor(r - 1, SeqVolt), SeqGrey()) << k;
    }
}

TEST(SeqGridRules, LayoutHeadersAndRanges)
{
    SetSequencerSource();
    struct { int mode, range; double vmin, vmax; } cases[] = {
        {ModeAc, RangeHigh, 0, 300}, {ModeAc, RangeOptional, 0, 600}, {ModeDc, RangeLow, -300, 300}};
    for (const auto& c : cases) {
        gOutputMode = c.mode;
        gVoltRange = c.range;
        gDecimalChar = ',';
        Grid grid;
        SetupSequencerGrid(grid, SeqGridContextFromProgramState());
        ResetSequenceGrid(grid);
        EXPECT_EQ(grid.maxRows(), 150);
        EXPECT_EQ(grid.maxCols(), 10);
        EXPECT_EQ(grid.format(SeqStepRow(3), SeqVolt).min, c.vmin) << c.mode << c.range;
        EXPECT_EQ(grid.format(SeqStepRow(3), SeqVolt).max, c.vmax) << c.mode << c.range;
        EXPECT_EQ(grid.format(1, SeqFreq).min, 16);
        EXPECT_EQ(grid.format(1, SeqFreq).max, 905);
        EXPECT_EQ(grid.format(1, SeqCurr).max, 30);
        EXPECT_EQ(grid.format(1, SeqDwell).max, 99999);
        EXPECT_EQ(grid.format(1, SeqPf).min, -1000);
        EXPECT_EQ(grid.format(1, SeqPf).decimals, 3);
        EXPECT_EQ(grid.text(0, SeqPower), "Pwr(kW)");
        EXPECT_EQ(grid.text(148, 0), "Hi lim 50");
        EXPECT_EQ(grid.text(149, 0), "Step #50");
        EXPECT_EQ(grid.text(150, 0), "Lo lim 50");
        grid.setText(2, SeqVolt, "12.5");
        EXPECT_EQ(grid.text(2, SeqVolt), "12,500");
        EXPECT_GT(grid.rowHeight(1), grid.rowHeight(0));
    }
}

// ---- Files and report texts.

TEST(SeqFiles, NamesOfResultCompanionAndChosenFiles)
{
    const QDateTime t(QDate(2024, 3, 3), QTime(14, 5, 9));
    EXPECT_EQ(ResultFileName("D:/Tests/psu1.seq", t), "D:/Tests/psu1_20240303_140509.seq");
    EXPECT_EQ(ResultFileName("/t/PSU1.SEQ", t), "/t/PSU1_20240303_140509.seq");
    EXPECT_EQ(ResultFileName("/t/a.seqs/b.seq", t), "/t/a_20240303_140509.seq");
    EXPECT_EQ(ResultFileName("/t/b.txt", t), "");
    EXPECT_EQ(CompanionIniPath("D:/Tests/psu1.seq"), "D:/Tests/psu1.ini");
    EXPECT_EQ(CompanionIniPath("/t/x.sequence"), "/t/x.sequ.ini");
    EXPECT_EQ(SequenceFileName("/t/test"), "/t/test.seq");
    EXPECT_EQ(SequenceFileName("/t.d/test"), "/t.d/test");
    EXPECT_EQ(SequenceFileName("/t/test.txt"), "/t/test.txt");
}

TEST(SeqFiles, UserDataRoundTripKeepsFieldsOfAbsentKeys)
{
    TempDir dir;
    const QString ini = dir.file("psu1.ini");
    ASSERT_TRUE(WriteText(ini, "[Other]\r\nKey=1\r\n[UserData]\r\nEUT=   \r\n"));
    SeqUserData d{"Lab 3", "PSU-1", "20 C, 50 % r.h."};
    ASSERT_TRUE(WriteUserData(ini, d));
    SeqUserData back{"x", "y", "z"};
    ASSERT_TRUE(ReadUserData(ini, back));
    EXPECT_EQ(back.testedBy, "Lab 3");
    EXPECT_EQ(back.eut, "PSU-1");
    EXPECT_EQ(back.comment, "20 C, 50 % r.h.");
    EXPECT_TRUE(ReadText(ini).contains("[Other]"));

    ASSERT_TRUE(WriteText(ini, "[UserData]\r\nTestedBy=  QA  \r\nEUT=\r\n"));
    SeqUserData kept{"a", "b", "c"};
    ASSERT_TRUE(ReadUserData(ini, kept));
    EXPECT_EQ(kept.testedBy, "QA");
    EXPECT_EQ(kept.eut, "b");
    EXPECT_EQ(kept.comment, "c");
}

TEST(SeqReport, HeaderListsTickedOptionsInOrder)
{
    SeqReportInfo info;
    info.appTitle = "KQZT";
    info.modelName = "KQ-3000";
    info.serialNumber = "S1";
    info.outputMode = 2;
    info.threePhase = true;
    info.phase = 1;
    info.user = {"Lab/3", "PSU", "none"};
    info.options = {true, false, true, false, false, true, true};
    const QString rule(128, '-');
    const QString expected = "KQZT/cSource Output Sequence/rPage #/p/n"
                             "Model = KQ-3000, Serial no.= S1, Volt mode = AC+DC, Phase = B/n" + rule + "/n"
                             "Information about this test run:/n" + rule + "/n"
                             "Tested by: Lab//3/nEUT info  : PSU/nComment  : none/n" + rule + "/n"
                             "Test options selected:/n" + rule + "/n"
                             "Print report/nSave data/nAbort test on any FAIL/nAuto Vrange change/n" + rule + "/n";
    EXPECT_EQ(SequenceReportHeader(info), expected);
    info.threePhase = false;
    info.outputMode = 1;
    EXPECT_TRUE(SequenceReportHeader(info).contains("Volt mode = DC/n"));
    const GridPrintOptions o = SequenceReportOptions(info, QDateTime(QDate(2024, 3, 3), QTime(14, 5, 9)));
    EXPECT_EQ(o.jobName, "KQZT Stimulus - Response Test Report");
    EXPECT_EQ(o.abortMessage, "Printing Output Sequencer Report - Click Cancel to quit");
    EXPECT_TRUE(o.footer.startsWith("Printed on: "));
    EXPECT_TRUE(o.footer.endsWith("/rPage #/p"));
    EXPECT_EQ(o.orientation, 1);
    EXPECT_FALSE(o.shadows);
    EXPECT_EQ(o.marginLeft, 720);
    EXPECT_EQ(o.marginTop, 1440);
}

TEST(SeqCommands, StepCommandsAndQueriesByMode)
{
    EXPECT_EQ(SeqStepCommand(ModeAc, 60, 120, 5, true), "FREQ 60.00;:VOLT:AC 120.00;:CURR 5.00");
    EXPECT_EQ(SeqStepCommand(ModeAcDc, 400, 115, 2.5, false), "VOLT:AC 115.00;:CURR 2.50");
    EXPECT_EQ(SeqStepCommand(ModeDc, 60, 24, 2, true), "VOLT:DC 24.00;:CURR 2.00");
    EXPECT_EQ(SeqStepCommand(ModeDc, 60, -24, 2, true), "VOLT:DC -24.00;:CURR 2.00");
    const auto dc = SeqReadingQueries(ModeDc);
    EXPECT_EQ(QStringList(dc.begin(), dc.end()),
              (QStringList{"MEAS:VOLT:DC?", "FETC:CURR:DC?", "FETC:CURR:AMPL:MAX?", "FETC:POW:DC?", "FETC:POW:AC:PFAC?"}));
}

// ---- A pass.

// What a pass reported, with the options of the case.
struct PassRig {
    PassRig()
    {
        s = DefaultSeqServices();
        s.option = [this](int i) { return options[size_t(i)]; };
        s.singleStep = [this] { return singleStep; };
        s.stopRequested = [] { return false; };
        s.setStatus = [this](const QString& t) { statuses << t; };
        s.msgBox = [this](const QString& prompt, int style) {
            boxes << prompt;
            styles << style;
            return boxAnswer;
        };
        s.currentFile = [this] { return file; };
        s.now = [] { return QDateTime(QDate(2024, 3, 3), QTime(14, 5, 9)); };
        s.saveResult = [this](const QString& path, QString* error) { return g.grid.saveFile(path, false, error); };
        s.printReport = [this](int, int) { ++reports; };
        s.outputChanged = [this] { outputStates << gOutputOn; };
    }
    SeqPassResult Run(int phase = 0, int mode = ModeAc)
    {
        start = Clock::NowMs();
        const SeqPassResult r = RunSequenceStep(g.grid, phase, mode, s);
        elapsed = Clock::NowMs() - start;
        return r;
    }
    SeqGrid g;
    SeqServices s;
    std::array<bool, kSeqOptions> options{};
    bool singleStep = false;
    int boxAnswer = vbOK;
    QString file;
    QStringList statuses, boxes;
    QList<int> styles, outputStates;
    int reports = 0;
    qint64 start = 0, elapsed = 0;
};

class SeqPass : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSequencerSource();
        Clock::SetSpeed(20);
        ClearMsgBoxLog();
    }
    void TearDown() override
    {
        SetGpibBackend(nullptr);
        ResetInterfaceObjects();
        Clock::SetSpeed(1);
    }
    PassRig rig;
};

TEST_F(SeqPass, SimulationReadingsAndNothingSent)
{
    rig.g.Step(1, "", "230", "4", "");
    const SeqPassResult r = rig.Run();
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.status, "Ready");
    const int row = SeqStepRow(1);
    EXPECT_EQ(rig.g.grid.value(row, SeqVrms), 230);
    EXPECT_EQ(rig.g.grid.value(row, SeqIrms), 4);
    EXPECT_EQ(rig.g.grid.value(row, SeqIpeak), 10);
    EXPECT_EQ(rig.g.grid.text(row, SeqPower), "0.736");
    EXPECT_EQ(rig.g.grid.text(row, SeqPf), "0.800");
    // The empty frequency and dwell cells were filled; step 2 ends the pass.
    EXPECT_EQ(rig.g.grid.value(row, SeqFreq), 60);
    EXPECT_EQ(rig.g.grid.text(row, SeqDwell), "0.000");
    EXPECT_EQ(rig.g.grid.text(row, SeqStatus), "");
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(2), SeqStatus), "End");
    EXPECT_EQ(rig.statuses.last(), "Ready");
    EXPECT_TRUE(rig.statuses.contains("Checking phase A output at 230.00 Volt..."));
    EXPECT_EQ(gOutputOn, 1);
}

TEST_F(SeqPass, DwellsOnTheClock)
{
    // The waits a pass asks for after its fixed ones (0.05 and 0.5 s per pass, 0.05 and 0.1 s per step):
    // "d" plain delays, "w" waits that look at the stop request, one a second; each lasts up to the dwell's
    // next second (its end) from the dwell's start.
    struct { const char* dwell; QStringList waits; QStringList executing; } cases[] = {
        {"0.5", {"d"}, {}},
        {"2.7", {"w", "w", "d"},
         {"Executing 1 of 2 second dwell time for step 1", "Executing 2 of 2 second dwell time for step 1"}},
        {"3", {"w", "w", "w"},
         {"Executing 1 of 3 second dwell time for step 1", "Executing 2 of 3 second dwell time for step 1",
          "Executing 3 of 3 second dwell time for step 1"}},
    };
    // On the clock at its real speed: which waits a dwell asks for depends on how much of it has passed when
    // each is asked, and what a loaded machine holds the pass back, a sped-up clock would count many times
    // over (a hold of 35 ms real passes the 2.7 s dwell's end before its last wait).
    Clock::SetSpeed(1);
    for (const auto& c : cases) {
        PassRig rig;
        QStringList waits, kinds;
        const auto delay = rig.s.delayMs;
        const auto wait = rig.s.waitOrStop;
        rig.s.delayMs = [&](double ms) {
            waits << "d" + QString::number(qRound(ms));
            kinds << "d";
            delay(ms);
        };
        rig.s.waitOrStop = [&](double ms, const std::function<bool()>& stop) {
            waits << "w" + QString::number(qRound(ms));
            kinds << "w";
            return wait(ms, stop);
        };
        rig.g.Step(1, "50", "100", "1", c.dwell);
        rig.Run();
        EXPECT_EQ(waits.mid(0, 4), (QStringList{"d50", "d500", "d50", "d100"})) << c.dwell;
        EXPECT_EQ(kinds.mid(4), c.waits) << c.dwell;
        // They pass on the program's clock.
        EXPECT_GE(rig.elapsed, 700 + qint64(QString::fromLatin1(c.dwell).toDouble() * 1000) - 5) << c.dwell;
        QStringList executing;
        for (const QString& s : rig.statuses)
            if (s.startsWith("Executing")) executing << s;
        EXPECT_EQ(executing, c.executing) << c.dwell;
    }
}

// A handler run inside the dwell's first second takes 2.5 s: the dwell still ends 3 s after its start by
// the clock (not 4.5 s, counting whole waits), and still shows each of its seconds.
TEST_F(SeqPass, TheDwellEndsAtItsLengthFromItsStartWhateverItsWaitsTook)
{
    Clock::SetSpeed(4);
    rig.g.Step(1, "50", "100", "1", "3");
    QList<qint64> at;
    rig.s.setStatus = [&](const QString& t) {
        rig.statuses << t;
        at << Clock::NowMs();
    };
    const auto wait = rig.s.waitOrStop;
    bool handled = false;
    rig.s.waitOrStop = [&](double ms, const std::function<bool()>& stop) {
        if (!handled) {
            handled = true;
            QTimer::singleShot(0, &rig.g.grid, [] { Delay(2500); });
        }
        return wait(ms, stop);
    };
    rig.Run();
    ASSERT_TRUE(handled);
    const int first = rig.statuses.indexOf("Executing 1 of 3 second dwell time for step 1");
    const int checking = rig.statuses.indexOf("Checking phase A output at 100.00 Volt...");
    ASSERT_GE(first, 0) << rig.statuses.join(" | ").toStdString();
    ASSERT_GT(checking, first) << rig.statuses.join(" | ").toStdString();
    EXPECT_EQ(rig.statuses.mid(first, 3),
              (QStringList{"Executing 1 of 3 second dwell time for step 1", "Executing 2 of 3 second dwell time for step 1",
                           "Executing 3 of 3 second dwell time for step 1"}));
    const qint64 dwell = at[checking] - at[first];
    EXPECT_GE(dwell, 3000 - 5);
    EXPECT_LE(dwell, 3000 + ScaledMs(500));
}

TEST_F(SeqPass, StopDuringADwellEndsThePassWithinASecond)
{
    rig.g.Step(1, "50", "100", "1", "5");
    rig.g.Step(2, "50", "100", "1", "0");
    // "St&op" during the second whole second.
    rig.s.stopRequested = [&] { return rig.statuses.contains("Executing 2 of 5 second dwell time for step 1"); };
    const SeqPassResult r = rig.Run();
    EXPECT_TRUE(r.userAbort);
    EXPECT_EQ(r.status, "Test sequence aborted by user at step 1");
    EXPECT_EQ(rig.statuses.last(), "Test sequence aborted by user at step 1");
    EXPECT_EQ(rig.statuses.filter("Executing").size(), 2);
    EXPECT_LT(rig.elapsed, 700 + ScaledMs(5000));
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(1), SeqStatus), "Aborted");
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(1), SeqVrms), "");
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(2), SeqStatus), "");
}

TEST_F(SeqPass, AbortOnFailAtStep3)
{
    for (int k = 1; k <= 5; ++k) rig.g.Step(k, "50", "100", "1", "");
    rig.g.grid.setText(SeqStepRow(3) - 1, SeqVrms, "99");   // high limit below the reading
    rig.options[SeqOptAbortOnFail] = true;
    const SeqPassResult r = rig.Run();
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.status, "Test sequence aborted on FAIL at step 3");
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(3) - 1, SeqStatus), "FAIL");
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(4), SeqVrms), "");
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(5), SeqVrms), "");
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(4) - 1, SeqStatus), "");
}

TEST_F(SeqPass, CancelAtTheSingleStepPrompt)
{
    rig.g.Step(1, "50", "100", "1", "");
    rig.g.Step(2, "50", "100", "1", "");
    rig.singleStep = true;
    int asked = 0;
    rig.s.msgBox = [&](const QString& prompt, int style) {
        rig.boxes << prompt;
        rig.styles << style;
        return ++asked == 2 ? vbCancel : vbOK;
    };
    const SeqPassResult r = rig.Run();
    EXPECT_EQ(rig.boxes, (QStringList{"SINGLE STEP MODE\r\nHalted at step 1", "SINGLE STEP MODE\r\nHalted at step 2"}));
    EXPECT_EQ(rig.styles.first(), vbOKCancel | vbInformation);
    EXPECT_EQ(r.status, "Test sequence aborted by user at step 2");
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(1), SeqVrms), "100.000");
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(2), SeqStatus), "");
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(2), SeqVrms), "");
}

TEST_F(SeqPass, ResultFileOnlyAfterAFailureWithFail)
{
    TempDir dir;
    rig.file = dir.file("psu1.seq");
    rig.options[SeqOptSaveData] = true;
    rig.options[SeqOptFailOnly] = true;
    rig.options[SeqOptPrintReport] = true;
    rig.g.Step(1, "50", "100", "1", "");
    const QString result = dir.file("psu1_20240303_140509.seq");
    rig.Run();
    EXPECT_FALSE(QFile::exists(result));
    EXPECT_EQ(rig.reports, 0);
    // A failing step, then an abort later in the pass: still written.
    rig.g.grid.setText(SeqStepRow(1) + 1, SeqPf, "0.9");
    rig.singleStep = true;
    rig.s.msgBox = [](const QString& prompt, int) { return prompt.endsWith("step 2") ? vbCancel : vbOK; };
    rig.g.Step(2, "50", "100", "1", "");
    const SeqPassResult r = rig.Run();
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(QFile::exists(result));
    EXPECT_EQ(rig.reports, 1);
    Grid back;
    ASSERT_TRUE(back.loadFile(result));
    EXPECT_EQ(back.text(SeqStepRow(1) + 1, SeqStatus), "FAIL");
    EXPECT_EQ(back.text(SeqStepRow(1), SeqPf), "0.800");
    EXPECT_FALSE(QFile::exists(dir.file("psu1_20240303_140509.ini")));
}

TEST_F(SeqPass, ResultFileNameProblems)
{
    rig.options[SeqOptSaveData] = true;
    rig.g.Step(1, "50", "100", "1", "");
    EXPECT_EQ(rig.Run().status, "No file name specific for saving test data. Data not saved.");
    rig.file = "/tmp/noseq.txt";
    EXPECT_EQ(rig.Run().status, "Data save operation failed. Possible illegal file name.");
    rig.file = "/nonexistent-folder-kqzt/psu1.seq";
    EXPECT_EQ(rig.Run().status, "Data save operation failed. Possible illegal file name.");
    EXPECT_EQ(rig.statuses.last(), "Data save operation failed. Possible illegal file name.");
}

TEST_F(SeqPass, AnErrorDuringAPassStillOpensTheOutput)
{
    gInterfaceType = InterfaceLan;   // queries go through the service below
    rig.g.Step(1, "50", "100", "1", "");
    rig.options[SeqOptOutputOff] = true;
    rig.options[SeqOptSaveData] = true;
    rig.s.query = [](RunOutcome&, int, const QString&) -> QueryAnswer { throw std::runtime_error("Link dropped"); };
    QStringList sent;
    rig.s.send = [&](RunOutcome&, int unit, const QString& c) { sent << QString::number(unit) + ":" + c; };
    rig.s.sourceErrors = [](RunOutcome&) { return RunErrors(); };
    rig.s.discardErrors = [](RunOutcome&) {};
    const SeqPassResult r = rig.Run();
    EXPECT_TRUE(r.error);
    EXPECT_EQ(rig.boxes, QStringList{"Link dropped"});
    EXPECT_EQ(rig.styles, QList<int>{vbCritical});
    EXPECT_EQ(rig.statuses.last(), "Link dropped");
    EXPECT_EQ(sent.last(), "0:OUTP OFF");
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_EQ(rig.outputStates.last(), 0);
}

// ---- A pass on the fake source.

class SeqOnSource : public SeqPass {
protected:
    void SetUp() override
    {
        SeqPass::SetUp();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        ASSERT_TRUE(link.UseLan());
        link.Source().ClearLog();
    }
    QStringList Commands() { return SettledSourceCommands(link.Source()); }
    FakeLink link;
};

TEST_F(SeqOnSource, PhaseBInAcSendsThePartsCommands)
{
    rig.g.Step(1, "60", "120", "5", "");
    rig.options[SeqOptOutputOff] = true;
    const SeqPassResult r = rig.Run(1, ModeAc);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(Commands(), (QStringList{":INST:COUP ALL;NSEL 2", "inst:coup all", "outp on",
                                        "FREQ 60.00;:VOLT:AC 120.00;:CURR 5.00",
                                        "MEAS:VOLT:AC?", "FETC:CURR:AC?", "FETC:CURR:AMPL:MAX?", "MEAS:CURR:AMPL:RESET",
                                        "FETC:POW:AC?", "FETC:POW:AC:PFAC?", "OUTP OFF"}));
    const int row = SeqStepRow(1);
    EXPECT_EQ(rig.g.grid.text(row, SeqVrms), "120.000");
    EXPECT_EQ(rig.g.grid.text(row, SeqIrms), "1.000");
    EXPECT_EQ(rig.g.grid.text(row, SeqIpeak), "1.414");
    EXPECT_EQ(rig.g.grid.text(row, SeqPower), "0.102");
    EXPECT_EQ(rig.g.grid.text(row, SeqPf), "0.850");
    EXPECT_EQ(rig.outputStates, (QList<int>{1, 0}));
}

// A stimulus cell of a .seq file that the grid would not read as it shows it (a text that is no number, read
// as 0; a number beyond what a pass holds; a drop-down or check box cell the file made of it) sends nothing
// of the pass and names the step and column; a comma decimal is shown and sent as the number it is.
TEST_F(SeqOnSource, AStimulusCellOfASequenceFileIsRefusedNamingItOrSentAsShown)
{
    TempDir dir;
    const QString path = dir.file("case.seq");
    enum Kind { Plain, ListEntry, TickBox };
    const struct {
        int col;
        const char* text;
        Kind kind;
        const char* outcome;   // the end of the refusal, or the step command sent
    } cases[] = {
        {SeqVolt, "120;:VOLT:AC 300", Plain, "which is not a number."},
        {SeqVolt, "abc", Plain, "which is not a number."},
        {SeqFreq, "60Hz", Plain, "which is not a number."},
        {SeqCurr, "nan", Plain, "which is not a number."},
        {SeqCurr, "1e999", Plain, "which is not a number."},
        {SeqDwell, "1e300", Plain, "which is out of range."},
        {SeqVolt, "120", ListEntry, "which is a list entry, not a number."},
        {SeqDwell, "Wait", TickBox, "which is a tick box, not a number."},
        {SeqVolt, "120,5", Plain, "FREQ 60.00;:VOLT:AC 120.50;:CURR 5.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SeqGrid source;
        source.Step(1, "60", "120", "5", "");
        source.Step(2, "60", "120", "5", "");
        const int row = SeqStepRow(2);
        if (c.kind == ListEntry) source.grid.setComboCell(row, c.col, {QLatin1String(c.text)});
        if (c.kind == TickBox) source.grid.setCheckCell(row, c.col, QLatin1String(c.text));
        source.grid.setText(row, c.col, c.kind == TickBox ? QStringLiteral("1") : QLatin1String(c.text));
        ASSERT_TRUE(WriteOutsideGridFile(source.grid, path));
        PassRig run;
        ASSERT_TRUE(run.g.grid.loadFile(path));
        link.Source().ClearLog();
        const SeqPassResult r = run.Run(0, ModeAc);
        const QString outcome = QLatin1String(c.outcome);
        if (outcome.startsWith("which")) {
            EXPECT_TRUE(Commands().isEmpty()) << Commands().join(" | ").toStdString();
            ASSERT_EQ(run.boxes.size(), 1);
            EXPECT_EQ(run.boxes[0], QStringLiteral("Step 2, column \"%1\" holds \"%2\", %3")
                                        .arg(run.g.grid.text(0, c.col), run.g.grid.text(row, c.col), outcome));
            EXPECT_EQ(r.status, SeqSettingErrorText(2));
        } else {
            EXPECT_EQ(run.g.grid.text(row, c.col), "120.500");
            EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.join(" | ").toStdString();
            EXPECT_EQ(Commands().filter(";:VOLT:AC "), (QStringList{"FREQ 60.00;:VOLT:AC 120.00;:CURR 5.00", outcome}));
        }
    }
}

TEST_F(SeqOnSource, DcStepAndScriptedReadings)
{
    link.Source().SetValue("voltDc", "24.016");
    link.Source().SetValue("currDc", "2.0004");
    link.Source().SetValue("powDc", "0.048");
    rig.g.Step(1, "", "24", "2", "");
    rig.Run(0, ModeDc);
    const QStringList cmds = Commands();
    EXPECT_TRUE(cmds.contains("VOLT:DC 24.00;:CURR 2.00")) << cmds.join(" | ").toStdString();
    EXPECT_EQ(cmds.mid(cmds.indexOf("VOLT:DC 24.00;:CURR 2.00") + 1),
              (QStringList{"MEAS:VOLT:DC?", "FETC:CURR:DC?", "FETC:CURR:AMPL:MAX?", "MEAS:CURR:AMPL:RESET",
                           "FETC:POW:DC?", "FETC:POW:AC:PFAC?"}));
    // The readings are judged as rounded to their masks.
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(1), SeqVrms), "24.020");
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(1), SeqIrms), "2.000");
    EXPECT_EQ(rig.g.grid.value(SeqStepRow(1), SeqFreq), 60);   // filled in DC mode too
}

// A reading that is no reading by the one rule ("12abc", whose leading digits would read 12; "5 5", read
// as 55 by a reader that skips blanks) leaves its cell empty, never a number made of it.
TEST_F(SeqOnSource, AReadingThatIsNoReadingLeavesItsCellEmpty)
{
    for (const char* reply : {"12abc", "5 5", "1.#INF"}) {
        SCOPED_TRACE(reply);
        link.Source().SetValue("voltDc", reply);
        link.Source().SetValue("currDc", "2.0004");
        rig.g.Step(1, "", "24", "2", "");
        rig.Run(0, ModeDc);
        EXPECT_EQ(rig.g.grid.text(SeqStepRow(1), SeqVrms), "");
        EXPECT_EQ(rig.g.grid.text(SeqStepRow(1), SeqIrms), "2.000");
    }
}

// A reading that is no reading (SCPI's codes, a number with something after it, an empty reply) fails no
// limit: the step's status and the limit rows set in its column read "Not measured", no cell turns red, and
// the status names the reply; a reading beside it is still judged. With "Abort test on any FAIL" the
// sequence stops at such a step as at a failed one, naming the reply. A legal look-alike is a reading.
TEST_F(SeqOnSource, AReadingThatIsNoReadingFailsNoLimitAndIsNamed)
{
    const struct {
        const char* reply;
        const char* cause;   // empty: a reading
    } cases[] = {
        {"9.91E37", "the reply \"9.91E37\" to \"MEAS:VOLT:AC?\""},
        {"-9.9E37", "the reply \"-9.9E37\" to \"MEAS:VOLT:AC?\""},
        {"12abc", "the reply \"12abc\" to \"MEAS:VOLT:AC?\""},
        {"<none>", "an empty reply to \"MEAS:VOLT:AC?\""},
        {"1.2E+02", ""},
    };
    for (const auto& c : cases) {
        for (const bool abortOnFail : {false, true}) {
            SCOPED_TRACE(std::string(c.reply) + (abortOnFail ? " abort on FAIL" : ""));
            // One reply for each step's voltage reading.
            link.Source().SetValue("measVoltSeq", QStringLiteral("%1,%1").arg(QLatin1String(c.reply)));
            link.Source().SetValue("pfac", "0.4");
            PassRig run;
            run.options[SeqOptAbortOnFail] = abortOnFail;
            for (int k = 1; k <= 2; ++k) {
                run.g.Step(k, "60", "120", "5", "");
                run.g.grid.setText(SeqStepRow(k) - 1, SeqVrms, "125");
                run.g.grid.setText(SeqStepRow(k) + 1, SeqVrms, "115");
            }
            // Step 1's power factor is judged as ever: below its low limit, its row fails.
            run.g.grid.setText(SeqStepRow(1) + 1, SeqPf, "0.5");
            link.Source().ClearLog();
            const SeqPassResult r = run.Run();
            const int row = SeqStepRow(1);
            const QString cause = QLatin1String(c.cause);
            EXPECT_EQ(run.g.grid.backColor(row, SeqPf), SeqFailRed());
            EXPECT_EQ(run.g.grid.text(row + 1, SeqStatus), "FAIL");
            if (cause.isEmpty()) {
                EXPECT_EQ(run.g.grid.text(row, SeqVrms), "120.000");
                EXPECT_EQ(run.g.grid.text(row, SeqStatus), "");
                EXPECT_EQ(run.g.grid.text(row - 1, SeqStatus), "pass");
                EXPECT_EQ(r.status, abortOnFail ? "Test sequence aborted on FAIL at step 1" : "Ready");
                continue;
            }
            EXPECT_EQ(run.g.grid.text(row, SeqVrms), "");
            EXPECT_EQ(run.g.grid.backColor(row, SeqVrms), SeqWhite());
            EXPECT_EQ(run.g.grid.text(row, SeqStatus), "Not measured");
            EXPECT_EQ(run.g.grid.text(row - 1, SeqStatus), "Not measured");
            EXPECT_EQ(run.g.grid.backColor(row - 1, SeqStatus), SeqWhite());
            EXPECT_TRUE(run.statuses.contains(QStringLiteral("Not measured: step 1, %1.").arg(cause)))
                << run.statuses.join(" | ").toStdString();
            EXPECT_FALSE(r.settingError.size());
            if (abortOnFail) {
                // The failed power factor stops the pass first; without it, the step not measured does.
                EXPECT_EQ(r.status, QStringLiteral("Test sequence aborted on FAIL at step 1. Not measured: step 1, %1.").arg(cause));
            } else {
                EXPECT_EQ(run.g.grid.text(SeqStepRow(2), SeqStatus), "Not measured");
                EXPECT_EQ(r.status, QStringLiteral("Ready. Not measured: step 1, %1 (and 1 more).").arg(cause));
            }
        }
    }
    // With nothing failed beside it, the step not measured stops the pass, naming the reply once.
    link.Source().SetValue("measVoltSeq", "9.91E37");
    PassRig run;
    run.options[SeqOptAbortOnFail] = true;
    run.g.Step(1, "60", "120", "5", "");
    run.g.Step(2, "60", "120", "5", "");
    run.g.grid.setText(SeqStepRow(1) - 1, SeqVrms, "125");
    const SeqPassResult r = run.Run();
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.status, "Test sequence aborted at step 1: not measured (the reply \"9.91E37\" to \"MEAS:VOLT:AC?\")");
    EXPECT_EQ(run.g.grid.text(SeqStepRow(1) - 1, SeqStatus), "Not measured");
    EXPECT_EQ(run.g.grid.text(SeqStepRow(1) + 1, SeqStatus), "pass");
    EXPECT_EQ(run.g.grid.text(SeqStepRow(2), SeqStatus), "");
    EXPECT_EQ(run.g.grid.text(SeqStepRow(2), SeqIrms), "");
    EXPECT_EQ(run.statuses.last(), r.status);
}

// A reading or a check the source leaves unanswered is no setting error: the pass ends naming the lost
// source and the way back, "Test sequence aborted." after it, in the status and an exclamation box that
// comes once the output is opened as asked; nothing more is asked of the source, and the run does not loop.
TEST_F(SeqOnSource, ALostSourceEndsThePassNamingItAndTheWayBack)
{
    const struct {
        const char* name;
        const char* silentAt;
        int count;
        const char* cause;   // how the loss is named (the program's check by the command it followed)
    } cases[] = {
        {"a reading", "FETC:CURR:AC?", 1, "no reply from the source to \"FETC:CURR:AC?\""},
        // the first empties the queue before the pass
        {"the step's check", "*esr?", 2, "the source did not answer the program's check after \"FREQ 60.00;:VOLT:AC 120.00;:CURR 5.00\""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ResetExchange();
        link.Source().SetFaults({});
        link.Source().ClearLog();
        FakeFaults f;
        f.silentAt = QLatin1String(k.silentAt);
        f.silentAtCount = k.count;
        link.Source().SetFaults(f);
        PassRig run;
        run.g.Step(1, "60", "120", "5", "");
        run.g.Step(2, "60", "120", "5", "");
        run.options[SeqOptOutputOff] = true;
        const SeqPassResult r = run.Run();
        const QString lost = QStringLiteral("Source lost: %1. ").arg(QLatin1String(k.cause)) + QLatin1String(kWayBackText)
                           + QStringLiteral(" Test sequence aborted.");
        EXPECT_EQ(r.status, lost);
        EXPECT_TRUE(r.lost);
        EXPECT_TRUE(r.settingError.isEmpty());
        EXPECT_EQ(run.boxes, QStringList{lost});
        EXPECT_EQ(run.styles, QList<int>{vbExclamation});
        const QStringList lines = SettledSourceCommands(link.Source(), false);
        const qsizetype at = lines.lastIndexOf(QLatin1String(k.silentAt));
        ASSERT_GE(at, 0) << lines.join(" | ").toStdString();
        QStringList after = lines.mid(at + 1);
        after.removeIf([](const QString& line) { return IsLinkMarker(line); });
        EXPECT_EQ(after, QStringList{"OUTP OFF"}) << lines.join(" | ").toStdString();
    }
}

TEST_F(SeqOnSource, SettingErrorEndsThePass)
{
    link.Source().SetValue("currRejectAbove", "8");
    rig.g.Step(1, "60", "120", "5", "");
    rig.g.Step(2, "60", "120", "10", "");
    rig.g.Step(3, "60", "120", "5", "");
    const SeqPassResult r = rig.Run();
    EXPECT_EQ(r.status, "Test sequence aborted at step 2. Setting error occurred.");
    ASSERT_EQ(rig.boxes.size(), 1);
    EXPECT_TRUE(rig.boxes[0].contains("Data out of range")) << rig.boxes[0].toStdString();
    EXPECT_EQ(rig.styles[0], vbInformation);
    // The refused step's cell says how it ended; the step before it was checked.
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(2), SeqStatus), "Aborted");
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(1), SeqStatus), "");
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(2), SeqVrms), "");
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(3), SeqVrms), "");
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(3), SeqStatus), "");
}

// A step the source refused keeps nothing of an earlier pass (loop mode): no reading, no verdict, no red.
// Its box with the source's text comes once the output is opened as the operator asked.
TEST_F(SeqOnSource, ARefusedStepKeepsNoEarlierReadingAndItsBoxFollowsTheOpenedOutput)
{
    link.Source().SetValue("currRejectAbove", "8");
    rig.g.Step(1, "60", "120", "5", "");
    rig.g.Step(2, "60", "120", "10", "");
    rig.options[SeqOptOutputOff] = true;
    const int row = SeqStepRow(2);
    // What a pass before this one left at step 2.
    rig.g.grid.setText(row, SeqVrms, "119.000");
    rig.g.grid.setText(row, SeqPf, "0.100");
    rig.g.grid.setBackColor(row, SeqPf, SeqFailRed());
    rig.g.grid.setText(row - 1, SeqStatus, "pass");
    rig.g.grid.setText(row + 1, SeqStatus, "FAIL");
    bool openedBeforeTheBox = false;
    rig.s.msgBox = [&](const QString& prompt, int style) {
        rig.boxes << prompt;
        rig.styles << style;
        openedBeforeTheBox = Commands().endsWith("OUTP OFF");
        return int(vbOK);
    };
    const SeqPassResult r = rig.Run();
    EXPECT_EQ(r.status, SeqSettingErrorText(2));
    ASSERT_EQ(rig.boxes.size(), 1);
    EXPECT_TRUE(rig.boxes[0].contains("Data out of range")) << rig.boxes[0].toStdString();
    EXPECT_TRUE(openedBeforeTheBox) << Commands().join(" | ").toStdString();
    for (int col = kSeqFirstReading; col <= kSeqCols; ++col) {
        EXPECT_EQ(rig.g.grid.text(row, col), "") << col;
        EXPECT_EQ(rig.g.grid.backColor(row, col), SeqWhite()) << col;
    }
    EXPECT_EQ(rig.g.grid.text(row - 1, SeqStatus), "");
    EXPECT_EQ(rig.g.grid.text(row + 1, SeqStatus), "");
    EXPECT_EQ(rig.g.grid.text(row, SeqStatus), "Aborted");
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(1), SeqVrms), "120.000");   // the step measured keeps its reading
}

TEST_F(SeqOnSource, EndAtAnEmptyVoltage)
{
    rig.g.Step(1, "60", "", "5", "");
    rig.options[SeqOptOutputOff] = true;
    rig.Run();
    EXPECT_EQ(rig.g.grid.text(SeqStepRow(1), SeqStatus), "End");
    EXPECT_TRUE(rig.g.grid.selectedRanges().isEmpty());
    EXPECT_EQ(Commands(), (QStringList{":INST:COUP ALL;NSEL 1", "inst:coup all", "outp on", "OUTP OFF"}));
}

// The main window's completion poll, seen on the wire.
class PollingHost : public Host {
public:
    bool CompletionWait() override
    {
        ++waits;
        return QueryCommand(0, QStringLiteral("*OPC?"), 2) == QLatin1String("1");
    }
    int waits = 0;
};

TEST_F(SeqOnSource, AutomaticRangeChange)
{
    PollingHost host;
    InstallHost(&host);
    rig.options[SeqOptAutoRange] = true;
    rig.g.Step(1, "60", "120", "5", "");
    rig.g.Step(2, "60", "230", "5", "");
    gVoltRange = RangeOptional;
    rig.Run();
    InstallHost(nullptr);
    EXPECT_EQ(host.waits, 2);
    EXPECT_EQ(gVoltRange, RangeHigh);
    const QStringList cmds = Commands();
    // The output is on (the pass switched it on): opened around each range change.
    EXPECT_EQ(cmds.mid(3, 6), (QStringList{"outp?", "OUTP OFF", "VOLT:RANG 150.0", "*OPC?", "OUTP ON",
                                           "FREQ 60.00;:VOLT:AC 120.00;:CURR 5.00"}))
        << cmds.join(" | ").toStdString();
    EXPECT_TRUE(cmds.contains("VOLT:RANG 300.0"));
    EXPECT_EQ(link.Source().Value("rang"), "300.0");
}

// A three-unit system on the GPIB bus.
class SeqOnThreeUnits : public SeqPass {
protected:
    void SetUp() override
    {
        SeqPass::SetUp();
        link.UseNiGpib(5);
        for (int i = 0; i < 2; ++i) {
            units.push_back(std::make_unique<FakeSource>());
            link.AttachUnit(6 + i, units.back().get());
        }
        gModelIndex = 17;
        link.Source().ClearLog();
    }
    FakeSource& Unit(int u) { return u == 0 ? link.Source() : *units[size_t(u - 1)]; }
    FakeLink link;
    std::vector<std::unique_ptr<FakeSource>> units;
};

TEST_F(SeqOnThreeUnits, PhaseCQueriesGoToUnit2)
{
    rig.g.Step(1, "50", "230", "4", "");
    rig.options[SeqOptOutputOff] = true;
    rig.Run(2, ModeAc);
    EXPECT_EQ(SourceCommands(Unit(0)), (QStringList{"inst:coup all", "outp on", "FREQ 50.00;:VOLT:AC 230.00;:CURR 4.00", "OUTP OFF"}));
    EXPECT_EQ(SourceCommands(Unit(1)), (QStringList{"OUTP ON", "VOLT:AC 230.00;:CURR 4.00", "OUTP OFF"}));
    EXPECT_EQ(SourceCommands(Unit(2)), (QStringList{":INST:COUP NONE;:INST:NSEL 3", "OUTP ON", "VOLT:AC 230.00;:CURR 4.00",
                                                    "MEAS:VOLT:AC?", "FETC:CURR:AC?", "FETC:CURR:AMPL:MAX?",
                                                    "MEAS:CURR:AMPL:RESET", "FETC:POW:AC?", "FETC:POW:AC:PFAC?", "OUTP OFF"}));
}

} // namespace

namespace {

// A step a further unit refused: its queue is read too, the pass ends at that step with the unit's
// error named by its phase.
TEST_F(SeqOnThreeUnits, AFurtherUnitsRefusalEndsThePassNamingItsPhase)
{
    rig.g.Step(1, "50", "230", "4", "");
    rig.g.Step(2, "50", "230", "4", "");
    rig.options[SeqOptOutputOff] = true;
    FakeFaults f;
    f.refuseAt = "VOLT:AC 230.00";
    f.errorCode = -221;
    f.errorText = "Settings conflict";
    Unit(2).SetFaults(f);
    const SeqPassResult r = rig.Run(0, ModeAc);
    EXPECT_EQ(r.status, SeqSettingErrorText(1));
    EXPECT_EQ(rig.boxes, QStringList{"Phase C: -221,\"Settings conflict\"\r\n"});
    for (int u = 0; u <= 2; ++u) {
        EXPECT_EQ(SourceCommands(Unit(u)).last(), "OUTP OFF") << u;
        EXPECT_TRUE(SourceCommands(Unit(u)).filter("MEAS:").isEmpty()) << u;
    }
}

TEST_F(SeqOnThreeUnits, RangeChangeReachesEveryUnit)
{
    rig.g.Step(1, "50", "230", "4", "");
    rig.options[SeqOptAutoRange] = true;
    gVoltRange = RangeLow;
    rig.Run(0, ModeAc);
    EXPECT_EQ(gVoltRange, RangeHigh);
    const QStringList u0 = SourceCommands(Unit(0));
    EXPECT_EQ(u0.mid(u0.indexOf("outp?"), 4), (QStringList{"outp?", "OUTP OFF", "VOLT:RANG 300.0", "OUTP ON"}));
    for (int u = 1; u <= 2; ++u) {
        const QStringList cmds = SourceCommands(Unit(u));
        ASSERT_TRUE(cmds.contains("VOLT:RANG 300.0")) << u;
        EXPECT_LT(cmds.indexOf("VOLT:RANG 300.0"), cmds.indexOf("VOLT:AC 230.00;:CURR 4.00")) << u;
    }
}

} // namespace
