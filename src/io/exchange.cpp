#include "io/exchange.h"

#include "io/busmonitor.h"
#include "io/busypointer.h"
#include "core/globals.h"
#include "io/lantransport.h"
#include "io/lostlink.h"
#include "core/host.h"
#include "io/owedreply.h"
#include "io/readpass.h"
#include "io/replyread.h"
#include "io/retry.h"
#include "core/scopedflag.h"
#include "io/streamtransport.h"
#include "io/transport.h"
#include "io/interfaceobjects.h"
#include "io/waits.h"
#include "platform/clock.h"
#include "platform/checkednumber.h"
#include "platform/leadingnumber.h"
#include "platform/windowlifetime.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace {

// The syntax of the source: old-syntax sources take a trailing blank after a command.
QString AdaptCommand(const QString& command)
{
    return UsesNewSyntax() ? command : command + QLatin1Char(' ');
}

// A query for the source's syntax: old-syntax sources also wait for measurements to finish (";*wai").
QString AdaptQuery(const QString& query)
{
    if (UsesNewSyntax()) return query;
    QString wire = query;
    const QString upper = wire.toUpper();
    if (upper.contains(QLatin1String("MEAS")) || upper.contains(QLatin1String("FETC"))) wire += QStringLiteral(";*wai");
    return wire + QLatin1Char(' ');
}

// ---- Steps.
// The steps on the stack: a step's nested waits (and the handlers run in them) count as inside it.
int sSteps = 0;
// Counts the outermost steps begun: what one step found out lasts while it does.
quint64 sStepSerial = 0;
// The query waiting for its reply.
QString sWaitingQuery;

void EnterStep()
{
    if (sSteps++ == 0) ++sStepSerial;
}

class Step {
public:
    Step() { EnterStep(); }
    ~Step() { --sSteps; }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
};

bool SourceReleased();

// Puts the source in remote state before a step's traffic where the interface wants it: ticking the main
// window's box runs its handler, whose lock is a step of its own. Done before the step begins; never once
// the source has been released (that traffic writes nothing, and the box stays as the close left it).
void EnsureRemote(Transport* transport)
{
    if (SourceReleased()) return;
    if (transport && transport->NeedsRemoteBeforeTraffic() && !panelHost().FrontPanelLockTicked())
        panelHost().TickFrontPanelLock();
}

// ---- The command queue.
// What a queue entry does when it goes out: a plain send, a checked send, an error-queue read asked for
// while a step was in progress (its result goes to the caller's `done`, or else to status-bar panel 1),
// the front-panel lock, a measurement command, or the return to local control.
enum class QueuedKind { Plain, Checked, ErrorCheck, Lock, Unlock, Measurement, Local };
struct QueuedCommand {
    int offset = 0;
    QString command;
    QueuedKind kind = QueuedKind::Plain;
    std::function<void(const QString&)> done;
    bool furtherUnits = false;
    std::function<void(const QStringList&, bool)> lockDone;
    QPointer<QWidget> asker;   // the lock's: the window whose code asked for it
    int keptOpen = 0;          // the power cut's hold it belongs to (queued when the cut went out); 0: none
};
QList<QueuedCommand> sQueue;
bool sDraining = false;

bool Queueing() { return sDraining || !sQueue.isEmpty() || sSteps > 0; }

// The source has been released (returned to local control at the program's end): nothing more is written
// to it, whatever would still resume after the release.
bool sReleased = false;
bool SourceReleased() { return sReleased; }

// ---- A run's error entries (RunErrorHold).
// The runs under way, each with the wait depth it began at; the last is the one whose waits run handlers. A
// handler the operator's power cut came in the wait of holds its entries as a run does, until it returns
// (`handler`, its mark; id 0): the cut's error read is beside it.
struct HeldRun {
    int id = 0;
    int waitDepth = 0;
    quint64 handler = 0;
};
QList<HeldRun> sHeldRuns;
int sNextHeldRun = 1;
// The entries other reads found while a run went on, per link (Transport::LinkName).
QHash<QString, QStringList> sRunHeld;
// The links a run under way wrote a command of its own to without a check of its own since it last read the
// queue: only then may an entry another read finds there be the run's.
QSet<QString> sRunUnchecked;

// An action asked inside a step's wait runs now (RunWhenStepEnds).
bool sRunningStepEndActions = false;
// The operator's power cut runs now (CutPowerWhenStepEnds).
bool sCutting = false;

// The holds of handlers that have returned go.
void PruneHandlerHolds()
{
    sHeldRuns.removeIf([](const HeldRun& r) { return r.handler != 0 && !HandlerStillOnStack(r.handler); });
    if (sHeldRuns.isEmpty()) {
        sRunHeld.clear();
        sRunUnchecked.clear();
    }
}

// Whether a read now is not the run's own: queued by a handler inside a step's wait (a command, or an action
// waiting for the step to end), or made by one inside one of the run's waits.
bool ReadBesideRun()
{
    return sDraining || sRunningStepEndActions || sCutting || WaitDepth() > sHeldRuns.last().waitDepth;
}

// Whether an entry read now beside the run may be one the run's own commands made: the run wrote a command
// it did not check to the link since it last read its queue. An entry of a command sent before the run began,
// or by another window, is none of the run's.
bool RunMayOwnEntries(const Transport& transport)
{
    return !sHeldRuns.isEmpty() && sRunUnchecked.contains(transport.LinkName());
}

// A command of the run's own written without its check.
void NoteRunUnchecked(const Transport& transport)
{
    PruneHandlerHolds();
    if (!sHeldRuns.isEmpty() && !ReadBesideRun()) sRunUnchecked.insert(transport.LinkName());
}

// A queue read made while a run goes on: beside the run, what it found is held for the run too when the run's
// own unchecked commands may have made it; the run's own read gets what was held first.
void ShareWithRun(const Transport& transport, ErrorQueueRead& read)
{
    PruneHandlerHolds();
    if (sHeldRuns.isEmpty()) return;
    const QString link = transport.LinkName();
    if (ReadBesideRun()) {
        if (!RunMayOwnEntries(transport)) return;
        for (const QString& entry : SourceErrorEntries(read.text))
            if (LostCheckCause(entry).isEmpty()) sRunHeld[link] << entry;
        return;
    }
    // The run's own read: what is in the queue from here on is its commands' alone.
    sRunUnchecked.remove(link);
    const QStringList held = sRunHeld.take(link);
    if (!held.isEmpty()) read.text = held.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + read.text;
}

// ---- Who owns the source (SourceOwnerGuard, SourceOwnershipLifted, OperatorPowerCut).
SourceOwnerGuard sOwnerGuard;
// The wait depth of the code whose requests go out under another window's run (SourceOwnershipLifted: the
// operator's power cut, the program's close); -1: none.
int sLiftDepth = -1;

SourceOwnership Ownership() { return sOwnerGuard ? sOwnerGuard() : SourceOwnership{}; }

bool OwnershipLiftedHere() { return sLiftDepth >= 0 && sLiftDepth == WaitDepth(); }

// For its lifetime the code that runs is another's than the code that lifted ownership, though it runs at its
// depth: a follow-up waiting for a step, a queued command's `done`.
class OthersCode {
public:
    OthersCode() : mSaved(std::exchange(sLiftDepth, -1)) {}
    ~OthersCode() { sLiftDepth = mSaved; }
    OthersCode(const OthersCode&) = delete;
    OthersCode& operator=(const OthersCode&) = delete;

private:
    int mSaved;
};

// The refusal of what the code that runs now would ask of the source, said in status-bar panel 1; empty when
// it goes out (no run owns the source, or the code is the run's, or it lifted ownership for itself).
QString RefusedForOwner()
{
    if (OwnershipLiftedHere()) return {};
    const QString refusal = Ownership().refusal;
    if (!refusal.isEmpty()) statusHost().SetStatusText(1, refusal);
    return refusal;
}

