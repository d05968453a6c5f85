#pragma once
// The source's error queue around a run (a transient list, a sequence, a test window's run): one rule
// for every run, written here once.
//
// 1. A run is an object its code holds (RunOutcome), one object for one run: it is not copied, and code that
//    works for the run holds a reference to it. Begin gives a scope that finishes it on every way out of the
//    run's body, exceptions included. The run sends and asks through it (Send, SendNoCheck, Query), and
//    each of those sends records the unit it commands; code that sends for the run by other means says so
//    (Commanded). Nothing else is recorded: a handler that runs inside one of the run's waits (a Stop, the
//    front panel) sends through the plain exchange and keeps the reads it has.
// 2. Before its first command to the source a run empties the queue of each unit it will command
//    (Discard). What the queue holds then was left by someone else (the front panel, the last run's end):
//    it appears in no box, status, result or report. A read the source leaves unanswered is the run's lost
//    source all the same.
// 3. After its set-up and start, and wherever else the run reads, it reads the queues of exactly the units
//    it commanded (ReadErrors: unit 0, and each further unit a command of the run went to) and gets one
//    outcome:
//    - Clear: "*esr?" flags no error, or the first "SYST:ERR?" entry is 0 or blank (another read took the
//      entry and left the flag), or the unit is one the interface cannot ask;
//    - Refused: the source's entries, one a line; the entries of a further unit are led by its phase
//      ("Phase B: -221,"Settings conflict""). A flag whose first entry comes without a number is refused
//      too, the entry naming the flag;
//    - CheckLost: a read got no reply, or the read pass the run belongs to has lost the source (the
//      entries read before it stand first).
//    A run never runs inside another step's wait (its start is refused while one is in progress, startgate.h), so its
//    own checks are made when asked and their finding comes back to the run's code, which decides as for
//    any read. A check a handler asks for inside a run's wait (a Stop) goes where the plain exchange sends
//    it: to the handler, or to the status bar.
// 4. The run takes each read into its RunOutcome, which decides the run's end once: the first refusal, lost
//    source or failure of the run's own ends the run and stays its end, whatever follows (a Stop meanwhile
//    makes it neither "User Abort" nor completed); a Stop alone ends it as stopped. The run's own texts for
//    its status, box and report result are one plain function of its end (TheEnd()).
// 5. A query of the run that gets no reply (Query: the source silent, the connection closed, or the query not
//    written because the link still owes an earlier reply) loses the run its source the way a refused send
//    refuses it: the run ends as lost, with what became of the query (LinkLoss), and from then on asks the
//    source nothing (no query, no error check): its restore goes out unchecked.
//
// Only NI-488.2 reaches the units of a multi-unit system at addresses of their own: there a further unit is
// read at its own address, which adds its "*esr?" (and its "SYST:ERR?" reads when it flags an error) to the
// run's reads, where a plain read asks address offset 0 only. Every other interface reaches the one
// connected source whatever the offset: a command to a further unit counts as one to unit 0. Other callers
// of GetSourceErrors (the front panel, the terminal, the waveform windows) keep its plain text.
#include "io/lostlink.h"
#include "io/queryanswer.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

// One read of the queues of a run's units.
struct RunErrors {
    enum class State { Clear, Refused, CheckLost };
    State state = State::Clear;
    // As GetSourceErrors gives it: each entry followed by CR LF, the labels of further units before their
    // entries, and last the line of a check that got no reply. Empty when clear.
    QString text;
    // A unit's read was queued behind a query that waits for its reply (a handler's send inside another
    // step's wait): no finding here; what the queued read finds goes to the status bar when it is made.
    bool deferred = false;
    // CheckLost: what became of the read's query that got no reply.
    LinkLoss loss;

    bool IsClear() const { return state == State::Clear; }
    bool IsRefused() const { return state == State::Refused; }
    bool IsLost() const { return state == State::CheckLost; }
    // The source's entries (the lost check's line left out), each trimmed.
    QStringList Entries() const;
    // The entries joined by "; ", as the end texts name them.
    QString Named() const;
    // What the lost check says ("the source did not reply to "*esr?""); empty when none was lost.
    QString LostCause() const;
};

// Every unit of the source (address offsets): 0 on an ordinary source; 0, 1, 2 on a multi-unit system, or
// 0 and 2 when it is split-phase.
QList<int> SourceUnitOffsets();
// The unit a command to `offset` reaches as its own queue: `offset` on NI-488.2, else 0 (the one source).
int QueueUnitOf(int offset);

