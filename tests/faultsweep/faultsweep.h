#pragma once
// The fault sweep: each long operation runs once against a healthy fake source to learn what it sends;
// then once more for every line it sent, with the source going silent at that line, and once with the
// connection closed at a line. Every faulted run must end within the operation's bound, show the
// operator a text that names the failure, show none of its success texts once its next query could tell
// the fault (one shown before was true as far as the program could know), and send nothing after that
// report but the restore the operation names. A fault after the last query the operation sends cannot be
// told by the program and is not checked. An operation that runs in a window then has its window closed
// as the operator's close box does: it must go within the bound, sending only its restore and its
// closing steps.
//
// The close sweep: an operation that runs in a window runs once more for every line of its healthy run,
// with the window's close box pressed as the source takes that line. The run must unwind within the
// bound without a crash, the window must go, and nothing may follow the close but the restore and the
// window's closing steps.
//
// The main-window close sweep: an operation that runs in a window runs once more for a few lines of its
// healthy run, with the main window's close box pressed as the source takes that line, and once with the
// source falling silent there as well. The run must stop and unwind, the program's shutdown sequence must
// follow within its bound, and nothing may reach the source after its return to local control
// ("SYST:LOC"): the run's stop and restore come before the shutdown's first line.
//
// One test program holds every sweep, and it links every library the program links: two definitions of
// one name in two libraries meet here as they meet in the program.
//
// Adding operations: write functions returning SweepOperation (one file per subsystem, as
// sweep_transients.cpp), collect them in a function returning std::vector<SweepOperation>, and list that
// with KQZT_SWEEP_OPERATIONS in the same file. Nothing else needs to change.
#include "fakesource/fakelink.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

struct MsgBoxRequest;

// What the operator was shown during one run, with the clock time of each text and how far the program's
// writes had gone by then: a line of the source's log whose endByte is at most `writtenUpTo` was sent
// before the text was shown, however late it reached the log.
struct SweepReport {
    struct Said {
        QString text;
        qint64 atMs = 0;
        qint64 writtenUpTo = -1;
    };
    QList<Said> said;
    // Called with the index of each text once it is added (the sweep notes how far the writes had gone).
    std::function<void(qsizetype)> noted;
    void Say(const QString& text);
    QStringList Texts() const;
};

// How the program reaches the fake source in the silent runs and the close sweep. GPIB talks to the
// source in-process, so the clock can run far faster than over a socket, whose bytes travel in real
// time; the run with the connection closed is always over LAN.
enum class SweepLink { Lan, Gpib };

// The window an operation runs in: the operation's `prepare` opens it (as the program's opener does:
// deleted on close when the program deletes it), and the sweep closes it and deletes what is left of
// it once the run is over.
using SweepWindow = std::shared_ptr<QPointer<QWidget>>;
inline SweepWindow NewSweepWindow() { return std::make_shared<QPointer<QWidget>>(); }
template <typename W> W* SweepWindowAs(const SweepWindow& slot) { return qobject_cast<W*>(slot->data()); }

struct SweepOperation {
    QString name;
    // The program and the source in the operation's start state (after the program's reset and the
    // link to `link`; the clock already runs fast).
    std::function<void(FakeLink& link)> prepare;
    // Runs the operation to its end. Message boxes already go to the report; status texts and other
    // texts the operator sees are added with report.Say.
    std::function<void(FakeLink& link, SweepReport& report)> run;
    // Commands (their beginnings, any case) the operation may send after it has reported a failure.
    QStringList restore;
    // Texts (parts, any case) that say the operation succeeded.
    QStringList success;
    // What comes before the operation's run in its window (a window's opening that talks to the source): run
    // as part of the operation, but before the queue columns put an error into the source's queue.
    std::function<void(FakeLink& link, SweepReport& report)> open;
    // Clock ms a faulted run may take at most.
    qint64 boundMs = 60000;
    // The index of the sent line the connection is closed at (-1: the middle one).
    int closeAtLine = -1;

    // The silent runs' link and the clock's speed in them (the run with the connection closed goes over
    // LAN at kLanSweepSpeed).
    SweepLink link = SweepLink::Lan;
    // A multi-unit system on the GPIB bus: this many units, the further ones at the addresses after the
    // source's (`prepare` sets the model). 1: one source.
    int units = 1;
    // The operator's Stop during the run (the window's Abort), for a refusal case's stopAt.
    std::function<void()> stop;
    // What each further unit of a multi-unit system holds besides a new source's (after `prepare`).
    std::function<void(FakeSource& unit)> prepareUnit;
    double speed = 20;
    // A query sent again and again back to back (a poll) is faulted at its first and its last sending
    // only: the sendings between them meet the program in the same state.
    bool collapsePolls = false;
    // The answer to each message box (default: OK).
    std::function<int(const MsgBoxRequest&)> answer;
    // The status the operator reads once the run has returned (none: not checked). After a failure the
    // sweep could tell, it must name the failure.
    std::function<QString()> status;