// ---- What was in progress at the operator's power cut (OperatorPowerCut).
// One power cut's hold on the relay: the runs under way then (RunErrorHold ids; none held but a run owning
// the source: while any does), the handler that waited below the Open (OutermostWaitingHandler), and the
// follow-ups that waited for a step then.
struct KeptOpen {
    int id = 0;
    QList<int> runs;
    bool anyRun = false;
    quint64 handler = 0;
};
QList<KeptOpen> sKeptOpen;
int sNextKeptOpen = 1;
// The hold whose follow-up runs now (0: none).
int sFollowUpOf = 0;
// The handler that waited below the power cut running now, noted when the operator asked for it.
quint64 sCutAskedIn = 0;
// What panel 1 said for a command not sent, and the handler that sent it (TakeRelayKeptOpenText).
QString sKeptOpenText;
quint64 sKeptOpenTextHandler = 0;

bool HeldRunGoesOn(int id)
{
    return std::any_of(sHeldRuns.cbegin(), sHeldRuns.cend(), [id](const HeldRun& r) { return r.id == id; });
}

bool KeptOpenHolds(const KeptOpen& k)
{
    if (k.id == sFollowUpOf) return true;
    if (HandlerStillOnStack(k.handler)) return true;
    if (std::any_of(k.runs.cbegin(), k.runs.cend(), HeldRunGoesOn)) return true;
    return k.runs.isEmpty() && k.anyRun && Ownership().runUnderWay;
}

// Whether a power cut still keeps the relay open: what was in progress at it still goes on.
bool RelayKeptOpen()
{
    sKeptOpen.removeIf([](const KeptOpen& k) { return !KeptOpenHolds(k); });
    return !sKeptOpen.isEmpty();
}

// Whether `command` may close the output relay: it sets the output on, or recalls a register (which may hold
// the output on).
bool MayCloseOutputRelay(const QString& command)
{
    static const QRegularExpression recall(QStringLiteral("^\\s*\\*rcl\\b"), QRegularExpression::CaseInsensitiveOption);
    if (ClosesOutputRelay(command)) return true;
    const QStringList parts = command.split(QLatin1Char(';'));
    return std::any_of(parts.cbegin(), parts.cend(), [](const QString& part) { return recall.match(part).hasMatch(); });
}

// A command not sent because it would close the relay the operator opened while it was in progress: said in
// panel 1.
bool KeepsRelayOpen(const QString& command)
{
    if (!MayCloseOutputRelay(command) || !RelayKeptOpen()) return false;
    sKeptOpenText = QStringLiteral("\"") + command.trimmed() + QStringLiteral("\" not sent: the output relay was opened by the operator.");
    sKeptOpenTextHandler = OutermostHandlerOnStack();
    statusHost().SetStatusText(1, sKeptOpenText);
    return true;
}

// The same for what belonged to the hold `keptOpen` when the cut went out (a queued command).
bool KeepsRelayOpenFor(const QString& command, int keptOpen)
{
    const int outer = std::exchange(sFollowUpOf, keptOpen);
    const bool kept = KeepsRelayOpen(command);
    sFollowUpOf = outer;
    return kept;
}

void SendChecked(int offset, const QString& command, QString* result, ErrorQueueRead* check = nullptr);
void SendPlain(int offset, const QString& command);
ErrorQueueRead ReadErrorQueue(int offset);
ErrorQueueRead ReadQueueOn(Transport* transport, int offset, bool whole = false);
void RunLock(bool lock, bool furtherUnits, const std::function<void(const QStringList&, bool)>& done);
void WriteMeasurementNow(int offset, const QString& command);
void ReturnToLocalNow();

// ---- Actions waiting for the step in progress to end (RunWhenStepEnds, CutPowerWhenStepEnds).
struct StepEndAction {
    std::function<void()> action;
    std::function<void()> notRun;
    qint64 deadlineMs = 0;   // program clock
    // It runs from the event loop with no step in progress at all (AfterQueuedCommands), never at a step's
    // end inside the wait of the code below.
    bool fromLoopOnly = false;
    // The power cut's hold it belongs to (KeptOpen: it waited when the cut went out); 0: none.
    int keptOpen = 0;
    // A power cut's: the handler that waited below it when the operator asked for it.
    quint64 askedIn = 0;
};
QList<StepEndAction> sStepEndActions;
// The operator's power cuts waiting for the step in progress (CutPowerWhenStepEnds): they go first.
QList<StepEndAction> sPowerCuts;
// The commands queued behind the step the power cut running now waited for: set aside, they go out after it.
QList<QueuedCommand> sQueueBehindCut;
bool sStepEndLookArmed = false;
// How often waiting actions look again, from a timer, for a step that ended without the exchange seeing it
// (program clock ms), and whether their bound has passed.
constexpr int kStepEndLookMs = 50;

// Runs the waiting actions in order once nothing is in progress; one at a time, each whole. `fromLoop`: asked
// from the event loop's look, where those waiting for no step at all may run too.
void RunStepEndActions(bool fromLoop = false)
{
    static bool running = false;   // one pass at a time: what an action asks does not run the others inside it
    if (running || sCutting || Queueing()) return;
    ScopedFlag pass(running);
    for (int i = 0; i < sStepEndActions.size() && !Queueing();) {
        if (sStepEndActions[i].fromLoopOnly) {
            if (!fromLoop || StepInProgress()) {
                ++i;
                continue;
            }
            const StepEndAction then = sStepEndActions.takeAt(i);
            const OthersCode notTheLifted;
            const int keptOpen = std::exchange(sFollowUpOf, then.keptOpen);
            then.action();
            sFollowUpOf = keptOpen;
            continue;
        }
        const StepEndAction next = sStepEndActions.takeAt(i);
        ScopedFlag beside(sRunningStepEndActions);
        const ReadPass::Aside notThePass;   // asked inside a step's wait: no code of a pass
        const OthersCode notTheLifted;
        const int keptOpen = std::exchange(sFollowUpOf, next.keptOpen);
        next.action();
        sFollowUpOf = keptOpen;
    }
}

// Runs the operator's power cuts waiting for the step that has ended, before anything queued behind it: the
// commands queued meanwhile wait for them, and go out after.
void RunPowerCuts()
{
    if (sCutting || sPowerCuts.isEmpty() || sSteps > 0 || sDraining) return;
    ScopedFlag cutting(sCutting);
    sQueueBehindCut = std::exchange(sQueue, {});
    const ReadPass::Aside notThePass;   // the cut is no code of the pass it ends inside
    while (!sPowerCuts.isEmpty()) {
        const StepEndAction cut = sPowerCuts.takeFirst();
        const quint64 asked = std::exchange(sCutAskedIn, cut.askedIn);
        cut.action();
        sCutAskedIn = asked;
    }
    sQueue = std::exchange(sQueueBehindCut, {}) + sQueue;
}

void LookAtStepEndActions();

void ArmStepEndLook(int clockMs = kStepEndLookMs)
{
    if (sStepEndLookArmed || (sStepEndActions.isEmpty() && sPowerCuts.isEmpty())) return;
    sStepEndLookArmed = true;
    QTimer::singleShot(int(std::max<qint64>(clockMs > 0 ? 1 : 0, Clock::ToRealMs(clockMs))), [] {
        sStepEndLookArmed = false;
        LookAtStepEndActions();
    });
}

// Those of `actions` whose bound has passed: taken out, to be told by their own words.
QList<StepEndAction> TakeOverdue(QList<StepEndAction>& actions, qint64 now)
{
    QList<StepEndAction> dropped;
    for (auto it = actions.begin(); it != actions.end();) {
        if (now < it->deadlineMs) {
            ++it;
            continue;
        }
        dropped.append(std::move(*it));
        it = actions.erase(it);
    }
    return dropped;
}

void LookAtStepEndActions()
{
    RunPowerCuts();
    RunStepEndActions(true);
    const qint64 now = Clock::NowMs();
    const QList<StepEndAction> dropped = TakeOverdue(sPowerCuts, now) + TakeOverdue(sStepEndActions, now);
    ArmStepEndLook();
    for (const StepEndAction& d : dropped)
        if (d.notRun) d.notRun();
}

void DrainCommands();

