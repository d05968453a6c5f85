// What a test-table window does when the source stops answering, when the operator stops a run or closes
// the window mid-way, and with a step file whose cells would reach a command as they stand: every run
// ends in what happened (the status, the record), a measurement that lost a reading says so and keeps no
// number, a close never pulls the window from under a running operation, and Abort ends the set-up.
#include "avionics/tables/tables_measpanel.h"
#include "io/programreset.h"
#include "common/timescale.h"
#include "avionics/tables/tables_report.h"
#include "avionics/tables/steptiming.h"
#include "fakesource/handlers.h"
#include "io/busmonitor.h"
#include "platform/events/clock.h"
#include "io/interfaceobjects.h"
#include "link/waveformtransfer.h"
#include "io/lantransport.h"
#include "io/waits.h"
#include "common/lostrunreport.h"
#include "common/readablereport.h"
#include "tablesrig.h"
#include "tableswindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

namespace {

const QStringList kWaveTitles{"Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B", "Volt_C",
                              "VSlew_C", "Wave_C", "Dwell", "Loop", "Link", "Description"};

// The commands a run may send once it has stopped: the abort, the steady state, the fixed modes, the
// trigger output's end.
bool RestoreLine(const QString& line)
{
    static const char* const kRestore[] = {"abort", "volt:mode fix", "func sin", "freq:mode fix", "inst:coup none;:inst:nsel 1;:volt:mode fix",
                                           "inst:nsel 2;:volt:mode fix", "inst:nsel 3;:volt:mode fix", "inst:coup all",
                                           "func:mode fix", "OUTP:TTLT:MODE FSTR", "volt:dc"};
    for (const char* r : kRestore)
        if (line.startsWith(QLatin1String(r), Qt::CaseInsensitive)) return true;
    return false;
}

class TablesFaults : public TablesWindowRig {
protected:
    void SetUp() override
    {
        TablesWindowRig::SetUp();
        gPhaseMode = PhaseSingle;
        gOutputOn = 1;
        ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("Reports")));
        gReportFolder = program.file(QStringLiteral("Reports"));
    }
    // A LAN link with the new command syntax and list timing.
    void ConnectLan()
    {
        ASSERT_TRUE(link.UseLan());
        gFirmwareRevNum = 4.4f;
        link.Source().SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    }
    // The lines received after the last one that contains `marker` (all when none).
    QStringList LinesAfterLast(const QString& marker)
    {
        const QStringList lines = Lines(0);
        const qsizetype at = lines.lastIndexOf(marker);
        return at < 0 ? lines : lines.mid(at + 1);
    }
};

class TablesRunEnds : public TablesFaults, public ::testing::WithParamInterface<const TableProfile*> {
protected:
    void SetUp() override
    {
        TablesFaults::SetUp();
        profile = GetParam();
    }
};

} // namespace