// The queues of `units` (address offsets) in the order given, each further unit's entries led by its
// phase; the reads end at the first that gets no reply.
RunErrors ReadRunErrors(const QList<int>& units);
// `more` read after `read` (the next unit's, or the next phase's): the entries of both; lost when `more` is.
RunErrors& operator+=(RunErrors& read, const RunErrors& more);
// Step 2 above: reads the queues of every unit of the source the interface reaches apart (SourceUnitOffsets)
// and drops what they held. Clear, or CheckLost when a read got no reply.
RunErrors DiscardRunErrors();
// As above for `units` only (where the run only empties what its own commands to those units queued).
RunErrors DiscardRunErrors(const QList<int>& units);
// The entry of a flag whose first "SYST:ERR?" reply held no number, as the end texts name them after "the
// source reported ": `an error flagged by "*esr?" (16) that "SYST:ERR?" did not name (it replied "x")`.
QString UnnamedErrorEntry(const QString& esrReply, const QString& errReply);

class RunOutcome;
class RunErrorHold;

// The end texts of a run the operator stopped by opening the output relay: its status, and the result of
// its report or record (no verdict: the run was cut short).
inline constexpr const char* kRunStoppedOutputOpenedText = "Stopped: the output relay was opened from the main window.";
inline constexpr const char* kRunStoppedOutputOpenedResult = "NONE, Stopped: the output relay was opened from the main window.";
// The status of a start whose set-up the operator's Off (the window's own, or the main window's Open) met: it
// ends before its run command, nothing started with the output open.
inline constexpr const char* kNotStartedOutputOpenedText = "Not started: the output relay was opened.";

// How a run ended: what its texts are made of.
struct RunEnd {
    enum class Kind { Completed, Stopped, Refused, LinkLost, Failed };
    Kind kind = Kind::Completed;
    RunErrors read;     // the read that ended it (refused, or its check left unanswered)
    QString failure;    // LinkLost: what lost the source (a cause, as LostLinkCause gives it); Failed: the run's own failure
    LinkLoss loss;      // LinkLost: what lost the source, when the run was told (Kind::None when only its words are known)
    QDateTime at;       // Refused, LinkLost, Failed: when the run's outcome decided that end (before any box or restore)
    bool outputOpened = false;   // Stopped: the operator opened the output relay from the main window (its texts say so)

    // When the run ended, for its report: when its end was decided, else (completed, stopped) now.
    QDateTime EndedAt() const { return at.isValid() ? at : QDateTime::currentDateTime(); }
};
// The texts of a run the source was lost to (LinkLost), as every window and report gives them (lostlink.h):
// the status, which names the way back ("Source lost: <cause>. <the way back>"), and the short result of a
// report ("NONE, Source lost: <cause>"). Empty for another end. The cause is the loss the run was told of,
// else the cause its words hold (a run's own sentence around it, "Test aborted: ... .", left out).
QString LostRunStatus(const RunEnd& end);
QString LostRunResult(const RunEnd& end);
// As LostRunStatus for a run whose first end was another (a Stop) and that lost the source after it:
// `failure` as RunOutcome::LinkFailure gives it. Empty when it is empty.
QString LostRunStatus(const QString& failure);

// A run (see above).
class RunOutcome {
public:
    using End = RunEnd::Kind;
    struct State;

    // Finishes the run it began when it goes (on every way out of the run's body), even when the outcome
    // has begun another run meanwhile; moved, the new one does.
    class Scope {
    public:
        Scope(Scope&& other) noexcept;
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Scope& operator=(Scope&&) = delete;
        ~Scope();

    private:
        friend class RunOutcome;
        explicit Scope(std::shared_ptr<State> state);
        std::shared_ptr<State> mState;
        // What other reads find in the source's queues while the run goes on is the run's too.
        std::unique_ptr<RunErrorHold> mHold;
    };

    RunOutcome();
    // One run, one object: a service that needs the run holds a reference or a pointer to it.
    RunOutcome(const RunOutcome&) = delete;
    RunOutcome& operator=(const RunOutcome&) = delete;

    // The words the run's own texts give a lost source in, around `cause` (LostLinkCause's clause); the
    // cause as it stands unless set. Kept from run to run.
    void SetLostWords(std::function<QString(const QString& cause)> words);

    // A new run: nothing has ended it, it has commanded unit 0 only. Hold the scope for the run's body.
    [[nodiscard]] Scope Begin();
    // The run is over: nothing more is recorded for it. Its end stays as it was decided.
    void Finish();
    // Whether the run is between Begin and Finish.
    bool Running() const;
    // The units the run commanded so far: 0, and each further unit a command of the run went to.
    QList<int> Units() const;