// Sends the queue in order once no step is in progress; commands queued meanwhile join its end. Then the
// actions waiting for the step to end run.
void DrainQueue()
{
    if (sSteps > 0 || sDraining) return;
    RunPowerCuts();
    DrainCommands();
    RunPowerCuts();
    RunStepEndActions();
}

void DrainCommands()
{
    if (sQueue.isEmpty()) return;
    ScopedFlag draining(sDraining);
    const ReadPass::Aside notThePass;   // what others issued inside a step's wait is theirs, not a pass's
    while (!sQueue.isEmpty()) {
        if (!sPowerCuts.isEmpty()) {
            // The operator's power cut asked during the last queued step goes before the next.
            sDraining = false;
            RunPowerCuts();
            sDraining = true;
            if (sQueue.isEmpty()) break;
        }
        const QueuedCommand next = sQueue.takeFirst();
        QString result;
        ErrorQueueRead check;
        switch (next.kind) {
        case QueuedKind::Checked:
        case QueuedKind::Plain:
            // Queued before the operator opened the relay: what would close it again is not sent.
            if (KeepsRelayOpenFor(next.command, next.keptOpen)) {
                if (next.kind == QueuedKind::Plain) continue;
                break;
            }
            if (next.kind == QueuedKind::Checked) SendChecked(next.offset, next.command, &result, &check);
            else SendPlain(next.offset, next.command);
            break;
        case QueuedKind::ErrorCheck:
            check = ReadErrorQueue(next.offset);
            result = check.text;
            break;
        case QueuedKind::Lock:
        case QueuedKind::Unlock: {
            // Decided as the code that asked for it: under another window's run it is refused, nothing written.
            const WindowHandlerScope asker(next.asker.data());
            try {
                if (!RefusedForOwner().isEmpty()) {
                    const OthersCode notTheLifted;
                    if (next.lockDone) next.lockDone({}, true);
                } else {
                    RunLock(next.kind == QueuedKind::Lock, next.furtherUnits, next.lockDone);
                }
            } catch (const ProgramError& e) {
                ReportExchangeError(e);
            }
            continue;
        }
        case QueuedKind::Measurement: WriteMeasurementNow(next.offset, next.command); continue;
        case QueuedKind::Local: ReturnToLocalNow(); continue;
        }
        const OthersCode notTheLifted;
        if (next.done) next.done(result);
        else if (!result.isEmpty()) statusHost().SetStatusText(1, result);
    }
}

void Enqueue(int offset, const QString& command, QueuedKind kind, std::function<void(const QString&)> done)
{
    sQueue.append({offset, command, kind, std::move(done), false, {}, {}, 0});
}

// A query's outcome: the reply, and whether it was lost (asked and no whole reply came, or refused).
struct QueryOutcome {
    QString reply;
    bool lost = false;
    LinkLoss loss;    // what became of it when lost
};

QueryOutcome AskInStep(Transport* transport, int offset, const QString& query, int timeoutSeconds);

// Entries the way back in step makes the source queue: "-410" (a reply the source dropped when the next
// message came) and "-420" (a read with nothing to say); and "-113" where a marker went unanswered on a link
// that started afresh (a source that does not know "*ESE").
bool OwnLinkEntry(const QString& entry, OwnEntries left)
{
    const double code = LeadingNumber(entry);
    return code == -410 || code == -420 || (code == -113 && left == OwnEntries::AndUnknownHeaders);
}

// Shows a write failure the interface gave up on (a serial write's error after its retry) where the exchange
// shows its failures.
void ReportWriteFailure(Transport* transport)
{
    if (!transport) return;
    if (const auto failure = transport->TakeWriteFailure()) ReportExchangeError(*failure);
}

// What became of a query not written because the link could not be brought back in step: the connection
// closed, or the link still out of step.
LinkLoss NotInStepLoss(const Transport& transport, const QString& query)
{
    if (!transport.IsOpen() && !transport.RepliesOutliveTheConnection()) return LinkLoss::Closed(query);
    return LinkLoss::OutOfStep(query, LastUnansweredQuery(transport));
}

// A reply owed from the moment its query has been written until its read ends whole: noted before the read,
// so that no raise, time-out or bound between the two can leave it unnoted.
class OwedNote {
public:
    OwedNote(Transport& transport, const OwedReply& owed) : mTransport(transport), mNote(NoteOwedReply(transport, owed)) {}
    // The read ended: whole, or with what came of the reply (a connection that closed owes nothing where its
    // replies cannot outlive it).
    void Ended(bool whole, OwedReply owed)
    {
        if (whole || (!mTransport.IsOpen() && !mTransport.RepliesOutliveTheConnection())) SettleOwedReply(mTransport, mNote);
        else ReviseOwedReply(mTransport, mNote, std::move(owed));
    }

private:
    Transport& mTransport;
    quint64 mNote;
};

// The step (sStepSerial) that found the link out of step, and the link: it asks that link nothing more.
quint64 sOutOfStepSerial = 0;
QString sOutOfStepLink;

// The entries of the source's error queue that the commands before a way back made, read there: they are no
// later command's, not even of an error-queue read asked for (a later command's check). They are the
// commands' whose checks got no reply, and shown in status-bar panel 1 naming the newest of them when there
// was one; a run under way holds them only where its own unchecked commands may have made them.
// `whole`: the queue was read to its end.
void ReportEntriesFoundOnTheWayBack(Transport& transport, const QStringList& entries, bool whole)
{
    if (entries.isEmpty() && !whole) return;
    const QString command = TakeLostCheckCommand(transport);
    if (entries.isEmpty()) return;
    PruneHandlerHolds();
    if (!sHeldRuns.isEmpty() && !ReadBesideRun() && RunMayOwnEntries(transport)) sRunHeld[transport.LinkName()] << entries;
    const QString whose = command.isEmpty() ? QStringLiteral("an earlier command")
                                            : QStringLiteral("\"") + command + QStringLiteral("\"");
    statusHost().SetStatusText(1, QStringLiteral("The source's error queue held, for ") + whose + QStringLiteral(": ") +
                                      entries.join(QStringLiteral("; ")));
}

// Brings the link back in step when it owes a reply (owedreply.h), once a step at most: a step that found it
// out of step does not try again. Then, and at the first step after the link started afresh, reads the
// source's error queue whole: the way back's own entries are dropped, and every other entry, made by the
// commands before this step, is reported as theirs (never as the step's own command's). False when the link
// could not be brought in step, or its queue not read.
bool BringBackInStep(Transport& transport, int offset, int waitMs)
{
    static bool inside = false;
    const bool owes = OwedReplyCount(transport) > 0;
    // The read below asks in step; when it owes its own reply the link is not in step.
    if (!owes && (inside || OwnEntriesLeft(transport) == OwnEntries::None)) return true;
    if (inside) return false;
    if (sOutOfStepSerial == sStepSerial && sOutOfStepLink == transport.LinkName()) return false;
    ScopedFlag guard(inside);
    const auto outOfStep = [&] {
        sOutOfStepSerial = sStepSerial;
        sOutOfStepLink = transport.LinkName();
        return false;
    };
    if (owes && !BringLinkInStep(transport, !UsesNewSyntax(), waitMs)) return outOfStep();
    const ErrorQueueRead read = ReadQueueOn(&transport, offset, true);
    const OwnEntries left = OwnEntriesLeft(transport);
    QStringList entries;
    for (const QString& entry : SourceErrorEntries(read.text))
        if (LostCheckCause(entry).isEmpty() && !OwnLinkEntry(entry, left)) entries << entry;
    if (!read.unnamed.isEmpty() && entries.isEmpty()) entries << read.unnamed;
    if (ErrorCheckLost(read.text)) {
        // What was read is reported; the rest stays for the next way back's read.
        ReportEntriesFoundOnTheWayBack(transport, entries, false);
        return outOfStep();
    }
    NoteOwnEntriesRead(transport);
    ReportEntriesFoundOnTheWayBack(transport, entries, true);
    return true;
}