// A silent source, a closed connection and the operator's Abort each end the run in their own words: only
// the Abort is "User Abort"; nothing but the abort and the restore follows a lost source. The report of the
// run whose connection closed at a status poll gives the lost source as its result and the run's end (not
// the moment its box was answered) on its aborted line.
TEST_P(TablesRunEnds, TheStatusAndTheRecordNameWhatHappened)
{
    enum class End { Silent, Closed, UserAbort };
    for (End end : {End::Silent, End::Closed, End::UserAbort}) {
        SCOPED_TRACE(int(end));
        FakeLink lan;
        ASSERT_TRUE(lan.UseLan());
        gFirmwareRevNum = 4.4f;
        FakeSource& source = lan.Source();
        source.SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
        auto w = Open();
        LoadExample(*w);
        // The operator's Abort, or the status poll falling silent, once the list runs.
        QTimer abort;
        if (end == End::Silent) {
            QObject::connect(&abort, &QTimer::timeout, [&] {
                if (!WithoutErrorQueueReads(source.Lines(), true).contains(QStringLiteral(":init"))) return;
                abort.stop();
                source.SetValue(QStringLiteral("trigStatSilent"), QStringLiteral("1"));
            });
            abort.start(1);
        }
        if (end == End::Closed) {
            // The connection closes at the status poll once the list runs.
            QObject::connect(&abort, &QTimer::timeout, [&] {
                if (!WithoutErrorQueueReads(source.Lines(), true).contains(QStringLiteral(":init"))) return;
                abort.stop();
                FakeFaults f;
                f.closeAt = QStringLiteral("trig:stat?");
                source.SetFaults(f);
            });
            abort.start(1);
        }
        const auto held = end == End::Closed ? HoldTheLostSourceBox() : std::make_shared<int>(0);
        const QString reports = end == End::Closed ? WordReportsWith(QFileInfo(TableReportTemplate(*profile, w->Engine().SelectedPowerGroup(),
                                                                                                   ProgramFolder())).fileName())
                                                   : QString();
        if (end == End::UserAbort) {
            QObject::connect(&abort, &QTimer::timeout, [&] {
                if (!WithoutErrorQueueReads(source.Lines(), true).contains(QStringLiteral(":init"))) return;
                abort.stop();
                w->cmdAbort->click();
            });
            abort.start(1);
        }
        source.ClearLog();
        ClearMsgBoxLog();
        w->cmdStart->click();
        const QString status = w->lblStatus->text();
        const TestReportData& record = w->ReportRecord();
        EXPECT_FALSE(record.EndTime.isEmpty());
        EXPECT_TRUE(w->cmdStart->isEnabled());
        if (end == End::UserAbort) {
            EXPECT_EQ(status, QLatin1String(kStatusUserAborted));
            EXPECT_EQ(record.TestResult, QLatin1String(kResultUserAbort));
            EXPECT_EQ(w->Run().LastEnd(), TableRun::RunEnd::UserAbort);
            w.reset();
            ResetInterfaceObjects();
            continue;
        }
        EXPECT_EQ(w->Run().LastEnd(), TableRun::RunEnd::SourceLost);
        EXPECT_NE(status, QLatin1String(kStatusUserAborted));
        EXPECT_TRUE(status.contains(QLatin1String("no reply")) || status.contains(QLatin1String("did not reply"))
                    || status.contains(QLatin1String("connection")))
            << qPrintable(status);
        // The status names the way back to the source, the record's result the loss alone.
        EXPECT_TRUE(status.startsWith(QLatin1String("Source lost: ")) && status.endsWith(QLatin1String(kWayBackText))) << qPrintable(status);
        EXPECT_EQ(QStringLiteral("NONE, ") + status, record.TestResult + QStringLiteral(". ") + QLatin1String(kWayBackText));
        EXPECT_EQ(Prompts().size(), 1) << qPrintable(Prompts().join(QLatin1Char('|')));
        if (end == End::Silent) {
            EXPECT_EQ(Prompts().value(0), QLatin1String(kMsgSourceNotResponding));
            // after the run's "abort": the restore and nothing else, no further question (the run's last line
            // may still be on its way through the socket)
            source.WaitForLastLine(QStringLiteral("OUTP:TTLT:MODE FSTR"));
            const QStringList lines = WithoutErrorQueueReads(source.Lines(), true);
            const qsizetype at = lines.indexOf(QStringLiteral("abort"), lines.indexOf(QStringLiteral(":init")));
            ASSERT_GE(at, 0);
            for (const QString& l : lines.mid(at)) EXPECT_TRUE(RestoreLine(l)) << qPrintable(l);
            EXPECT_FALSE(lines.mid(at).join(QLatin1Char('|')).contains(QLatin1Char('?')));
        }
        if (end == End::Closed) {
            EXPECT_EQ(*held, 1);
            w->cmdPrint->click();
            const QStringList written = QDir(reports).entryList({QStringLiteral("*-*.docx")});
            ASSERT_EQ(written.size(), 1) << qPrintable(w->lblStatus->text());
            const QString query = QStringLiteral("trig:stat?");
            ExpectReportOfALostRun({QLatin1String(profile->key), PartText(ReportBody(QDir(reports).filePath(written.first()))), query,
                                    QStringLiteral("Time test aborted:"), [](const QDateTime& t) { return SystemDateTime(t); }},
                                   WhenSourceTook(source, query, 0));
        }
        w.reset();
        ResetInterfaceObjects();
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, TablesRunEnds, ::testing::ValuesIn(AllTableProfiles().begin(), AllTableProfiles().end()),
                         ProfileName);

// A trigger system that never gets idle (an error on every pass, still running), before the list goes out
// or at the run's end: the wait ends at its bound and the run ends as a failure that names the time-out,
// with one box; no list goes out after it and no completion is said.
TEST_F(TablesFaults, ATriggerSystemNeverIdleEndsTheRunNamingTheTimeOut)
{
    for (bool atEnd : {false, true}) {
        SCOPED_TRACE(atEnd ? "at the end" : "before the list");
        FakeLink lan;
        ASSERT_TRUE(lan.UseLan());
        gFirmwareRevNum = 4.4f;
        FakeSource& source = lan.Source();
        source.SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
        // Stuck from the start, or from the abort that follows the list's run.
        source.Register(QStringLiteral("TRIGger:STATe?"), [atEnd](FakeSource& src, const ScpiCommand&) {
            const QStringList lines = WithoutErrorQueueReads(src.Lines(), true);
            const qsizetype init = lines.lastIndexOf(QStringLiteral(":init"));
            if (!atEnd || (init >= 0 && lines.indexOf(QStringLiteral("abort"), init) >= 0)) {
                src.PushError(-221, QStringLiteral("Settings conflict"));
                src.Reply(QStringLiteral("RUNNING"));
                return;
            }
            ReplyListRunState(src);
        });
        auto w = Open();
        LoadExample(*w);
        // The 30 s of the wait in 1.5 real s; a faster clock leaves each reply's 2 s time-out fewer real
        // milliseconds than a busy machine may take to answer.
        Clock::SetSpeed(20);
        source.ClearLog();
        ClearMsgBoxLog();
        w->cmdStart->click();
        const QString text = QStringLiteral("Test aborted: Time-out waiting for the trigger state IDLE.");
        EXPECT_EQ(w->lblStatus->text(), text);
        EXPECT_EQ(w->ReportRecord().TestResult, text);
        EXPECT_EQ(w->Run().LastEnd(), TableRun::RunEnd::SourceLost);
        EXPECT_EQ(Prompts(), QStringList{text});
        EXPECT_EQ(WithoutErrorQueueReads(source.Lines(), true).contains(QStringLiteral(":init")), atEnd);
        w.reset();
        ResetInterfaceObjects();
        Clock::SetSpeed(20);
    }
}

// Abort pressed while the run is being set up (replies 0.8 s late): no mode, trigger or list command and no
// ":init" after the press; the abort sequence goes out next.
TEST_F(TablesFaults, AbortDuringTheSetUpSendsOnlyTheAbortSequence)
{
    // The abort's time after the press is judged against the reply in flight with 400 ms to spare: at 4
    // times the speed that is 100 real ms, for a busy machine's scheduling of the reply and the program.
    Clock::SetSpeed(4);
    ConnectLan();
    FakeFaults late;
    late.replyDelayMs = 800;
    link.Source().SetFaults(late);
    auto w = Open();
    LoadExample(*w);
    // The press after each of these lines has arrived.
    const QStringList moments{"*esr?", "abort", "trig:stat?", "freq:mode list;:freq:slew:mode list;:phase:mode list",
                              "trig:coun all", "list:count 1;:list:repeat 0,2", "list:dwell 0.5000,1.0000"};
    // What the program writes after the press, as it writes it.
    gLogCommands = true;
    bool pressed = false;
    QStringList after;
    qint64 pressedAt = -1, abortAt = -1;
    QObject::connect(&BusMonitor::Instance(), &BusMonitor::LineAdded, w.get(), [&](int, const QString& line) {
        if (!pressed) return;
        const QString l = line.trimmed();
        if (IsErrorQueueRead(l) || l.isEmpty()) return;
        after << l;
        if (abortAt < 0 && l == QLatin1String("abort")) abortAt = Clock::NowMs();
    });
    for (const QString& moment : moments) {
        SCOPED_TRACE(qPrintable(moment));
        link.Source().ClearLog();
        pressed = false;
        after.clear();
        pressedAt = abortAt = -1;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (const FakeLogEntry& e : link.Source().Log())
                if (e.text().trimmed().compare(moment, Qt::CaseInsensitive) == 0) {
                    watch.stop();
                    pressed = true;
                    pressedAt = Clock::NowMs();
                    w->cmdAbort->click();
                    return;
                }
        });
        watch.start(1);
        w->cmdStart->click();
        watch.stop();
        ASSERT_GE(pressedAt, 0);
        for (const QString& l : after) {
            EXPECT_FALSE(l.startsWith(QLatin1String("list:"), Qt::CaseInsensitive)) << qPrintable(l);
            EXPECT_FALSE(l.contains(QLatin1String(":init"), Qt::CaseInsensitive)) << qPrintable(l);
            EXPECT_FALSE(l.startsWith(QLatin1String("trig:tran")) || l.startsWith(QLatin1String("trig:coun"))
                         || l.contains(QLatin1String("mode list")) || l.startsWith(QLatin1String("outp:ttlt")))
                << qPrintable(l);
        }
        // the abort goes out once the reply in flight has come
        ASSERT_GE(abortAt, 0) << qPrintable(after.join(QLatin1Char('|')));
        EXPECT_LT(abortAt - pressedAt, ScaledMs(1200)) << qPrintable(after.join(QLatin1Char('|')));
        EXPECT_EQ(after.value(0), QStringLiteral("abort")) << qPrintable(after.join(QLatin1Char('|')));
        EXPECT_EQ(w->lblStatus->text(), QLatin1String(kStatusUserAborted));
        EXPECT_TRUE(after.contains(QStringLiteral("OUTP:TTLT:MODE FSTR")));
    }
}

