// The test-table windows of every standard (AllTableProfiles()): the run, "Update Meas.", the acquisition
// at all frequencies, a waveform capture and the waveform download at opening, in the fault sweep; the
// operations of the window in the close sweep too.
//
// The faults and the close box go at the lines RepresentativeLines picks from the healthy run, not at
// every line: the status polls, the three phases of a pass, the passes of each test frequency and the
// plain commands between two queries send the same commands again (or cannot be told apart from the
// query after them), so every line would multiply the runs without reaching another path of the program.
#include "faultsweep.h"
#include "io/programreset.h"

#include "avionics/tables/tablessource.h"

#include "avionics/tables/frmTestTables.h"
#include "avionics/tables/stepcolumns.h"
#include "avionics/tables/tables_capture.h"
#include "avionics/tables/tables_meas.h"
#include "avionics/tables/tables_measpanel.h"
#include "avionics/tables/tables_waveforms.h"
#include "common/testutil.h"
#include "io/busmonitor.h"
#include "core/globals.h"
#include "io/transports.h"
#include "measure/state.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <memory>

namespace {

// ---- What every operation shares ------------------------------------------------------------------------------

// An operation on one profile's window, in a program folder of its own ("Reports" is the report folder).
struct TablesCase {
    const TableProfile* profile = nullptr;
    std::shared_ptr<QTemporaryDir> folder = std::make_shared<QTemporaryDir>();
    SweepWindow window = NewSweepWindow();
    frmTestTables* Window() const { return SweepWindowAs<frmTestTables>(window); }
    QString Path() const { return folder->path(); }
};
using CaseRef = std::shared_ptr<TablesCase>;

// A source at 115 V and 400 Hz inside the model's limits, with the new syntax and (when asked) the
// waveform option.
void PrepareTablesSource(FakeLink& link, const TablesCase& c, bool waveformOption)
{
    SetTablesSource();
    gPhaseMode = PhaseSingle;
    gFreq = 400;
    gOption[OptAdv] = waveformOption ? 1 : 0;
    gFirmwareRevNum = 4.4f;
    gModelIndex = 1;
    gAcqInterval = 10.4f;
    gTraceBufSize = 16;
    gOutputOn = 1;
    gAppTitle = QStringLiteral("KQ GUI");
    // Replies over LAN travel in real time: 150 real ms at the sweep's clock, so a loaded machine's
    // healthy run does not miss one.
    if (gInterfaceType == InterfaceLan) gLanTimeout = 3000;
    QDir().mkpath(c.Path() + QStringLiteral("/Reports"));
    gReportFolder = c.Path() + QStringLiteral("/Reports");
    link.Source().SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
}

// Opens the window as the program's opener does: deleted when it closes.
frmTestTables* OpenWindow(TablesCase& c)
{
    auto* w = new frmTestTables(*c.profile, nullptr, c.Path());
    w->setAttribute(Qt::WA_DeleteOnClose);
    *c.window = w;
    return w;
}

// Every text the window's status bar shows goes to the report while the operation runs.
class StatusWatch {
public:
    StatusWatch(frmTestTables& w, SweepReport& report)
        : mConnection(QObject::connect(&w, &frmTestTables::statusShown, [&report](const QString& t) { report.Say(t); }))
    {
    }
    ~StatusWatch() { QObject::disconnect(mConnection); }
    StatusWatch(const StatusWatch&) = delete;
    StatusWatch& operator=(const StatusWatch&) = delete;

private:
    QMetaObject::Connection mConnection;
};

// What closing the window sends: the list memory cleared, the error check, the trigger output ended, and
// the profile's own closing commands.
QStringList ClosingSteps()
{
    return {"inst:coup all",      "list:volt 0;",        "list:freq ", "list:func sin", "list:ttlt 0;:list:rep 0",
            "OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR", "sens:coup", "*esr?",         "SYST:ERR?"};
}

// What a stopped measurement may still send: the capture's clearing after a block read that was cut
// short, and the phases coupled again.
QStringList MeasStopSteps() { return {"*cls", "inst:coup all"};
}

// Where the window's closing steps (which the sweep adds after each run) begin in a healthy run's lines.
qsizetype ClosingStart(const QStringList& sent)
{
    for (qsizetype i = sent.size() - 1; i > 0; --i)
        if (sent[i].startsWith(QLatin1String("list:volt 0;:list:volt:slew max")) && sent[i - 1] == QLatin1String("inst:coup all"))
            return i - 1;
    return sent.size();
}

// The representative lines of the operation's own commands up to its last query: a fault after that
// cannot be told before the operation ends (the window's closing, which asks the source again, tells it).
// With `closing` the window's closing steps too (the run's sweep covers them: the closing code is the
// same for every operation).
QList<qsizetype> OwnLines(const QStringList& sent, bool closing)
{
    const qsizetype close = ClosingStart(sent);
    qsizetype lastQuery = -1;
    for (qsizetype i = 0; i < close; ++i)
        if (sent[i].contains(QLatin1Char('?'))) lastQuery = i;
    QList<qsizetype> lines = RepresentativeLines(sent.mid(0, lastQuery + 1));
    if (closing)
        for (qsizetype i : RepresentativeLines(sent.mid(close))) lines << close + i;
    return lines;
}

QList<qsizetype> LinesBeforeClosing(const QStringList& sent) { return OwnLines(sent, false); }
QList<qsizetype> LinesWithClosing(const QStringList& sent) { return OwnLines(sent, true); }

// How the table operations are swept: at their representative lines, the connection closed at each, the
// source silent at each query, the silent runs over GPIB at a fast clock.
SweepOperation TablesSweep(const QString& name, const TableProfile& profile)
{
    SweepOperation op;
    op.name = name + QLatin1Char('_') + QLatin1String(profile.key);
    op.faultLines = &LinesBeforeClosing;
    op.closeAtEachLine = true;
    op.silentAtQueriesOnly = true;
    op.link = SweepLink::Gpib;
    op.speed = 200;
    return op;
}

// An operation in the case's window.
SweepOperation TablesOperation(const CaseRef& c, const char* what)
{
    SweepOperation op = TablesSweep(QLatin1String(what), *c->profile);
    op.window = c->window;
    op.closing = ClosingSteps();
    op.status = [c] { return c->Window() ? c->Window()->lblStatus->text() : QString(); };
    return op;
}

CaseRef NewCase(const TableProfile& profile)
{
    auto c = std::make_shared<TablesCase>();
    c->profile = &profile;
    return c;
}

// ---- The run ------------------------------------------------------------------------------------------------------

// Two rows at 400 Hz and 115 V, 0.2 s each.
void LoadShortSteps(frmTestTables& w)
{
    GridTable t;
    t.titles = QStringList{QString(), "Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B", "Volt_C",
                           "VSlew_C", "Wave_C", "Dwell", "Loop", "Link", "Description"};
    t.widths = QList<double>(t.titles.size(), 100.0 / double(t.titles.size()));
    const QStringList row{"400", "MAX", "115", "MAX", "", "115", "MAX", "", "115", "MAX", "", "0.2", "1", "", "x"};
    t.rows = {row, row};
    w.ShowStepTable(t, StepGridPresentation(t, false, w.TrigBot()));
}

SweepOperation RunOperation(const TableProfile& profile)
{
    const CaseRef c = NewCase(profile);
    SweepOperation op = TablesOperation(c, "TablesRun");
    op.prepare = [c](FakeLink& link) {
        PrepareTablesSource(link, *c, true);
        LoadShortSteps(*OpenWindow(*c));
    };
    op.run = [c](FakeLink&, SweepReport& report) {
        frmTestTables* w = c->Window();
        {
            const StatusWatch watch(*w, report);
            w->cmdStart->click();
        }
        if (c->Window()) report.Say(QStringLiteral("record ") + w->ReportRecord().TestResult);
    };
    // The abort, the steady state, the fixed modes, the trigger output's end; and after a close box the
    // abort's wait for the list to stop.
    op.restore = {"abort", "volt:mode fix", "func sin", "freq:mode fix", "inst:coup none;:inst:nsel 1;:volt:mode fix",
                  "inst:nsel 2;:volt:mode fix", "inst:nsel 3;:volt:mode fix", "inst:coup all", "func:mode fix",
                  "OUTP:TTLT:MODE FSTR"};
    op.closing << "trig:stat?";
    op.success = {QLatin1String(kStatusTestCompleted), QLatin1String(kStatusTransientCompleted), QStringLiteral("record Test completed")};
    op.boundMs = 300000;
    op.faultLines = &LinesWithClosing;
    op.mainClose = true;
    return op;
}

// ---- The measurements -------------------------------------------------------------------------------------------

SweepOperation UpdateMeasOperation(const TableProfile& profile)
{
    const CaseRef c = NewCase(profile);
    SweepOperation op = TablesOperation(c, "TablesUpdateMeas");
    op.prepare = [c](FakeLink& link) {
        PrepareTablesSource(link, *c, true);
        frmTestTables* w = OpenWindow(*c);
        QFile::remove(MeasDataFilePath(*c->profile, w->Measurement().TestFrequencyIndex()));
    };
    op.run = [c](FakeLink&, SweepReport& report) {
        frmTestTables* w = c->Window();
        const QString file = MeasDataFilePath(*c->profile, w->Measurement().TestFrequencyIndex());
        {
            const StatusWatch watch(*w, report);
            w->Measurement().cmdUpdateMeas->click();
        }
        if (QFile::exists(file)) report.Say(QStringLiteral("data file written"));
    };
    // The pass's restore: the phases coupled again.
    op.restore = {"inst:coup all"};
    op.closing << MeasStopSteps();
    op.success = {QStringLiteral("data file written")};
    op.boundMs = 300000;
    return op;
}

// The first group of the profile whose acquisition measures at several test frequencies.
int SweepGroup(const TableProfile& profile)
{
    for (int g = 0; g < int(profile.groups.size()); ++g)
        if (profile.groups[size_t(g)].mode != GroupMode::Dc && SweepEntries(MeasProfileOf(profile), g).size() > 1) return g;
    return -1;
}

// The first AC group of the profile whose acquisition measures once, at the selected frequency; -1: none.
int OnceGroup(const TableProfile& profile)
{
    for (int g = 0; g < int(profile.groups.size()); ++g)
        if (profile.groups[size_t(g)].mode != GroupMode::Dc && SweepEntries(MeasProfileOf(profile), g).isEmpty()) return g;
    return -1;
}

// The acquisition in `group` (-1: the profile's first group that sweeps the frequencies).
SweepOperation AcquireAllOperation(const CaseRef& c, int chosen = -1)
{
    SweepOperation op = TablesOperation(c, "TablesAcquireAll");
    op.prepare = [c, chosen](FakeLink& link) {
        PrepareTablesSource(link, *c, false);
        frmTestTables* w = OpenWindow(*c);
        const int group = chosen >= 0 ? chosen : SweepGroup(*c->profile);
        ASSERT_GE(group, 0) << c->profile->key;
        w->optTestTable[size_t(group)]->setChecked(true);
        QDir reports(gReportFolder);
        for (const QString& f : reports.entryList({QStringLiteral("*.txt")}, QDir::Files)) reports.remove(f);
    };
    op.run = [c](FakeLink&, SweepReport& report) {
        frmTestTables* w = c->Window();
        const StatusWatch watch(*w, report);
        w->Measurement().cmdAutoAcquire->click();
    };
    // The pass's restore, and after a close box the test frequency the acquisition started from (400 Hz)
    // set back: no further frequency of the sweep.
    op.restore = {"inst:coup all"};
    op.closing << MeasStopSteps() << "freq:slew 440;:freq 400.0" << "abort;:freq:slew max";
    op.success = {QStringLiteral("Data acquisition completed.")};
    op.boundMs = 600000;
    op.mainClose = true;
    return op;
}

// The capture of a measurement pass on its own: phase A's voltage with a new acquisition, then its current.
class SweepCaptureView : public CaptureView {
public:
    explicit SweepCaptureView(SweepReport& report) : mReport(report) {}
    void SetStatusText(const QString& text) override
    {
        mReport.Say(text);
        last = text;
    }
    void SetBusy(bool) override {}
    bool AbortRequested() const override { return false; }
    QString last;

private:
    SweepReport& mReport;
};

SweepOperation CaptureOperation(const TableProfile& profile)
{
    const CaseRef c = NewCase(profile);
    SweepOperation op = TablesSweep(QStringLiteral("TablesCapture"), profile);
    auto status = std::make_shared<QString>();
    op.prepare = [c](FakeLink& link) { PrepareTablesSource(link, *c, true); };
    op.run = [c, status](FakeLink&, SweepReport& report) {
        SweepCaptureView view(report);
        std::vector<float> volt(kCaptureSamples, 7.0f), curr(kCaptureSamples, 7.0f);
        const qint64 blocks = CaptureBlocks(false, gAcqInterval, gFreq);
        const MeasProfile& m = MeasProfileOf(*c->profile);
        const bool done = AcquireWaveforms(volt, blocks, true, 0, 0, view, m) && AcquireWaveforms(curr, blocks, false, 1, 0, view, m);
        // A failed capture keeps the samples it had.
        if (!done && curr[0] != 7.0f) report.Say(QStringLiteral("the previous samples were lost"));
        *status = view.last;
    };
    op.status = [status] { return *status; };
    op.success = {QStringLiteral("Ready"), QStringLiteral("the previous samples were lost")};
    op.boundMs = 120000;
    op.faultLines = &RepresentativeLines;
    return op;
}

// ---- The waveform download at opening ----------------------------------------------------------------------------

// One waveform listed, with its file, where the window's start revision looks for its list.
void WriteWaveformList(const TablesCase& c)
{
    // Where that is, a window opened in simulation tells.
    const int interfaceType = gInterfaceType;
    gInterfaceType = InterfaceSimulation;
    QString library;
    int revision = 0;
    {
        frmTestTables probe(*c.profile, nullptr, c.Path());
        library = probe.Engine().LibraryFolder();
        revision = c.profile->redownloadAllWaveforms ? probe.SelectedRevision() : probe.Engine().TestRevision();
    }
    gInterfaceType = interfaceType;
    const QString list = WaveformListPath(*c.profile, c.Path(), library, revision);
    QDir().mkpath(QFileInfo(list).path());
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(list);
    file.write("SWEEP1\r\n");
    file.close();
    QFile abw(WaveformFilePath(c.Path(), library, QStringLiteral("SWEEP1")));
    ASSERT_TRUE(abw.open(QIODevice::WriteOnly));
    abw.write("\"x\",\" \"\r\n");
    for (int i = 0; i < 1024; ++i) abw.write(QStringLiteral("%1,%2\r\n").arg(i).arg(i % 2 ? 0.5 : -0.5).toLatin1());
}

SweepOperation OpeningOperation(const TableProfile& profile)
{
    const CaseRef c = NewCase(profile);
    SweepOperation op = TablesOperation(c, "TablesOpening");
    // The window cannot be closed while it is being set up: no close sweep; the run closes it itself.
    op.window = nullptr;
    auto status = std::make_shared<QString>();
    op.prepare = [c](FakeLink& link) {
        PrepareTablesSource(link, *c, true);
        WriteWaveformList(*c);
    };
    op.run = [c, status](FakeLink&, SweepReport& report) {
        const QPointer<frmTestTables> w = OpenWindow(*c);
        *status = w->lblStatus->text();
        report.Say(*status);
        // Whatever the source did, the window closes after its opening.
        EXPECT_TRUE(w->close()) << "the window did not close after its opening";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
    };
    op.status = [status] { return *status; };
    // After a failed opening only the window's closing steps.
    op.restore = ClosingSteps();
    op.boundMs = 300000;
    return op;
}

// ---- The operations --------------------------------------------------------------------------------------------------

std::vector<SweepOperation> TableOperations()
{
    std::vector<SweepOperation> ops;
    for (const TableProfile* p : AllTableProfiles())
        ops.insert(ops.end(), {RunOperation(*p), UpdateMeasOperation(*p), AcquireAllOperation(NewCase(*p)), CaptureOperation(*p),
                               OpeningOperation(*p)});
    return ops;
}

// ---- The refusal column ----------------------------------------------------------------------------------------------

// The run with the source refusing a chunk's list command or its ":init": each chunk's box shows the
// source's error and "Execution step aborted.", the run goes on, and its end names the steps aborted.
SweepRefusal ChunkRefusal(const char* name, const char* line)
{
    SweepRefusal r;
    r.name = QLatin1String(name);
    r.refuseAt = QLatin1String(line);
    r.wholeLine = r.refuseAt == QLatin1String(":init");   // not ":init:cont" of the trigger set-up
    r.shown = {QString::number(kRefusalCode), QLatin1String(kRefusalText), QStringLiteral("Execution step aborted."),
               QStringLiteral("record Test incomplete: steps 1 to 2 were aborted by the source.")};
    r.status = {QStringLiteral("Test incomplete: steps 1 to 2 were aborted by the source.")};
    return r;
}

// The run with the source refusing the list trigger's set-up: the error is shown, the run ends before any
// list goes out, with only the restore after it.
SweepRefusal SetUpRefusal()
{
    SweepRefusal r;
    r.name = QStringLiteral("TriggerSetUp");
    r.refuseAt = QStringLiteral(":init:cont 0");
    const QString named = QStringLiteral("Test aborted: the source reported ") + QString::number(kRefusalCode) + QStringLiteral(",\"")
                          + QLatin1String(kRefusalText) + QStringLiteral("\".");
    r.shown = {QStringLiteral("Source Error:"), QLatin1String(kRefusalText), QStringLiteral("record ") + named};
    r.status = {named};
    r.endsRun = true;
    return r;
}

// The frequency command of the middle test frequency of the acquisition (none at 400 Hz: the acquisition
// sets 400 Hz back at its end), refused once: that frequency keeps no data file, the others do, and the
// end names the frequency and the source's error.
SweepRefusal FrequencyRefusal(const CaseRef& c)
{
    const MeasProfile& m = MeasProfileOf(*c->profile);
    const QList<int> entries = SweepEntries(m, SweepGroup(*c->profile));
    qsizetype at = entries.size() / 2;
    if (m.frequencies[size_t(entries[at])].freq == 400.0f) ++at;
    const int refused = entries[at];
    const QString suffix = FrequencySuffix(m, refused);
    SweepRefusal r;
    r.name = QStringLiteral("Frequency");
    r.refuseAt = QStringLiteral(";:freq ") + QString::number(double(m.frequencies[size_t(refused)].freq), 'f', 1);
    r.repeat = 1;
    r.shown = {QStringLiteral("Measurement at ") + suffix + QStringLiteral(": the source reported ") +
               QString::number(kRefusalCode) + QStringLiteral(",\"") + QLatin1String(kRefusalText)};
    r.status = {QStringLiteral("Data acquisition incomplete"), QStringLiteral("measurement at ") + suffix + QStringLiteral(" (no data kept)"),
                QLatin1String(kRefusalText)};
    r.check = [c, entries, refused] {
        const QString reports = c->Path() + QStringLiteral("/Reports/");
        for (int i : entries)
            EXPECT_EQ(QFile::exists(reports + MeasDataFileName(*c->profile, i)), i != refused)
                << qPrintable(MeasDataFileName(*c->profile, i));
    };
    return r;
}

// A reading of the first pass refused: the source answers nothing, so the pass fails naming the query,
// keeps no file, and the acquisition stops there.
SweepRefusal MeasurementQueryRefusal(const CaseRef& c)
{
    const MeasProfile& m = MeasProfileOf(*c->profile);
    const int first = SweepEntries(m, SweepGroup(*c->profile)).first();
    SweepRefusal r;
    r.name = QStringLiteral("MeasurementQuery");
    r.refuseAt = QStringLiteral("fetc:pow:ac:app?");
    r.shown = {QStringLiteral("fetc:pow:ac:app?"), QStringLiteral("no reply from the source")};
    r.status = {QStringLiteral("Error in acquiring EUT Data"), QStringLiteral("fetc:pow:ac:app?")};
    r.endsRun = true;
    r.check = [c, first] {
        EXPECT_FALSE(QFile::exists(c->Path() + QStringLiteral("/Reports/") + MeasDataFileName(*c->profile, first)));
    };
    return r;
}

// An acquisition of a group measured once, its phase selection refused: no data file at all, and the end
// names the frequency.
SweepRefusal GroupPassRefusal(const CaseRef& c)
{
    SweepRefusal r;
    r.name = QStringLiteral("GroupPassSelection");
    r.refuseAt = QStringLiteral("inst:coup none;:inst:nsel 1");
    r.wholeLine = true;
    r.repeat = 1;
    r.shown = {QStringLiteral("Measurement at 400_Hz: the source reported ") + QString::number(kRefusalCode)};
    r.status = {QStringLiteral("Data acquisition incomplete"), QStringLiteral("measurement at 400_Hz (no data kept)"),
                QLatin1String(kRefusalText)};
    r.check = [c] {
        EXPECT_TRUE(QDir(c->Path() + QStringLiteral("/Reports")).entryList({QStringLiteral("MeasData_*")}, QDir::Files).isEmpty());
    };
    return r;
}

// For each standard: its run with a list command, ":init" and the trigger set-up refused; its acquisition
// at all frequencies with a frequency and with a measurement query refused; its acquisition of a group
// measured once with the phase selection refused.
std::vector<SweepRefusalCase> TableRefusals()
{
    std::vector<SweepRefusalCase> cases;
    for (const TableProfile* p : AllTableProfiles()) {
        cases.push_back({RunOperation(*p), ChunkRefusal("ListCommand", "list:dwel")});
        cases.push_back({RunOperation(*p), ChunkRefusal("Init", ":init")});
        cases.push_back({RunOperation(*p), SetUpRefusal()});
        const CaseRef frequency = NewCase(*p);
        cases.push_back({AcquireAllOperation(frequency), FrequencyRefusal(frequency)});
        const CaseRef query = NewCase(*p);
        cases.push_back({AcquireAllOperation(query), MeasurementQueryRefusal(query)});
        const CaseRef once = NewCase(*p);
        if (const int group = OnceGroup(*p); group >= 0) cases.push_back({AcquireAllOperation(once, group), GroupPassRefusal(once)});
    }
    return cases;
}

// The MIL-STD-704 run whose trigger set-up the source refused, closed at its box (the engine is one for
// every standard).
std::vector<SweepRefusalCase> TableBoxCloses() { return {{RunOperation(Ms704Profile()), SetUpRefusal()}}; }

} // namespace