    // ---- The run's traffic.
    // A checked send of the run (SendCommand): the outcome of its error check (a flag whose first entry came
    // without a number is refused; a send that failed is refused with its text). Not taken: the caller
    // decides (TakeEndsRun). A send asked inside another step's wait (a handler's) is queued: `deferred`, no
    // refusal. Once the run has lost its source the command goes out unchecked and the read says the check
    // was not made (lost).
    RunErrors Send(int offset, const QString& command);
    // A plain send of the run (SendCommandNoCheck).
    void SendNoCheck(int offset, const QString& command);
    // A command to `offset` that other code sent for the run (a shared service's send).
    void Commanded(int offset);
    // A query of the run as its answer (io/queryanswer.h): refused or lost apart from a reply, the reply in the
    // form it is read by. A reply the source left out ends the run as lost with what became of the query
    // (LoseLink; also when the read pass the run belongs to lost the source and the exchange skipped the
    // query); a query refused because another exchange step was in progress ends it as failed, saying so.
    // Once the run has lost its source the query is not sent: it is lost with the run's loss.
    QueryAnswer Ask(int offset, const QString& query, int timeoutSeconds);

    // Takes a queue read; true when it ends the run (refused, or a check left unanswered). A run already
    // ended keeps its first end.
    bool TakeEndsRun(const RunErrors& read);
    // The queues of the units this run commanded; the caller takes it. Once the run has lost its source
    // nothing is read: the read is the lost one (LostRead).
    RunErrors ReadErrors();
    // Reads and drops the queues of `units` (DiscardRunErrors; every unit of the source when empty): true
    // when a read got no reply, which ends the run as lost, or when the run has lost its source already (the
    // queues are not read then).
    bool DiscardEndsRun(const QList<int>& units = {});
    // The read of a run that has lost its source: the check not made, with what lost it.
    RunErrors LostRead() const;
    // A reply the source left out (a query, a poll), said by `failure`; the first end stays.
    void LoseLink(const QString& failure);
    // As above, with what became of the query: its cause is LostLinkCause's, in the run's words
    // (SetLostWords). Nothing when nothing was lost (Kind::None).
    void LoseLink(const LinkLoss& loss);
    // As above, the run naming it in `words` of its own.
    void LoseLink(const LinkLoss& loss, const QString& words);
    // A failure of the run's own (a bound passed, a test the source never completed), said by `failure`:
    // the run ends with it unless something ended it first.
    void Fail(const QString& failure);
    // The operator's stop (a close, the program's end): the end when nothing else has ended the run.
    void Stop();
    bool StopAsked() const;
    // The operator opened the output relay from the main window: every run between Begin and Finish that
    // nothing ended yet ends now as stopped with the output opened (RunEnd::outputOpened), whatever follows
    // (the refused or idle polls after the relay's abort make it neither failed nor completed).
    static void EndRunsForOutputOpened();

    // How the run ends (so far).
    End Ending() const;
    // Refused, lost or failed: the run goes no further than its end sequence.
    bool Ended() const;
    bool Refused() const { return Ending() == End::Refused; }
    // The source left a reply out (also after another end): nothing more is asked of it, and its restore
    // goes out unchecked.
    bool LinkLost() const;
    // The read that ended the run (refused, or its check lost).
    const RunErrors& Read() const;
    // What lost the source: the first text LoseLink was given, or the lost check's cause.
    const QString& LinkFailure() const;
    // The run's end, for its texts.
    RunEnd TheEnd() const;

private:
    std::shared_ptr<State> mState;
    std::function<QString(const QString&)> mLostWords;
};

// A plain send (SendCommandNoCheck), as `run`'s when there is one.
void SendNoCheckFor(RunOutcome* run, int offset, const QString& command);
// A query as `run`'s when there is one (RunOutcome::Ask), else AskSource.
QueryAnswer AskFor(RunOutcome* run, int offset, const QString& query, int timeoutSeconds);

struct FetchedBlock;
// What became of a block fetch `query` (FetchBlock) that a run lost its source at: not sent because the link
// still owes an earlier reply, or written and left without a byte (the source silent, or the connection
// closed). Kind::None when something came, or when the fetch was not sent for another reason or its write
// failed (the link itself is sound then).
LinkLoss FetchLoss(const FetchedBlock& fetched, const QString& query);