// The status poll asks "trig:stat?" no faster than once in 50 ms, also with no command delay.
TEST_F(TablesFaults, TheStatusPollPausesBetweenItsQueries)
{
    ConnectLan();
    gCmdDelay = 0;
    auto w = Open();
    LoadExample(*w, QStringLiteral("2"));
    link.Source().ClearLog();
    w->cmdStart->click();
    EXPECT_EQ(w->lblStatus->text(), QLatin1String(kStatusTestCompleted));
    // the polls after ":init", to the end of the list
    const QList<FakeLogEntry> log = link.Source().Log();
    QList<qint64> polls;
    bool started = false;
    for (const FakeLogEntry& e : log) {
        if (e.text().trimmed() == QLatin1String(":init")) started = true;
        else if (started && e.text().trimmed() == QLatin1String("trig:stat?")) polls << e.timeMs;
        else if (started && e.text().trimmed() == QLatin1String("abort")) break;
    }
    ASSERT_GE(polls.size(), 10);
    const double span = double(polls.last() - polls.first());
    EXPECT_GE(span, 2500);   // the list of 2 s and 1 s
    EXPECT_LE(double(polls.size() - 1), span / kStatusPollMs + 2) << polls.size() << " polls in " << span << " ms";
}

// Cancel at the relay question leaves the caption at the table's total.
TEST_F(TablesFaults, CancelAtTheRelayQuestionKeepsTheTablesTotal)
{
    auto w = Open();
    LoadExample(*w);   // 0.5 s + 3 x 1 s: 4 s
    gOutputOn = 0;
    answers = {vbCancel};
    w->cmdStart->click();
    EXPECT_EQ(w->lblProgressTest->text(), ProgressText(QStringLiteral("Complete test: "), 0, 4));
}