    // The lines of the healthy run the faults (and the close box) are put at, as indexes into its lines;
    // unset: every line but the middle sendings of a poll (collapsePolls).
    std::function<QList<qsizetype>(const QStringList& sent)> faultLines;
    // The connection is closed at each of those lines too, not only once at closeAtLine.
    bool closeAtEachLine = false;
    // The source falls silent only at queries (and the last line): a silence from a plain command on is
    // told at the query after it exactly as one from that query on.
    bool silentAtQueriesOnly = false;

    // ---- The operation's window (none: no close sweep, nothing closed after the run).
    SweepWindow window;
    // Commands (beginnings, any case) the window's closing steps send, besides `restore`.
    QStringList closing;
    // Clock ms the window may take to go once its close box was pressed and the run has returned.
    qint64 closeBoundMs = 30000;
    // The window refuses a close during a run (and says so): the operator presses the close box again
    // once the run has ended.
    bool closeAgainAfterRun = false;
    // In the main-window close sweep too (an operation with a window).
    bool mainClose = false;
};

// The clock's speed over LAN: replies travel in real time, so the time-outs (clock time) must stay
// long enough in real time for a loaded machine.
inline constexpr double kLanSweepSpeed = 20;

inline void PrintTo(const SweepOperation& op, std::ostream* os) { *os << op.name.toStdString(); }

// Whether `text` names a failure of the link (no reply, connection closed).
bool NamesLinkFailure(const QString& text);

// The lines of a healthy run that stand for all of it (for faultLines): each command, its numbers left
// out (so the repeated polls, the phases and frequencies of a measurement and the values of each list
// count as one), the first time it follows the command before it; of a row of plain commands only the
// first (a fault at any of them is told at the same query); and the last line.
QList<qsizetype> RepresentativeLines(const QStringList& sent);

// Runs the fault sweep of `op` and records each violation as a test failure.
void RunFaultSweep(const SweepOperation& op);
// Runs the close sweep of `op` (an operation with a window).
void RunCloseSweep(const SweepOperation& op);
// Runs the main-window close sweep of `op` (an operation with a window).
void RunMainCloseSweep(const SweepOperation& op);

// The operations with a window, for the close sweep; those of them in the main-window close sweep.
std::vector<SweepOperation> WithWindow(const std::vector<SweepOperation>& ops);
std::vector<SweepOperation> WithMainClose(const std::vector<SweepOperation>& ops);

class FaultSweep : public ::testing::TestWithParam<SweepOperation> {};
class CloseSweep : public ::testing::TestWithParam<SweepOperation> {};
class MainCloseSweep : public ::testing::TestWithParam<SweepOperation> {};
std::string SweepTestName(const ::testing::TestParamInfo<SweepOperation>& info);

// Lists the operations `list()` returns (a function returning std::vector<SweepOperation>) in the fault
// sweep, those with a window in the close sweep, and those marked mainClose in the main-window close
// sweep, as <prefix>/FaultSweep.*/<name>, <prefix>/CloseSweep.*/<name> and <prefix>/MainCloseSweep.*/<name>.
#define KQZT_SWEEP_OPERATIONS(prefix, list)                                                                         \
    INSTANTIATE_TEST_SUITE_P(prefix, FaultSweep, ::testing::ValuesIn(list()), SweepTestName);                     \
    INSTANTIATE_TEST_SUITE_P(prefix, CloseSweep, ::testing::ValuesIn(WithWindow(list())), SweepTestName);         \
    INSTANTIATE_TEST_SUITE_P(prefix, MainCloseSweep, ::testing::ValuesIn(WithMainClose(list())), SweepTestName)
// Lists the operations `list()` returns in the main-window close sweep only.
#define KQZT_MAIN_CLOSE_OPERATIONS(prefix, list)                                                                    \
    INSTANTIATE_TEST_SUITE_P(prefix, MainCloseSweep, ::testing::ValuesIn(WithMainClose(list())), SweepTestName)