SweepOperation TablesRunOperation() { return RunOperation(Ms704Profile()); }

KQZT_SWEEP_OPERATIONS(Tables, TableOperations);
INSTANTIATE_TEST_SUITE_P(Tables, RefusalSweep, ::testing::ValuesIn(TableRefusals()), RefusalTestName);
KQZT_QUEUE_COLUMNS(Tables, TableRefusals);
INSTANTIATE_TEST_SUITE_P(Tables, MainCloseAtRunBox, ::testing::ValuesIn(TableBoxCloses()), RefusalTestName);

// A reading of a measurement pass answered after its time-out: that pass fails naming the query and keeps
// no new file; the late reply is dropped before the next query is written, so the pass after it, with the
// source prompt again, writes what a prompt pass writes: no value under another reading's column.
TEST(TablesLateReply, ThePassAfterALateReplyWritesWhatAPromptPassWrites)
{
    struct Case {
        const char* name;
        SweepLink via;
        int lateMs;     // after the pass's time-out (2 s over LAN, the board's 1 s on GPIB), within the wait for it
        double speed;   // the margins either side are a tenth of a real second or more
    };
    const Case cases[] = {{"Lan", SweepLink::Lan, 3500, 10}, {"Gpib", SweepLink::Gpib, 1500, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        ResetInterfaceObjects();
        BusMonitor::Instance().Reset();
        Clock::SetSpeed(c.speed);
        {
            FakeLink link;
            gCmdDelay = 1;
            gLanRecDelay = 1;
            gLogResponses = true;
            if (c.via == SweepLink::Gpib) {
                link.UseNiGpib();
                ibtmo(0, Gpib::T1s);
            } else {
                ASSERT_TRUE(link.UseLan());
            }
            const SweepOperation op = UpdateMeasOperation(Ms704Profile());
            op.prepare(link);
            SweepReport report;
            SetMsgBoxResponder([&report](const MsgBoxRequest& r) {
                report.Say(r.prompt);
                return MsgBoxAnswer{};
            });
            auto* w = SweepWindowAs<frmTestTables>(op.window);
            ASSERT_NE(w, nullptr);
            const QString file = MeasDataFilePath(Ms704Profile(), w->Measurement().TestFrequencyIndex());
            op.run(link, report);
            const QByteArray prompt = ReadBytes(file);
            ASSERT_FALSE(prompt.isEmpty()) << qPrintable(report.Texts().join('|'));

            // Phase A's current comes late: the pass fails naming it, and writes nothing.
            ASSERT_TRUE(QFile::remove(file));
            FakeFaults late;
            late.lateAt = QStringLiteral("fetc:curr:ac?");
            late.lateAtMs = c.lateMs;
            late.lateRepeat = 1;
            link.Source().SetFaults(late);
            report.said.clear();
            op.run(link, report);
            EXPECT_FALSE(QFile::exists(file));
            EXPECT_TRUE(report.Texts().join('|').contains(QStringLiteral("fetc:curr:ac?"))) << qPrintable(report.Texts().join('|'));

            // In time again: every reading is its own query's.
            op.run(link, report);
            EXPECT_EQ(ReadBytes(file), prompt);
            // The late reply was waited for and dropped before the next query.
            EXPECT_FALSE(BusMonitor::Instance().Lines().filter(QStringLiteral("<-- late reply to \"fetc:curr:ac?\"")).isEmpty())
                << qPrintable(BusMonitor::Instance().Lines().join('|'));

            // Replies later than their wait and their own time-out together, a reply late among prompt ones,
            // two readings lost in a row, a marker late itself: the pass fails and writes nothing; the pass
            // after, once the source has caught up, writes what a prompt pass writes.
            const struct {
                const char* name;
                std::function<void(FakeFaults&)> fault;
            } rows[] = {
                {"every reply 4.5 s late", [](FakeFaults& f) { f.replyDelayMs = 4500; }},
                {"every reply 8 s late", [](FakeFaults& f) { f.replyDelayMs = 8000; }},
                {"one reply 4.5 s late", [](FakeFaults& f) {
                     f.lateAt = QStringLiteral("fetc:curr:ac?");
                     f.lateAtMs = 4500;
                     f.lateRepeat = 1;
                 }},
                {"two readings lost in a row", [](FakeFaults& f) {
                     f.unansweredAt = QStringLiteral("fetc:");
                     f.unansweredRepeat = 2;
                 }},
                {"a marker late", [](FakeFaults& f) {
                     f.unansweredAt = QStringLiteral("fetc:");
                     f.unansweredRepeat = 1;
                     f.lateAt = QStringLiteral("*ESE");
                     f.lateAtMs = 4500;
                     f.lateRepeat = 1;
                 }},
            };
            for (const auto& row : rows) {
                SCOPED_TRACE(row.name);
                QFile::remove(file);
                FakeFaults f;
                row.fault(f);
                link.Source().SetFaults(f);
                op.run(link, report);
                EXPECT_FALSE(QFile::exists(file));
                link.Source().SetFaults({});
                if (c.via != SweepLink::Gpib) WaitUntil([&] { return !link.Source().HoldsReplies(); }, 12000);
                op.run(link, report);
                EXPECT_EQ(ReadBytes(file), prompt);
            }
            SetMsgBoxResponder({});
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        ResetProgramState();
        Clock::SetSpeed(1);
    }
}