// A Start refused at its checks (Cancel at the relay question, No at the voltage check, no step data) sends
// nothing of a run: the record keeps the last run's end, its end time and its label as an abort.
TEST_F(TablesFaults, AStartRefusedAtItsChecksKeepsTheLastRunsEnd)
{
    ConnectLan();
    auto w = Open();
    LoadExample(*w);
    QTimer abort;
    QObject::connect(&abort, &QTimer::timeout, [&] {
        if (!WithoutErrorQueueReads(link.Source().Lines(), true).contains(QStringLiteral(":init"))) return;
        abort.stop();
        w->cmdAbort->click();
    });
    abort.start(1);
    w->cmdStart->click();
    ASSERT_EQ(w->Run().LastEnd(), TableRun::RunEnd::UserAbort);
    const TestReportData aborted = w->ReportRecord();
    ASSERT_FALSE(aborted.EndTime.isEmpty());
    ASSERT_TRUE(w->TakeReportSnapshot().endCutShort);
    // The refusals come in a later second of the wall clock, so a stamp would show in the end time.
    const qint64 abortedSecond = QDateTime::currentSecsSinceEpoch();
    while (QDateTime::currentSecsSinceEpoch() == abortedSecond) QThread::msleep(20);
    const float vacLowMax = gVacLowMax;

    enum class Refusal { RelayCancelled, VoltageDeclined, NoStepData };
    for (Refusal refusal : {Refusal::RelayCancelled, Refusal::VoltageDeclined, Refusal::NoStepData}) {
        SCOPED_TRACE(int(refusal));
        gOutputOn = refusal == Refusal::RelayCancelled ? 0 : 1;
        gVacLowMax = refusal == Refusal::VoltageDeclined ? 114.9f : vacLowMax;
        if (refusal == Refusal::NoStepData) LoadSteps(*w, {"Freq"}, {{"400"}});
        answers = {refusal == Refusal::RelayCancelled ? vbCancel : vbNo};
        ClearMsgBoxLog();
        w->cmdStart->click();
        ASSERT_EQ(w->Run().LastEnd(), TableRun::RunEnd::Refused);
        ASSERT_EQ(Prompts().size(), 1);
        const TestReportData& record = w->ReportRecord();
        EXPECT_EQ(record.EndTime.toStdString(), aborted.EndTime.toStdString());
        EXPECT_EQ(record.TestResult.toStdString(), aborted.TestResult.toStdString());
        EXPECT_TRUE(w->TakeReportSnapshot().endCutShort);
    }
}

// A step file whose Wave cell would carry a command of its own is refused at Start before anything is
// sent, named by its row and column (every profile: one engine); a sound name goes out.
TEST_P(TablesRunEnds, AStepFileWhoseWaveCellInjectsACommandIsRefusedBeforeAnythingIsSent)
{
    Connect();
    auto w = Open();
    const QString path = program.file(QStringLiteral("injected.ini"));
    const QStringList titles = kWaveTitles.mid(0, kWaveTitles.size() - 1);   // no description column
    auto writeSteps = [&](const QString& wave) {
        WriteLines(path, TableFileLines(titles, {{"400", "MAX", "115", "MAX", "", "", "", "", "", "", "", "0.01", "1", ""},
                                                 {"400", "MAX", "115", "MAX", wave, "", "", "", "", "", "", "0.01", "1", ""}},
                                        false, QStringLiteral("Steps")));
    };
    writeSteps(QStringLiteral("SIN;:VOLT:AC 300"));
    ASSERT_TRUE(w->Engine().LoadTestSequenceFile(path));
    gOutputOn = 0;   // the relay question would send "outp 1"
    link.Source().ClearLog();
    ClearMsgBoxLog();
    w->cmdStart->click();
    EXPECT_TRUE(link.Source().Lines().isEmpty()) << qPrintable(link.Source().Lines().join(QLatin1Char('|')));
    ASSERT_EQ(Prompts().size(), 1);
    EXPECT_TRUE(Prompts()[0].startsWith(QLatin1String("WARNING: Row 2, cell Wave_A holds \"SIN;:VOLT:AC 300\"")))
        << qPrintable(Prompts()[0]);
    EXPECT_EQ(w->Run().LastEnd(), TableRun::RunEnd::Refused);
    EXPECT_TRUE(w->cmdStart->isEnabled());
    // A catalogue name goes into the list as it stands.
    writeSteps(QStringLiteral("CLIP10"));
    ASSERT_TRUE(w->Engine().LoadTestSequenceFile(path));
    gOutputOn = 1;
    ClearMsgBoxLog();
    w->cmdStart->click();
    EXPECT_TRUE(Lines(0).contains(QStringLiteral("list:func sin,CLIP10"))) << qPrintable(Lines(0).join(QLatin1Char('|')));
    EXPECT_FALSE(Lines(0).join(QLatin1Char('|')).contains(QLatin1String("VOLT:AC 300")));
}