// ---- The refusal column: an operation run once with the source refusing one kind of command (its
// line is not carried out, a query in it is not answered, and the source queues kRefusalCode,
// kRefusalText instead). The run must end within the operation's bound, show what the case names, show
// no success text of the operation and no text saying "completed", and leave its window closable.
inline constexpr int kRefusalCode = -221;
inline constexpr const char* kRefusalText = "Settings conflict";

struct SweepRefusal {
    QString name;          // the kind of command refused ("ListCommand", "Init", "Frequency", ...)
    QString refuseAt;      // the line (a part of it, any case) the source refuses
    bool wholeLine = false;   // refuseAt is the whole line
    int repeat = -1;       // how many such lines it refuses (-1: every one)
    QStringList shown;     // parts (any case) each of which some text shown to the operator holds
    QStringList status;    // parts the status at the end holds
    // The refusal ends the run: once a text holding shown[0] was shown, only the restore follows.
    bool endsRun = false;
    // Commands (beginnings, any case) that follow the first refused line, in this order (others may stand
    // between them): the run's end sequence.
    QStringList endSequence;
    // Texts (any case) holding "completed" that say what did not complete (a result "NOT COMPLETED"): the
    // check for a "completed" passes over them.
    QStringList notCompleted;
    // Further checks once the run is over (the files it left).
    std::function<void()> check;
    // The queue columns (below): the line after which the error goes into the queue (empty: before the run).
    QString errorAfter;
    // The unit that refuses: 0, or a further unit of a multi-unit system (the operation's `units`), whose
    // entries the run names by its phase.
    int unit = 0;
    // The run goes on, as the panel always has (what the source reported is named, not ended on): a success text
    // or "completed" after the refused line is no fault.
    bool runsOn = false;
    // The operator presses the operation's Stop once a text holding this was shown (empty: never).
    QString stopAt;
    // A case with no refused line (refuseAt empty) and errorAfter set: the source queues the case's error
    // after the (errorAfterSkip + 1)-th line holding errorAfter (a line the run sends while it polls).
    int errorAfterSkip = 0;
};

struct SweepRefusalCase {
    SweepOperation op;
    SweepRefusal refusal;
};
// `op` as a run on a multi-unit system of three units on the GPIB bus (model code 17): the model is set
// before and after the operation's own preparation; named `op.name` + "ThreeUnits".
SweepOperation OnThreeUnits(SweepOperation op);
// A row of a refusal table: the source refuses `refuseAt` (the whole line when `wholeLine`), the operator is
// shown `shown`, the status ends holding `status`, and `endSequence` follows the refused line.
SweepRefusal RefusalOf(const char* name, const char* refuseAt, bool wholeLine, const QStringList& shown,
                       const QStringList& status, const QStringList& endSequence, bool endsRun = true,
                       const QStringList& notCompleted = {});
inline void PrintTo(const SweepRefusalCase& c, std::ostream* os)
{
    *os << c.op.name.toStdString() << '_' << c.refusal.name.toStdString();
}

// Runs `c.op` once with the source refusing `c.refusal` and records each violation as a test failure.
void RunRefusal(const SweepRefusalCase& c);

class RefusalSweep : public ::testing::TestWithParam<SweepRefusalCase> {};
std::string RefusalTestName(const ::testing::TestParamInfo<SweepRefusalCase>& info);

// ---- The queue columns, over the runs of the refusal tables (KQZT_QUEUE_COLUMNS).
// Queued before the run: the source's queue holds an error (kQueuedBeforeCode, kQueuedBeforeText) that
// another window left before the run (or, with the case's errorAfter, one that a read of the run's own
// took, leaving the flag). The run must end as its healthy run ends (the same status, every success text
// that run showed) and no text may show the error.
inline constexpr int kQueuedBeforeCode = -222;
inline constexpr const char* kQueuedBeforeText = "Data out of range";
void RunQueuedBefore(const SweepRefusalCase& c);
// Unnumbered: the source refuses as the case says, but "*esr?" flags the error and "SYST:ERR?" answers it
// with kUnnumberedReply, which holds no number. The run must end as refused, its texts naming the flag
// where the case's name the source's text (UnnumberedCase).
inline constexpr const char* kUnnumberedReply = "x";
SweepRefusalCase UnnumberedCase(const SweepRefusalCase& c);
// The cases of `cases` for the column queued before: one for each operation (its first case).
std::vector<SweepRefusalCase> QueuedBeforeCases(const std::vector<SweepRefusalCase>& cases);
std::vector<SweepRefusalCase> UnnumberedCases(const std::vector<SweepRefusalCase>& cases);
class QueuedBeforeSweep : public ::testing::TestWithParam<SweepRefusalCase> {};
class UnnumberedSweep : public ::testing::TestWithParam<SweepRefusalCase> {};
std::string QueuedBeforeTestName(const ::testing::TestParamInfo<SweepRefusalCase>& info);
// Lists the queue columns of the refusal cases `cases()` returns, as <prefix>/QueuedBeforeSweep.*/<op> and
// <prefix>/UnnumberedSweep.*/<op>_<case>.
#define KQZT_QUEUE_COLUMNS(prefix, cases)                                                                            \
    INSTANTIATE_TEST_SUITE_P(prefix, QueuedBeforeSweep, ::testing::ValuesIn(QueuedBeforeCases(cases())),             \
                             QueuedBeforeTestName);                                                                  \
    INSTANTIATE_TEST_SUITE_P(prefix, UnnumberedSweep, ::testing::ValuesIn(UnnumberedCases(cases())), RefusalTestName)