// A query lost to a failure in words of its own (a write or read the interface reported): within a read pass
// the pass gives the one report, else the status bar shows the failure.
QueryOutcome LostToFailure(const LinkLoss& loss, const QString& words)
{
    if (ReadPass::Active()) ReadPass::NoteLoss(loss);
    else ReportExchangeError(ProgramError(0, words));
    return {QString(), true, loss};
}

// The query of a step: the link brought in step, the query written, its reply read; a reply that does not
// come whole is owed. Within a read pass a loss is the pass's.
QueryOutcome AskInStep(Transport* transport, int offset, const QString& query, int timeoutSeconds)
{
    if (sReleased) return {QString(), true, LinkLoss::Closed(query)};
    const bool asked = transport && transport->QueriesUnit(offset);
    const QString wire = AdaptQuery(query);
    if (asked) {
        try {
            if (!BringBackInStep(*transport, offset, timeoutSeconds * 1000)) {
                // The query is not written: the link still owes an earlier reply (or its connection closed).
                const LinkLoss loss = NotInStepLoss(*transport, query);
                ReadPass::NoteLoss(loss);
                return {QString(), true, loss};
            }
        } catch (const ProgramError& e) {
            return LostToFailure(LinkLoss::Silent(query, e.Description()), e.Description());
        }
    }
    ScopedFlag waiting(sWaitingQuery, query);
    LogBusCommand(wire);
    if (!asked) {
        LogBusResponse(QString());
        return {};
    }
    bool written = false;
    try {
        written = transport->WriteQuery(wire);
    } catch (const ProgramError& e) {
        ReportWriteFailure(transport);
        const LinkLoss loss = !transport->IsOpen() ? LinkLoss::Closed(query) : LinkLoss::Silent(query, e.Description());
        return LostToFailure(loss, e.Description());
    }
    ReportWriteFailure(transport);
    QueryOutcome outcome;
    if (!written) {
        LogBusResponse(QString());
        outcome.loss = transport->IsOpen() ? LinkLoss::Silent(query) : LinkLoss::Closed(query);
        ReadPass::NoteLoss(outcome.loss);
        outcome.lost = true;
        return outcome;
    }
    // Written: the reply is owed from here until its read ends whole, whatever raises on the way.
    OwedReply owed;
    owed.query = wire;
    owed.waitMs = timeoutSeconds * 1000;
    OwedNote note(*transport, owed);
    ReplyWait wait;
    try {
        wait = transport->AwaitReply(wire, timeoutSeconds);
    } catch (const ProgramError& e) {
        return LostToFailure(LinkLoss::Silent(query, e.Description()), e.Description());
    }
    owed.waitMs = wait.waitMs;
    owed.busTimeout = wait.busTimeout;
    const ReplyRead read = ReadWholeReply(*transport, wait);
    transport->EndRead(wait);
    owed.received = read.data;
    note.Ended(read.whole, owed);
    QString reply = QString::fromLatin1(ReplyLineText(read.data));
    if (transport->RepliesEndAtCarriageReturn()) {
        const qsizetype cr = reply.indexOf(QLatin1Char('\r'));
        if (cr >= 0) reply.truncate(cr);
    }
    if (read.whole) {
        LogBusResponse(reply);
        outcome.reply = reply;
        return outcome;
    }
    outcome.lost = true;
    if (!transport->IsOpen()) {
        outcome.loss = LinkLoss::Closed(query);
    } else if (read.tooLong) {
        // The code's own bound: a reply that long is no reading (and the rest of it is owed).
        outcome.loss = LinkLoss::Unreadable(query, ReplyTooLongText());
        return LostToFailure(outcome.loss, SentenceStart(LostLinkCause(outcome.loss)) + QLatin1Char('.'));
    } else if (!read.failure.isEmpty()) {
        return LostToFailure(LinkLoss::Silent(query, read.failure), read.failure);
    } else {
        outcome.loss = LinkLoss::Silent(query);
    }
    LogBusResponse(reply);
    ReadPass::NoteLoss(outcome.loss);
    return outcome;
}

QueryOutcome RunQuery(int offset, const QString& query, int timeoutSeconds)
{
    gRetryOnce = true;
    if (ReadPass::Skipping()) return {};
    // Another step is in progress (this runs inside its wait), or commands issued before wait in the queue
    // (this runs from a queued command's `done`): refuse; nothing is written.
    const auto inUse = [] { return sSteps > 0 || !sQueue.isEmpty(); };
    if (inUse()) return {QString(), true, LinkLoss::InUse(query)};
    Transport* const transport = SourceTransport(offset);
    EnsureRemote(transport);
    if (inUse()) return {QString(), true, LinkLoss::InUse(query)};
    const Step step;
    const BusyPointerScope pointer;
    return AskInStep(transport, offset, query, timeoutSeconds);
}

// The line of an error check that got no reply.
QString LostCheckText(const LinkLoss& loss)
{
    return QString::fromLatin1(kErrorCheckLost) + LostLinkCause(loss);
}

} // namespace

bool ErrorEntryUnnamed(const QString& reply)
{
    bool digits = false;
    LeadingNumber(reply, &digits);
    return !digits && !reply.trimmed().isEmpty();
}

int EsrErrorBits(const QString& reply)
{
    // No reply: nothing to read (a lost reply is the caller's report).
    if (reply.trimmed().isEmpty()) return 0;
    bool digits = false;
    const auto value = IntegerIfInRange<uint8_t>(LeadingNumber(reply, &digits));
    // A reply that is no register value is an error of its own: the queue says what went wrong.
    if (!digits || !value) return 0x3C;
    return *value & 0x3C;
}

bool UsesNewSyntax()
{
    if (gModelIndex == 11 || gModelIndex == 12 || gModelIndex == 23) return true;
    return gFirmwareRevNum >= 4.0;
}

int PacingDelayMs(const QString& command, int interfaceType)
{
    const QString upper = command.toUpper();
    auto pick = [interfaceType](int rs232, int gpib, int lan) {
        switch (interfaceType) {
        case InterfaceRs232: return rs232;
        case InterfaceNiGpib:
        case InterfaceSiclGpib: return gpib;
        default: return lan;
        }
    };
    if (upper.contains(QLatin1String("RANG")) || upper.contains(QLatin1String("TRAC:DEL"))) return pick(2500, 2200, 1200);
    if (upper.contains(QLatin1String("TRAC:DEF")) || upper.contains(QLatin1String("LIM:"))) return pick(1500, 1200, 1200);
    if (upper.contains(QLatin1String("SOURCE:MODE"))) return pick(1500, 1200, 1200);
    return gCmdDelay;
}

namespace {

// A checked send is one step: the write, its pacing and the error check of the unit that got it.
void SendChecked(int offset, const QString& command, QString* resultOut, ErrorQueueRead* check)
{
    gRetryOnce = true;
    if (ReadPass::Skipping() || sReleased) return;
    Transport* const transport = SourceTransport(offset);
    EnsureRemote(transport);
    const Step step;
    QString result;
    // A link that owes a reply comes back in step before the command goes out, so that what the way back
    // reads of the queue was made before it; a link that stays out of step gets the command all the same,
    // and its check is lost.
    if (transport && transport->QueriesUnit(offset)) {
        try {
            BringBackInStep(*transport, offset, kErrorCheckSeconds * 1000);
        } catch (const ProgramError& e) {
            ReportExchangeError(e);
        }
    }
    try {
        LogBusCommand(command, false);
        if (!transport) {
            *resultOut = result;
            return;
        }
        const BusyPointerScope pointer;
        const QString wire = AdaptCommand(command);
        result = transport->WriteChecked(wire);
        NoteCommandWritten(*transport, command);
        ReportWriteFailure(transport);
        Delay(float(PacingDelayMs(wire, transport->InterfaceCode())));
        if (wire.toUpper().contains(QLatin1String("PONS:"))) Delay(3.0f * float(gCmdDelay));
        ErrorQueueRead read = ReadErrorQueue(offset);   // the queue of the unit that got the command
        NameLostCheckAfter(command, read.text, read.loss);
        const QString& errors = read.text;
        // Its entries may still come: those the way back later reads are named as this command's.
        if (read.loss.Lost()) NoteCheckLost(*transport, command);
        if (check) *check = read;
        // A send that failed says so; the check that then got no reply adds nothing to it.
        if (!errors.isEmpty() && (result.isEmpty() || !ErrorCheckLost(errors))) result = errors;
    } catch (const ProgramError& e) {
        ReportExchangeError(e);
    }
    *resultOut = result;
}

void SendPlain(int offset, const QString& command)
{
    gRetryOnce = false;
    if (ReadPass::Skipping() || sReleased) return;
    Transport* const transport = SourceTransport(offset);
    EnsureRemote(transport);
    const Step step;
    try {
        LogBusCommand(command);
        if (transport) {
            transport->WritePlain(command);
            NoteCommandWritten(*transport, command);
            NoteRunUnchecked(*transport);
        }
        ReportWriteFailure(transport);
    } catch (const ProgramError& e) {
        ReportExchangeError(e);
    }
}

void RunLock(bool lock, bool furtherUnits, const std::function<void(const QStringList&, bool)>& done)
{
    Transport* const transport = sReleased ? nullptr : SourceTransport();
    QStringList failures;
    bool stop = false;
    if (transport) {
        const Step step;
        failures = lock ? transport->LockFrontPanel(furtherUnits, &stop) : transport->UnlockFrontPanel(&stop);
        ReportWriteFailure(transport);
    }
    if (done) done(failures, stop);
}

} // namespace