// Every text a chunk's commands take from a step file is a number, "max", a trigger flag or a checked
// waveform name, whatever the cells hold.
TEST(TablesStepCommands, EveryValueFromAFileIsANumberOrACheckedName)
{
    ResetProgramState();
    gOutputMode = ModeAc;
    const QStringList hostile{"1;:VOLT:AC 300", "400\n*RST", "max;:outp 0", "1e3,:x", "\"q\"", "-5 ;*cls", "", "Max",
                              "12.5", "sine"};
    GridTable t;
    t.titles = QStringList{QString()} + kWaveTitles + QStringList{"PhsB", "PhsC", "Trig"};
    t.rows.clear();
    for (int r = 0; r < hostile.size(); ++r) {
        QStringList row;
        for (int c = 1; c < t.titles.size(); ++c) row << hostile[(r + c) % hostile.size()];
        row[13] = QString();   // no links: every row its own point
        t.rows << row;
    }
    // The run refuses such a table; with every Wave cell that is no name replaced by a sound one, it still
    // refuses it for its number cells. What its lists would carry is checked below even so.
    ASSERT_TRUE(FindStepCellProblem(t, 1, t.Rows(), 3).has_value());
    for (QStringList& row : t.rows)
        for (int c : {4, 7, 10})
            if (!IsCatalogName(row[c].trimmed()) && !row[c].trimmed().isEmpty()
                && row[c].trimmed().compare(QLatin1String("sine"), Qt::CaseInsensitive) != 0)
                row[c] = QStringLiteral("CLIP10");
    const std::optional<StepCellProblem> left = FindStepCellProblem(t, 1, t.Rows(), 3);
    ASSERT_TRUE(left.has_value());
    EXPECT_NE(left->takes, StepCellTakes::WaveformName);
    RunTimeline timeline;
    bool phases = false;
    const std::vector<ListPoint> points = ReadListPoints(t, 1, t.Rows(), 3, 18, timeline, phases);
    ASSERT_TRUE(phases);
    const QRegularExpression value(QStringLiteral("^(-?[0-9]+(\\.[0-9]+)?|max|[A-Za-z0-9_]{1,12})$"));
    const QRegularExpression head(QStringLiteral("^(list:[a-z:]+|inst:nsel) "));
    for (bool trigBot : {true, false}) {
        ChunkOptions o;
        o.phases = 3;
        o.hasPhaseColumns = true;
        o.trigBot = trigBot;
        for (const QString& command : ChunkCommands(points, timeline, 0, int32_t(points.size()) - 1, false, o)) {
            for (const QString& part : command.split(QStringLiteral(";:"))) {
                if (part == QLatin1String("inst:coup none")) continue;
                const QRegularExpressionMatch m = head.match(part);
                ASSERT_TRUE(m.hasMatch()) << qPrintable(command);
                for (const QString& v : part.mid(m.capturedLength()).split(QLatin1Char(',')))
                    EXPECT_TRUE(value.match(v).hasMatch()) << qPrintable(v) << " in " << qPrintable(command);
            }
        }
    }
}

// "Update Meas." with a reading left unanswered: that box and every later one shows "n/a", nothing that
// needs them is judged, no data file is written, and one message names the query.
TEST_F(TablesFaults, AnUnansweredReadingFailsThePassAndShowsNoNumber)
{
    ConnectLan();
    gPhaseMode = PhaseThree;
    gOption[OptAdv] = 0;
    auto w = Open();
    TablesMeasPanel& m = w->Measurement();
    const int index = m.cmbTestFrequency->currentIndex();
    QFile::remove(MeasDataFilePath(Ms704Profile(), index));
    FakeFaults f;
    f.silentAt = QStringLiteral("fetc:pow:ac:app?");
    link.Source().SetFaults(f);
    ClearMsgBoxLog();
    link.Source().ClearLog();
    m.cmdUpdateMeas->click();
    const MeasPanel& p = m.Engine().Record().panel;
    EXPECT_EQ(p.powerLev[0], QStringLiteral("n/a"));
    EXPECT_EQ(p.powerLev[2], QStringLiteral("n/a"));
    EXPECT_EQ(p.vaTotal, QStringLiteral("n/a"));
    EXPECT_EQ(m.txtVATotal->text(), QStringLiteral("n/a"));
    EXPECT_EQ(p.pfResult, QStringLiteral("Not measured"));
    EXPECT_NE(p.voltRms[0], QStringLiteral("n/a"));   // read before the source fell silent
    EXPECT_FALSE(QFile::exists(MeasDataFilePath(Ms704Profile(), index)));
    EXPECT_FALSE(m.Engine().MeasDataAcquired(index));
    ASSERT_EQ(Prompts().size(), 1) << qPrintable(Prompts().join(QLatin1Char('|')));
    EXPECT_TRUE(Prompts()[0].contains(QLatin1String("no reply from the source to \"fetc:pow:ac:app?\""))) << qPrintable(Prompts()[0]);
    // no query after the lost one; the coupling comes back (the fake source logs it once it has come
    // through the socket, which under load may be just after the click has returned)
    link.Source().WaitForLastLine(QStringLiteral("inst:coup all"));
    const QStringList after = LinesAfterLast(QStringLiteral("fetc:pow:ac:app?"));
    EXPECT_EQ(after, QStringList{"inst:coup all"});
}