// ---- The main window closed while a run's own box is open: `c.op` (an operation with a window) runs over
// LAN with the source refusing `c.refusal`, and when the run shows its box holding `c.refusal.shown[0]` the
// main window's close box is pressed and the box held open. The run's stop and restore have gone out by
// then: the shutdown must follow at once (no wait for the box, no text of a run that did not stop), and
// nothing may follow the return to local control, also once the box is answered.
void RunMainCloseAtRunBox(const SweepRefusalCase& c);
class MainCloseAtRunBox : public ::testing::TestWithParam<SweepRefusalCase> {};

// ---- The lost column: a run with the source gone silent at one query in its middle, and answering again once
// the run has returned. The run must end within its bound as a lost source, its texts and its status at the
// end naming that query in the words of a lost link (LostLinkCause) and no other; after that query it may
// only write its restore, unchecked (no query, no error check, no way back in step), holding the commands
// the case names; no text may blame a group, a step's time or give a verdict or a success text.
struct SweepLost {
    QString at;            // the query line (a part of it, any case) the source falls silent at ...
    int count = 1;         // ... at its count-th sending
    QString query;         // the query the texts name (empty: `at`)
    QStringList restore;   // commands (beginnings, any case) that follow the silent line, in this order
};
struct SweepLostCase {
    SweepOperation op;
    SweepLost lost;
};
inline void PrintTo(const SweepLostCase& c, std::ostream* os) { *os << c.op.name.toStdString(); }
void RunLost(const SweepLostCase& c);
class LostSweep : public ::testing::TestWithParam<SweepLostCase> {};

// ---- The operations of subsystems 4 to 9 (listed in test_faultsweep.cpp).
SweepOperation TransientRunOperation();
SweepOperation RawListRunOperation();
SweepOperation WaveformCaptureOperation();
SweepOperation ArbitraryDownloadOperation();
SweepOperation OutputCalibrationProgramOperation();
SweepOperation HarmonicAcquisitionOperation();
SweepOperation HarmonicsDownloadOperation();
SweepOperation Iec411RunOperation();
// The 4-11 run on the phase choice `phaseChoice` (the window's optPhase index).
SweepOperation Iec411RunOperation(int phaseChoice);
SweepOperation Iec414RunOperation();
SweepOperation Iec428RunOperation();
SweepOperation SequencerRunOperation();
SweepOperation MacroRunOperation();

// The runs of the IEC 61000-4-13 (group `group` alone, of class `cls`), -4-17, -4-27 and -4-29 windows
// (listed in their own files), for the refusal column of the test windows.
SweepOperation Iec413GroupOperation(const QString& name, int group, int cls);
SweepOperation Iec417Operation();
SweepOperation Iec427Operation();
SweepOperation Iec429Operation();
// The runs of the avionics windows: the switching transients, the DO-160 firmware panel, the DO-160 DC ripple
// and the MIL-STD-704 test table; the modulation run, the harmonic limits check and the output check.
SweepOperation SwitchingRunOperation();
SweepOperation FirmwareRunOperation();
SweepOperation RippleRunOperation();
SweepOperation TablesRunOperation();
SweepOperation ModulationRunOperation();
SweepOperation HarmonicLimitsCheckOperation();
SweepOperation OutputCheckOperation();
// The test windows' cases of a refusal followed by the operator's Stop before the run's next read.
std::vector<SweepRefusalCase> IecStopAfterRefusals();