bool ExchangeInUse() { return Queueing(); }

QString StepInProgressText()
{
    if (gWattHourBusy) return QStringLiteral("a watt-hour meter reading is in progress");
    if (gMeasBusy) return QStringLiteral("a measurement pass is in progress");
    if (Queueing()) return QStringLiteral("the exchange with the source is in use");
    if (InsideAHandlersWait()) return QStringLiteral("another action is still in progress");
    return QString();
}

bool StepInProgress() { return !StepInProgressText().isEmpty(); }

QString StepInProgressRefusal(const QString& lead)
{
    const QString what = StepInProgressText();
    return what.isEmpty() ? QString() : lead + QStringLiteral(": ") + what + QLatin1Char('.');
}

void AfterQueuedCommands(std::function<void()> then)
{
    if (!then || gProgramClosing) return;
    sStepEndActions.append({[then = std::move(then)] {
                                if (!gProgramClosing) then();
                            },
                            [] {
                                const QString lead = QStringLiteral("Not done after the queued commands");
                                const QString refusal = StepInProgressRefusal(lead);
                                statusHost().SetStatusText(
                                    1, refusal.isEmpty() ? lead + QStringLiteral(": the exchange with the source did "
                                                                                 "not become free in time.")
                                                         : refusal);
                            },
                            Clock::NowMs() + kAfterQueuedBoundMs, true});
    ArmStepEndLook(0);
}

QString ExchangeWaitingQuery() { return sWaitingQuery; }

void RunWhenStepEnds(std::function<void()> action, std::function<void()> notRun, qint64 boundMs)
{
    if (!action) return;
    sStepEndActions.append({std::move(action), std::move(notRun), Clock::NowMs() + boundMs});
    DrainQueue();   // at once when nothing is in progress
    ArmStepEndLook();
}

int StepEndActionsWaiting() { return int(sStepEndActions.size() + sPowerCuts.size()); }

void CutPowerWhenStepEnds(std::function<void()> cut, std::function<void()> notRun, qint64 boundMs)
{
    if (!cut) return;
    StepEndAction asked{std::move(cut), std::move(notRun), Clock::NowMs() + boundMs};
    asked.askedIn = OutermostWaitingHandler();
    sPowerCuts.append(std::move(asked));
    DrainQueue();   // at once when nothing is in progress
    ArmStepEndLook();
}

bool PowerCutWaiting() { return !sPowerCuts.isEmpty(); }

void SetSourceOwnerGuard(SourceOwnerGuard guard) { sOwnerGuard = std::move(guard); }

QString SourceOwnedElsewhere() { return OwnershipLiftedHere() ? QString() : Ownership().refusal; }

SourceOwnershipLifted::SourceOwnershipLifted() : mOuter(std::exchange(sLiftDepth, WaitDepth())) {}

SourceOwnershipLifted::~SourceOwnershipLifted() { sLiftDepth = mOuter; }

OperatorPowerCut::OperatorPowerCut()
{
    KeptOpen kept;
    kept.id = sNextKeptOpen++;
    PruneHandlerHolds();
    for (const HeldRun& run : std::as_const(sHeldRuns))
        if (run.id != 0) kept.runs << run.id;
    kept.anyRun = Ownership().runUnderWay;
    // Asked at once, the Open runs in the wait of what was in progress; asked inside a step, it runs as that
    // step returns, in the code below it: what waited below the Open was noted when it was asked.
    kept.handler = sCutting ? sCutAskedIn : OutermostWaitingHandler();
    // What waits for a step now was asked before the cut: its part of what was in progress.
    for (StepEndAction& waiting : sStepEndActions)
        if (waiting.keptOpen == 0) waiting.keptOpen = kept.id;
    for (QList<QueuedCommand>* queue : {&sQueue, &sQueueBehindCut})
        for (QueuedCommand& queued : *queue)
            if (queued.keptOpen == 0) queued.keptOpen = kept.id;
    sKeptOpen.append(kept);
    // The handler that waited below holds the entries the cut's error read finds as a run does: they may be
    // its own commands' (sent unchecked before the cut), and it reads its queue after the cut. Each gets them.
    const int depth = HandlerWaitDepth(kept.handler);
    if (depth >= 0 && std::none_of(sHeldRuns.cbegin(), sHeldRuns.cend(), [&](const HeldRun& r) { return r.handler == kept.handler; })) {
        if (sHeldRuns.isEmpty()) sRunUnchecked.clear();
        sHeldRuns.append({0, depth, kept.handler});
        for (int unit = 0; unit < 3; ++unit)
            if (const Transport* transport = SourceTransport(unit)) sRunUnchecked.insert(transport->LinkName());
    }
}

QString TakeRelayKeptOpenText()
{
    const QString text = HandlerStillOnStack(sKeptOpenTextHandler) ? sKeptOpenText : QString();
    sKeptOpenText.clear();
    sKeptOpenTextHandler = 0;
    return text;
}