// Print with no data acquired since the last start acquires first; an acquisition that failed still
// prints (AMD24): the document holds what the pass read, marks and names what it did not, and the status
// says where the report went.
TEST_F(TablesFaults, PrintAfterAFailedAcquisitionWritesWhatWasMeasured)
{
    ConnectLan();
    profile = &Amd24Profile();
    gOption[OptAdv] = 0;
    auto w = Open();
    w->Form_Activate();
    const QString code = PowerGroupCode(*profile, w->Engine().PowerGroup());
    const QString reports = WordReportsWith(QStringLiteral("AMD24_") + code + QStringLiteral("_Template.docx"));
    FakeFaults f;
    f.silentAt = QStringLiteral("fetc:pow:ac:app?");
    link.Source().SetFaults(f);
    ClearMsgBoxLog();
    w->cmdPrint_Click();   // the button waits for a run: its handler here
    EXPECT_FALSE(w->Meas().EutDataAcquired());
    ASSERT_EQ(Prompts().size(), 1) << qPrintable(Prompts().join(QLatin1Char('|')));
    EXPECT_TRUE(Prompts()[0].contains(QLatin1String("no reply from the source to \"fetc:pow:ac:app?\""))) << qPrintable(Prompts()[0]);
    const QString report = QDir(reports).filePath(QStringLiteral("AMD24_") + code + QStringLiteral("-000000.docx"));
    const QString text = PartText(ReportBody(report));
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Report written to ") + QDir::toNativeSeparators(report));
    EXPECT_EQ(text.count(QStringLiteral("Not measured at 400 Hz, marked \"\u2013\": no reply from the source to \"fetc:pow:ac:app?\"")), 1)
        << qPrintable(text);
    EXPECT_TRUE(text.contains(w->Measurement().txtVoltRMS[0]->text())) << qPrintable(text);   // read before the silence
}

// The acquisition at all frequencies with the connection closed stops at that frequency, writes nothing
// and says no success (the DO-160 wide group).
TEST_F(TablesFaults, AClosedConnectionStopsTheAcquisitionWithoutSuccess)
{
    ConnectLan();
    gFreq = 400;
    profile = &Do160Profile();
    auto w = Open();
    TablesMeasPanel& m = w->Measurement();
    w->optTestTable[4]->setChecked(true);
    QStringList status;
    QObject::connect(&m, &TablesMeasPanel::statusText, [&](const QString& t) { status << t; });
    FakeFaults f;
    f.closeAt = QStringLiteral("fetc:curr:ac?");
    f.closeAtCount = 2;   // in the second frequency's pass
    link.Source().SetFaults(f);
    ClearMsgBoxLog();
    m.cmdAutoAcquire->click();
    EXPECT_FALSE(status.contains(QStringLiteral("Data acquisition completed."))) << qPrintable(status.join(QLatin1Char('|')));
    EXPECT_NE(w->lblStatus->text(), QStringLiteral("Data acquisition completed."));
    EXPECT_TRUE(w->lblStatus->text().startsWith(QLatin1String("Error in acquiring EUT Data: "))) << qPrintable(w->lblStatus->text());
    EXPECT_FALSE(m.Engine().EutDataAcquired());
    int measured = 0;
    for (int i = 0; i < m.cmbTestFrequency->count(); ++i) measured += m.Engine().MeasDataAcquired(i) ? 1 : 0;
    EXPECT_EQ(measured, 1);
    EXPECT_EQ(Prompts().size(), 1) << qPrintable(Prompts().join(QLatin1Char('|')));
}

// Closing the window during "Acquire data at all frequencies", "Update Meas." or Print's acquisition:
// the measurement stops where it is, nothing crashes, and the window goes once the operation has unwound.
TEST_F(TablesFaults, ClosingDuringAMeasurementStopsItAndTheWindowGoesAfter)
{
    ConnectLan();
    gPhaseMode = PhaseThree;
    enum class Op { Sweep, Update, Print };
    for (Op op : {Op::Sweep, Op::Update, Op::Print}) {
        SCOPED_TRACE(int(op));
        QPointer<frmTestTables> w = Open().release();
        w->setAttribute(Qt::WA_DeleteOnClose);
        TablesMeasPanel* m = &w->Measurement();
        if (op == Op::Sweep) w->optTestTable[3]->setChecked(true);   // TVF: every frequency
        const int index = m->cmbTestFrequency->currentIndex();
        link.Source().ClearLog();
        bool closed = true;
        int closes = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!Lines(0).contains(QStringLiteral("meas:volt:ac?"))) return;
            poll.stop();
            ++closes;
            closed = w->close();
        });
        poll.start(1);
        QStringList shown;
        QObject::connect(w, &frmTestTables::statusShown, [&](const QString& t) { shown << t; });
        if (op == Op::Sweep) m->cmdAutoAcquire->click();
        if (op == Op::Update) m->cmdUpdateMeas->click();
        if (op == Op::Print) {
            w->EnablePrint();   // as once a run has started: Print waits for one
            w->cmdPrint->click();
        }
        poll.stop();
        ASSERT_EQ(closes, 1);
        EXPECT_FALSE(closed);
        ASSERT_FALSE(w.isNull());
        EXPECT_FALSE(shown.contains(QStringLiteral("Data acquisition completed."))) << qPrintable(shown.join(QLatin1Char('|')));
        // the pass stopped where it was: no second voltage reading, no data file, no report
        EXPECT_EQ(Lines(0).count(QStringLiteral("meas:volt:ac?")), 1);
        EXPECT_FALSE(m->Engine().MeasDataAcquired(index));
        EXPECT_FALSE(m->Engine().Busy());
        EXPECT_FALSE(shown.contains(QStringLiteral("Printing Report, please wait...")));
        // unwound: the window goes by itself
        EXPECT_TRUE(WaitUntilGone(w, 2000));
        if (w) delete w.data();
    }
}

// Closing the window while the capture sets up its trigger (as each of its commands is written, before its
// wait): the capture sends no further command, and only the pass's restore follows.
TEST_F(TablesFaults, ACloseDuringTheCapturesTriggerSetUpSelectsNoPhase)
{
    for (const TableProfile* p : {&AbdProfile(), &B787Profile(), &Do160Profile()}) {
        for (const char* at : {"trig:sync:sour phase", "trig:sync:phas 0", "trig:acq:sour sync"}) {
            SCOPED_TRACE(std::string(p->key) + ", closed at " + at);
            ResetInterfaceObjects();
            profile = p;
            ConnectLan();
            QPointer<frmTestTables> w = Open().release();
            w->setAttribute(Qt::WA_DeleteOnClose);
            TablesMeasPanel* m = &w->Measurement();
            link.Source().ClearLog();
            gLogCommands = true;
            bool closed = false;
            // The monitor takes the command as the program writes it.
            QObject::connect(&BusMonitor::Instance(), &BusMonitor::LineAdded, w, [&](int, const QString& line) {
                if (closed || line.trimmed() != QLatin1String(at)) return;
                closed = true;
                w->close();
            });
            m->cmdUpdateMeas->click();
            ASSERT_TRUE(closed);
            QStringList after = LinesAfterLast(QLatin1String(at));
            after.removeIf([](const QString& l) { return l.contains(QLatin1Char('?')); });
            EXPECT_EQ(after.join(QLatin1Char('|')).toStdString(), "inst:coup all") << qPrintable(Lines(0).join(QLatin1Char('|')));
            EXPECT_TRUE(WaitUntilGone(w, 2000));
            if (w) delete w.data();
            gLogCommands = false;
        }
    }
}

// Closing the MIL-STD-704 window at any point of "Acquire data at all frequencies": from the close on, no
// frequency of the sweep goes out, only the return to the frequency the sweep started from.
TEST_F(TablesFaults, AfterACloseTheSweepSetsNoFurtherFrequency)
{
    ConnectLan();
    struct Case {
        const char* name;
        const char* line;   // the close comes once the source has this line ...
        int count;          // ... this many times
    };
    const Case cases[] = {
        {"in the wait before the first pass", "abort;:freq:slew max", 1},
        {"in the first pass", "meas:volt:ac?", 1},
        {"at the end of the first pass", "inst:coup all", 2},
        {"while the second frequency settles", "freq:slew 440;:freq", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<frmTestTables> w = Open().release();
        w->setAttribute(Qt::WA_DeleteOnClose);
        TablesMeasPanel* m = &w->Measurement();
        w->optTestTable[3]->setChecked(true);   // TVF: every frequency
        const QString remembered = m->cmbTestFrequency->currentText();
        // the window's own selection of its frequency ends so: all of it in the log before it is cleared
        ASSERT_TRUE(link.Source().WaitForLastLine(QStringLiteral("abort;:freq:slew max")));
        link.Source().ClearLog();
        qsizetype atClose = -1;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const QStringList lines = Lines(0);
            int seen = 0;
            for (const QString& l : lines) seen += l.startsWith(QLatin1String(c.line)) ? 1 : 0;
            if (seen < c.count) return;
            poll.stop();
            atClose = lines.size();
            w->close();
        });
        poll.start(1);
        m->cmdAutoAcquire->click();
        poll.stop();
        ASSERT_GE(atClose, 0);
        EXPECT_TRUE(WaitUntilGone(w, 3000));
        if (w) delete w.data();
        link.Source().WaitForLastLine(QStringLiteral("OUTP:TTLT:MODE FSTR"));
        const QStringList after = Lines(0).mid(atClose);
        const QStringList frequencies = after.filter(QRegularExpression(QStringLiteral("^freq:slew 440;:freq ")));
        // the one frequency command after the close returns to where the sweep started
        ASSERT_LE(frequencies.size(), 1) << qPrintable(after.join(QLatin1Char('|')));
        if (!frequencies.isEmpty()) {
            EXPECT_TRUE(frequencies[0].startsWith(QStringLiteral("freq:slew 440;:freq ") + remembered.section(QLatin1Char('_'), 0, 0)))
                << qPrintable(frequencies[0]) << " " << qPrintable(remembered);
        }
    }
}