bool ClosesOutputRelay(const QString& command)
{
    static const QRegularExpression on(QStringLiteral("^\\s*:?outp(ut)?(:stat(e)?)?\\s+(on|1)\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QStringList parts = command.split(QLatin1Char(';'));
    return std::any_of(parts.cbegin(), parts.cend(), [](const QString& part) { return on.match(part).hasMatch(); });
}

void SendCommandThen(int offset, const QString& command, std::function<void(const QString&)> done)
{
    // Refused under another window's run: the caller gets the refusal as the command's failure.
    if (const QString refusal = RefusedForOwner(); !refusal.isEmpty()) {
        if (done) done(refusal);
        return;
    }
    if (KeepsRelayOpen(command)) {
        if (done) done({});
        return;
    }
    DrainQueue();   // what an earlier exchange left queued goes first
    if (Queueing()) {
        Enqueue(offset, command, QueuedKind::Checked, std::move(done));
        return;
    }
    QString result;
    SendChecked(offset, command, &result);
    DrainQueue();
    if (done) done(result);
}

void SendCommandNoCheckThen(int offset, const QString& command, std::function<void()> done)
{
    // Not sent: `done` shows a change that did not happen, and does not run.
    if (!RefusedForOwner().isEmpty() || KeepsRelayOpen(command)) return;
    DrainQueue();
    std::function<void(const QString&)> after;
    if (done) after = [done = std::move(done)](const QString&) { done(); };
    if (Queueing()) {
        Enqueue(offset, command, QueuedKind::Plain, std::move(after));
        return;
    }
    SendPlain(offset, command);
    DrainQueue();
    if (after) after({});
}

QString SendCommand(int offset, const QString& command, float waitSeconds)
{
    // A wait here could never see the step end: it sits below this call on the stack. The send yields to
    // the event queue once, as it always has.
    (void)waitSeconds;
    DoEvents();
    QString result = QString::fromLatin1(kCommandQueued);
    bool ran = false;
    SendCommandThen(offset, command, [&result, &ran](const QString& r) {
        if (ran) return;
        ran = true;
        result = r;
    });
    // Queued: `done` runs later, after this frame has gone; only the queued text comes back. The check's
    // finding goes to the status bar.
    if (!ran) sQueue.last().done = {};
    return result;
}

QString SendCommandRead(int offset, const QString& command, ErrorQueueRead* check)
{
    if (check) *check = {};
    DoEvents();
    if (const QString refusal = RefusedForOwner(); !refusal.isEmpty()) return refusal;
    if (KeepsRelayOpen(command)) return {};
    DrainQueue();
    // Queued: no refusal; the check is read when the command goes out, and its finding goes where
    // SendCommand's goes.
    if (Queueing()) {
        SendCommand(offset, command);
        if (check) check->deferred = true;
        return {};
    }
    QString result;
    SendChecked(offset, command, &result, check);
    DrainQueue();
    return result;
}

QString QueryCommand(int offset, const QString& query, int timeoutSeconds)
{
    return QueryCommand(offset, query, timeoutSeconds, static_cast<LinkLoss*>(nullptr));
}

QString QueryCommand(int offset, const QString& query, int timeoutSeconds, bool* lost)
{
    LinkLoss loss;
    const QString reply = QueryCommand(offset, query, timeoutSeconds, &loss);
    if (lost) *lost = loss.Lost();
    return reply;
}

QString QueryCommand(int offset, const QString& query, int timeoutSeconds, LinkLoss* loss)
{
    if (const QString refusal = RefusedForOwner(); !refusal.isEmpty()) {
        if (loss) *loss = LinkLoss::Refused(query, refusal);
        return {};
    }
    DrainQueue();
    const QueryOutcome outcome = RunQuery(offset, query, timeoutSeconds);
    DrainQueue();
    if (loss) *loss = outcome.lost ? outcome.loss : LinkLoss{};
    return outcome.reply;
}

void SendCommandNoCheck(int offset, const QString& command) { SendCommandNoCheckThen(offset, command, {}); }

int QueuedCommandCount() { return int(sQueue.size()); }

void ResetExchange()
{
    sQueue.clear();
    sStepEndActions.clear();
    sReleased = false;
    sSteps = 0;
    sDraining = false;
    sWaitingQuery.clear();
    sRunHeld.clear();
    sPowerCuts.clear();
    sQueueBehindCut.clear();
    sHeldRuns.removeIf([](const HeldRun& r) { return r.handler != 0; });
    sKeptOpen.clear();
    sFollowUpOf = 0;
    sCutAskedIn = 0;
    sKeptOpenText.clear();
    sKeptOpenTextHandler = 0;
    sLiftDepth = -1;
    sRunUnchecked.clear();
    ForgetOwedReplies();
}

bool BringInStep(Transport& transport)
{
    if (OwedReplyCount(transport) == 0) return true;
    if (Queueing()) return false;
    const ExchangeHold hold;
    try {
        return BringBackInStep(transport, 0, kErrorCheckSeconds * 1000);
    } catch (const ProgramError& e) {
        ReportExchangeError(e);
        return false;
    }
}

bool StartLinkAfresh(Transport& transport) { return StartLinkAfresh(transport, LineDrain{}, nullptr); }

bool StartLinkAfresh(Transport& transport, const LineDrain& drain, bool* quiet)
{
    if (quiet) *quiet = true;
    if (Queueing()) return false;
    const ExchangeHold hold;
    try {
        const bool wentQuiet = ForgetWhatTheLinkOwes(transport, !UsesNewSyntax(), drain);
        if (quiet) *quiet = wentQuiet;
    } catch (const ProgramError& e) {
        ReportExchangeError(e);
    }
    return true;
}

bool StartSourceLinkAfresh()
{
    Transport* const transport = SourceTransport();
    return !transport || StartLinkAfresh(*transport);
}

int OwedReplies(int offset)
{
    Transport* const transport = SourceTransport(offset);
    return transport ? OwedReplyCount(*transport) : 0;
}

RunErrorHold::RunErrorHold() : mId(sNextHeldRun++)
{
    // A run begins: one held open for a run under way then, with nothing else of it in progress, is over (one
    // run at a time).
    sKeptOpen.removeIf([](const KeptOpen& k) { return k.runs.isEmpty() && !HandlerStillOnStack(k.handler) && k.id != sFollowUpOf; });
    if (sHeldRuns.isEmpty()) sRunUnchecked.clear();
    sHeldRuns.append({mId, WaitDepth()});
}

RunErrorHold::~RunErrorHold()
{
    sHeldRuns.removeIf([this](const HeldRun& r) { return r.id == mId; });
    if (sHeldRuns.isEmpty()) {
        sRunHeld.clear();
        sRunUnchecked.clear();
    }
}

QStringList RunHeldErrors(int offset)
{
    Transport* const transport = SourceTransport(offset);
    return transport ? sRunHeld.value(transport->LinkName()) : QStringList();
}

ExchangeHold::ExchangeHold() { EnterStep(); }

ExchangeHold::~ExchangeHold()
{
    --sSteps;
    DrainQueue();
}

ExchangeTransfer::ExchangeTransfer()
    : mOwnerRefusal(RefusedForOwner()),
      mRefused(!mOwnerRefusal.isEmpty() || [] {
          DrainQueue();
          // The lock box is ticked before the hold: its lock is a step of its own.
          if (const Transport* t = SourceTransport(); t && !sReleased && t->TransferTicksFrontPanelLock() &&
                                                      !panelHost().FrontPanelLockTicked())
              panelHost().TickFrontPanelLock();
          return ExchangeInUse();
      }())
{
}

void ExchangeTransfer::RaiseWhenRefused() const
{
    if (!mOwnerRefusal.isEmpty()) throw ProgramError(0, QStringLiteral("The waveform was not sent. ") + mOwnerRefusal);
    if (mRefused)
        throw ProgramError(0, QStringLiteral("The waveform was not sent: ") + QLatin1String(kExchangeInUseReason) + QLatin1Char('.'));
}

ExchangeTransfer::~ExchangeTransfer() = default;

bool ExchangeTransfer::HasSource() const { return SourceTransport() != nullptr; }

void ExchangeTransfer::CutBetweenCommands()
{
    // The transfer holds the exchange as one step of its own (and nothing else does): the operator's power
    // cut asked meanwhile goes out between two of its whole commands.
    if (sPowerCuts.isEmpty() || sCutting || sDraining || sSteps != 1) return;
    sSteps = 0;
    RunPowerCuts();
    sSteps = 1;
}

namespace {
// One write of a transfer; the failure the interface gave up on is shown, also when the write raises.
void TransferWrite(const std::function<void(Transport&)>& write)
{
    Transport* transport = SourceTransport();
    if (!transport || sReleased) return;
    NoteRunUnchecked(*transport);
    try {
        write(*transport);
    } catch (const ProgramError&) {
        ReportWriteFailure(transport);
        throw;
    }
    ReportWriteFailure(transport);
}
} // namespace

void ExchangeTransfer::Write(const QString& command)
{
    RaiseWhenRefused();
    CutBetweenCommands();
    TransferWrite([&](Transport& t) { t.WriteTransfer(command); });
}

void ExchangeTransfer::WritePiece(const QString& piece)
{
    RaiseWhenRefused();
    if (!mMidCommand) CutBetweenCommands();
    mMidCommand = true;
    TransferWrite([&](Transport& t) { t.WriteTransferPiece(piece); });
}

void ExchangeTransfer::WriteLastPiece(const QString& piece)
{
    RaiseWhenRefused();
    if (!mMidCommand) CutBetweenCommands();
    mMidCommand = false;
    TransferWrite([&](Transport& t) { t.WriteTransferLastPiece(piece); });
}

namespace {
// The cause in a line of an error text that says the check got no reply ("ERROR: <cause>"), or empty.
QString LostCauseInLine(const QString& line)
{
    const QString lead = QString::fromLatin1(kErrorCheckLost);
    for (qsizetype at = line.indexOf(lead); at >= 0; at = line.indexOf(lead, at + 1)) {
        const QStringView rest = QStringView(line).mid(at + lead.size());
        if (StartsWithLostLinkCause(rest)) return rest.toString().trimmed();
    }
    return {};
}
} // namespace

bool ErrorCheckLost(const QString& errors) { return !LostCheckCause(errors).isEmpty(); }

QString LostCheckCause(const QString& errors)
{
    // The queue's entries read before the check was lost come first: the cause is the line that says so.
    for (const QString& line : errors.split(QLatin1Char('\n'))) {
        const QString cause = LostCauseInLine(line);
        if (!cause.isEmpty()) return cause;
    }
    return {};
}

QStringList SourceErrorEntries(const QString& errors)
{
    QStringList entries;
    for (const QString& line : errors.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) entries << line.trimmed();
    return entries;
}

QString SentenceStart(const QString& text)
{
    if (text.isEmpty()) return text;
    return text.left(1).toUpper() + text.mid(1);
}

namespace {

// The error-queue read, inside a step: "*esr?", then "SYST:ERR?" while it names entries (`whole`: whatever
// "*esr?" flags, as the way back in step reads the queue).
ErrorQueueRead ReadErrorQueue(int offset)
{
    Transport* const transport = SourceTransport(offset);
    ErrorQueueRead read = ReadQueueOn(transport, offset);
    if (transport) ShareWithRun(*transport, read);
    return read;
}

ErrorQueueRead ReadQueueOn(Transport* transport, int offset, bool whole)
{
    ErrorQueueRead read;
    QString& result = read.text;
    const bool own = sSteps == 0;
    if (own) EnsureRemote(transport);
    std::optional<Step> step;
    if (own) step.emplace();
    try {
        // A way back this read's first query makes reports what it reads of the queue as the earlier
        // commands' (ReportEntriesFoundOnTheWayBack): none of it is this read's finding.
        const QueryOutcome esr = AskInStep(transport, offset, QStringLiteral("*esr?"), kErrorCheckSeconds);
        if (esr.lost) {
            read.loss = esr.loss;
            result += LostCheckText(esr.loss);
            return read;
        }
        if (EsrErrorBits(esr.reply) == 0 && !whole) return read;
        if (EsrErrorBits(esr.reply) != 0) read.flag = esr.reply.trimmed();
        for (int n = 0; n < kMaxErrorReads; ++n) {
            const QueryOutcome entry = AskInStep(transport, offset, QStringLiteral("SYST:ERR?"), kErrorCheckSeconds);
            if (entry.lost) {
                read.loss = entry.loss;
                result += LostCheckText(entry.loss);
                return read;
            }
            // The first entry of a flagged error without a number: the source named no error, which the
            // plain text reads as none (the runs do not).
            if (n == 0 && !read.flag.isEmpty() && ErrorEntryUnnamed(entry.reply)) read.unnamed = entry.reply;
            if (ClampToInteger<int>(LeadingNumber(entry.reply), Rounding::TowardZero) == 0) {
                // The flag without an entry: another read took it.
                if (result.isEmpty() && read.unnamed.isEmpty()) read.flag.clear();
                return read;
            }
            result += entry.reply + QStringLiteral("\r\n");
        }
        statusHost().SetStatusText(1, QStringLiteral("GetSourceErrors: the error queue was not empty after %1 reads")
                                    .arg(kMaxErrorReads));
    } catch (const ProgramError& e) {
        ReportErrorWithSource(e);
        statusHost().SetBusyPointer(false);
    }
    return read;
}

} // namespace

ErrorQueueRead ReadSourceErrorQueue(int offset)
{
    if (const QString refusal = RefusedForOwner(); !refusal.isEmpty()) {
        // Nothing read: no finding, and the source's queue is left to the run.
        ErrorQueueRead refused;
        refused.loss = LinkLoss::Refused(QStringLiteral("*esr?"), refusal);
        return refused;
    }
    DrainQueue();
    if (Queueing()) {
        // Asked by a handler run inside a step's wait: the commands it would check are queued behind that
        // step, and so is the check; what it finds goes to the status bar then.
        Enqueue(offset, QString(), QueuedKind::ErrorCheck, {});
        ErrorQueueRead deferred;
        deferred.deferred = true;
        return deferred;
    }
    gRetryOnce = true;
    if (ReadPass::Skipping()) return {};
    const ErrorQueueRead read = ReadErrorQueue(offset);
    DrainQueue();
    return read;
}

QString GetSourceErrors(int offset) { return ReadSourceErrorQueue(offset).text; }

void NameLostCheckAfter(const QString& command, QString& text, LinkLoss& loss)
{
    if (command.trimmed().isEmpty() || !loss.checked.isEmpty() || !IsProgramsOwnQuery(loss.query)) return;
    if (loss.kind != LinkLoss::Kind::Silent && loss.kind != LinkLoss::Kind::Closed) return;
    const qsizetype at = text.lastIndexOf(QString::fromLatin1(kErrorCheckLost));
    if (at < 0) return;
    qsizetype end = at;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    if (QStringView(text).mid(at, end - at) != LostCheckText(loss)) return;
    loss.checked = command.trimmed();
    text = text.left(at) + LostCheckText(loss) + text.mid(end);
}

ErrorQueueRead ReadSourceErrorQueueAfter(int offset, const QString& command)
{
    ErrorQueueRead read = ReadSourceErrorQueue(offset);
    NameLostCheckAfter(command, read.text, read.loss);
    if (read.loss.Lost() && !read.deferred)
        if (Transport* const transport = SourceTransport(offset)) NoteCheckLost(*transport, command);
    return read;
}

namespace {

// The measurement command's write, as one step; what its failure gives goes where the exchange shows it.
void WriteMeasurementNow(int offset, const QString& command)
{
    refreshHost().SetMeasurementCaption(QStringLiteral("Measurements"));
    Transport* const transport = SourceTransport(offset);
    if (!transport || sReleased) return;
    EnsureRemote(transport);
    const Step step;
    NoteRunUnchecked(*transport);
    try {
        transport->WriteMeasurement(command);
    } catch (const ProgramError& e) {
        ReportExchangeError(e);
    }
    ReportWriteFailure(transport);
}

} // namespace

void SendMeasurementCommand(int offset, const QString& command)
{
    if (!RefusedForOwner().isEmpty()) return;
    // Asked inside another step's wait: queued like a command, and written once that step has returned.
    DrainQueue();
    if (Queueing()) {
        Enqueue(offset, command, QueuedKind::Measurement, {});
        return;
    }
    WriteMeasurementNow(offset, command);
    DrainQueue();
}

// ---- Block fetch.

QString FetchNotSentText(const QString& query, const QString& why)
{
    return QStringLiteral("the fetch \"") + query + QStringLiteral("\" was not sent: ") + why;
}

FetchedBlock FetchBlock(int offset, const BlockFetch& fetch)
{
    FetchedBlock out;
    if (ReadPass::Skipping() || sReleased) return out;
    Transport* const transport = SourceTransport(offset);
    if (!transport) return out;
    if (const QString refusal = RefusedForOwner(); !refusal.isEmpty()) {
        out.notSent = refusal;
        return out;
    }
    DrainQueue();
    // A handler run inside another step's wait: the fetch would have to wait for that step, which sits
    // below it on the stack.
    if (ExchangeInUse()) {
        out.notSent = QString::fromLatin1(kExchangeInUseReason);
        return out;
    }
    EnsureRemote(transport);
    // Commands queued meanwhile go out when the fetch ends, however it ends.
    const ExchangeHold hold;
    gRetryOnce = false;
    try {
        if (!BringBackInStep(*transport, offset, qMax(fetch.read.idleMs, 0))) {
            out.loss = NotInStepLoss(*transport, fetch.query);
            out.notSent = out.loss.kind == LinkLoss::Kind::Closed ? ConnectionClosedText() : QString::fromLatin1(kNotInStepReason);
            ReadPass::NoteLoss(out.loss);
            return out;
        }
    } catch (const ProgramError& e) {
        ReportExchangeError(e);
        out.notSent = e.Description();
        return out;
    }
    transport->PrepareBlockRead();
    if (fetch.prepared) fetch.prepared();
    try {
        LogBusCommand(fetch.query);
        transport->WritePlain(fetch.query);
    } catch (const ProgramError& e) {
        ReportWriteFailure(transport);
        ReportExchangeError(e);
        out.writeFailed = true;
        return out;
    }
    ReportWriteFailure(transport);
    if (transport->LastWriteFailed()) {
        out.writeFailed = true;
        return out;
    }
    BlockRead read = fetch.read;
    read.query = fetch.query;
    OwedReply owed;
    owed.query = fetch.query;
    owed.block = true;
    owed.waitMs = read.idleMs;
    owed.maxBytes = read.maxBytes;
    // Owed from its write on: the settle wait and the read can raise.
    OwedNote note(*transport, owed);
    if (fetch.settleSeconds > 0) WaitSeconds(fetch.settleSeconds);
    const BlockAnswer answer = transport->ReadBlock(read);
    const bool whole = !answer.failure && ReplyCameWhole(answer.data, answer.end, true);
    if (answer.waitMs > 0) owed.waitMs = answer.waitMs;
    owed.maxWaitMs = answer.maxWaitMs;
    owed.busTimeout = answer.busTimeout;
    owed.received = answer.data;
    note.Ended(whole, owed);
    if (answer.failure) throw *answer.failure;
    // The code's own bound: the caller says it where it says its other failures; the rest is owed.
    if (answer.end == ReadEnd::Full)
        throw ProgramError(ErrReplyTooLong, QStringLiteral("Reply too long: ") + answer.tooLong, QStringLiteral("FetchBlock"));
    if (!whole) out.loss = transport->IsOpen() ? LinkLoss::Silent(fetch.query) : LinkLoss::Closed(fetch.query);
    // The status is cleared for the next exchange where the interface wants it.
    if (transport->ClearsStatusAfterBlock()) {
        for (int i = 0; i < 2; ++i) {
            try {
                LogBusCommand(QStringLiteral("*cls"));
                transport->WritePlain(QStringLiteral("*cls"));
                ReportWriteFailure(transport);
            } catch (const ProgramError& e) {
                ReportExchangeError(e);
            }
        }
        NoteQueueCleared(*transport);
    }
    out.data = answer.data;
    out.complete = whole;
    return out;
}

// ---- The front-panel lock and the end.

bool LockFrontPanelThen(bool lock, bool furtherUnits, std::function<void(const QStringList&, bool)> done)
{
    if (!SourceTransport()) return false;
    // Under another window's run the lock is that run's to ask for: refused, nothing written, and the handler
    // stops there.
    if (!RefusedForOwner().isEmpty()) {
        if (done) done({}, true);
        return true;
    }
    DrainQueue();
    if (Queueing()) {
        QueuedCommand queued;
        queued.kind = lock ? QueuedKind::Lock : QueuedKind::Unlock;
        queued.furtherUnits = furtherUnits;
        queued.lockDone = std::move(done);
        queued.asker = InnermostHandlerWindow();
        sQueue.append(std::move(queued));
        return true;
    }
    RunLock(lock, furtherUnits, done);
    DrainQueue();
    return true;
}

namespace {

void ReturnToLocalNow()
{
    Transport* const transport = SourceTransport();
    if (!transport || sReleased) return;
    const Step step;
    try {
        transport->ReturnToLocal();
    } catch (const ProgramError&) {
        // The program's end reports nothing of it.
    }
    // Released: whatever would still resume after (a handler's poll, a run's restore) writes nothing.
    sReleased = true;
}

} // namespace

void ForgetSourceRelease() { sReleased = false; }

void ReturnSourceToLocal()
{
    // Asked inside another step's wait: queued behind it like a command, and sent once it has returned.
    DrainQueue();
    if (Queueing()) {
        Enqueue(0, QString(), QueuedKind::Local, {});
        return;
    }
    ReturnToLocalNow();
    DrainQueue();
}

// ---- The Interface window's exchange.

namespace {
TerminalAnswer TalkInStep(Transport* transport, const QString& logged, const QByteArray& bytes, bool query,
                          int timeoutMs, const std::function<void()>& afterWrite);
} // namespace

TerminalStep::TerminalStep() : mRefused((DrainQueue(), Queueing()))
{
    if (!mRefused) EnterStep();
}

TerminalStep::~TerminalStep()
{
    if (mRefused) return;
    --sSteps;
    DrainQueue();
}

TerminalAnswer TerminalStep::Talk(const QString& logged, const QByteArray& bytes, bool query, int timeoutMs,
                                  const std::function<void()>& afterWrite)
{
    TerminalAnswer answer;
    if (mRefused) {
        answer.refused = true;
        return answer;
    }
    Transport* const transport = SourceTransport();
    if (!transport) return answer;
    if (sReleased) {
        answer.refused = true;
        return answer;
    }
    return TalkInStep(transport, logged, bytes, query, timeoutMs, afterWrite);
}

namespace {

TerminalAnswer TalkInStep(Transport* transport, const QString& logged, const QByteArray& bytes, bool query,
                          int timeoutMs, const std::function<void()>& afterWrite)
{
    TerminalAnswer answer;
    // Command or query alike: the line goes out on a link in step, so that the check after it is its own. The
    // way back waits as long as the error check would (a socket: its time-out).
    int wayBackMs = qMax(timeoutMs, kErrorCheckSeconds * 1000);
    if (transport->IsByteStream() && transport->InterfaceCode() != InterfaceRs232) wayBackMs = qMax(wayBackMs, gLanTimeout);
    if (!BringBackInStep(*transport, 0, wayBackMs)) {
        answer.notInStep = true;
        answer.loss = NotInStepLoss(*transport, logged);
        return answer;
    }
    LogBusCommand(logged);
    if (transport->IsByteStream()) transport->DiscardInput();
    if (!transport->Send(bytes)) {
        answer.sendFailed = true;
        return answer;
    }
    NoteCommandWritten(*transport, logged);
    // A query's reply is owed from its write until its read ends whole (the waits after the write included):
    // a serial line waits for its first byte, then 1 s from it; a socket its time-out after the receive delay;
    // a bus its time-out as it stands.
    ReplyWait wait;
    if (transport->InterfaceCode() == InterfaceRs232) {
        wait.firstByteMs = timeoutMs;
        wait.waitMs = 1000;
    } else {
        if (gLanTimeout == 0) gLanTimeout = 10000;
        wait.waitMs = transport->IsByteStream() ? gLanTimeout : timeoutMs;
    }
    OwedReply owed;
    owed.query = logged;
    owed.waitMs = qMax(wait.waitMs, wait.firstByteMs);
    std::optional<OwedNote> note;
    if (query) note.emplace(*transport, owed);
    if (afterWrite) afterWrite();
    if (!query) return answer;
    const ReplyRead read = ReadWholeReply(*transport, wait);
    owed.received = read.data;
    note->Ended(read.whole, owed);
    answer.reply = QString::fromLatin1(ReplyLineText(read.data));
    answer.busError = read.failureNumber;
    if (!read.whole && !read.tooLong)
        answer.loss = transport->IsOpen() || transport->RepliesOutliveTheConnection() ? LinkLoss::Silent(logged, read.failure)
                                                                                       : LinkLoss::Closed(logged);
    if (transport->IsByteStream()) answer.silent = !read.whole && read.data.isEmpty() && transport->InterfaceCode() == InterfaceRs232;
    else answer.readFailed = !read.whole;
    // What the window shows is shown in the bus monitor too (not a silent line, nor a bus read that failed).
    if (!answer.silent && !(answer.readFailed && transport->InterfaceCode() == InterfaceNiGpib)) LogBusResponse(answer.reply);
    return answer;
}

} // namespace