// DO-160: a run whose acquisition failed at a reading, the connection dropped while its box was open; the
// source back, a run that lost it at "trig:stat?"; then the window activated (as the click on Print
// activates it) and Print. The activation names the unanswered error check in the status and asks
// nothing, so the click goes through; the report holds the lost run's end, labelled as an abort, its user
// data, and no reading (the failed acquisition's were of the run before, and Print's own got none).
TEST_F(TablesFaults, PrintAfterALostRunThatFollowedAFailedAcquisitionReportsTheRunsEnd)
{
    ConnectLan();
    gFreq = 400;
    profile = &Do160Profile();
    auto w = Open();
    w->Form_Activate();
    const QString reports =
        WordReportsWith(QFileInfo(TableReportTemplate(*profile, w->Engine().SelectedPowerGroup(), ProgramFolder())).fileName());
    LoadExample(*w);
    w->chkAutoAcquire->setChecked(true);
    w->txtEUT->setText(QStringLiteral("Galley oven GO-7"));
    FakeFaults silent;
    silent.silentAt = QStringLiteral("fetc:pow:ac:app?");
    link.Source().SetFaults(silent);
    bool dropped = false;
    SetMsgBoxResponder([&](const MsgBoxRequest& r) {
        if (!dropped && r.prompt.contains(QLatin1String("Error occurred in module AcquireMeasData."))) {
            dropped = true;
            link.Server().DropConnections();
            for (int i = 0; i < 300 && Winsock1().IsOpen(); ++i) WaitSeconds(0.01f);
        }
        MsgBoxAnswer a;
        a.button = vbOK;
        return a;
    });
    w->cmdStart->click();
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(Winsock1().IsOpen());
    const QString readBefore = w->Measurement().txtVoltRMS[0]->text();   // read before the silence
    ASSERT_FALSE(readBefore.isEmpty());
    // The source back; the next run loses it.
    link.Source().SetFaults({});
    Winsock1().Open();
    FakeFaults closed;
    closed.closeAt = QStringLiteral("trig:stat?");
    link.Source().SetFaults(closed);
    // The box that names the closed connection is answered late: the report's end time is the run's.
    const auto held = HoldTheLostSourceBox();
    w->cmdStart->click();
    EXPECT_EQ(*held, 1);
    const QDateTime lost = WhenSourceTook(link.Source(), QStringLiteral("trig:stat?"), 0);
    const LinkLoss loss = LinkLoss::Closed(QStringLiteral("trig:stat?"));
    ASSERT_EQ(w->lblStatus->text(), LostLinkStatus(loss));
    ASSERT_EQ(w->Run().LastEnd(), TableRun::RunEnd::SourceLost);
    const QString endTime = w->ReportRecord().EndTime;

    ClearMsgBoxLog();
    w->Form_Activate();
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));
    EXPECT_TRUE(w->lblStatus->text().contains(QLatin1String("the connection to the source was closed (the program's check)"))) << qPrintable(w->lblStatus->text());
    ASSERT_TRUE(w->cmdPrint->isEnabled());
    w->cmdPrint->click();
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));
    const QStringList written = QDir(reports).entryList({QStringLiteral("DO160_*-*.docx")});
    ASSERT_EQ(written.size(), 1) << qPrintable(w->lblStatus->text());
    const QString docx = QDir(reports).filePath(written.first());
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Report written to ") + QDir::toNativeSeparators(docx));
    const QByteArray xml = ReportBody(docx);
    EXPECT_EQ(BookmarkText(xml, "Bk107"), LostLinkResult(loss));
    EXPECT_EQ(BookmarkText(xml, "Bk108"), QStringLiteral("Galley oven GO-7"));

    // As a reader sees it: the run's end and when it came, labelled as an abort; nothing measured.
    const RenderedDocument page = RenderReportForTest(docx, QStringLiteral("DO160-lost"));
    ASSERT_TRUE(page.ok()) << page.error.toStdString();
    const QString text = page.text().simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Time test aborted: ") + endTime)) << qPrintable(text);
    ExpectReportOfALostRun({QStringLiteral("DO160-lost"), page.text(), QStringLiteral("trig:stat?"), QStringLiteral("Time test aborted:"),
                            [](const QDateTime& t) { return SystemDateTime(t); }},
                           lost);
    EXPECT_TRUE(text.contains(QLatin1String("Not measured"))) << qPrintable(text);
    EXPECT_FALSE(text.contains(readBefore)) << qPrintable(text);
}
