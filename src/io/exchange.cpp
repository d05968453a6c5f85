// The ways onto the wire (exchange.h): checked and plain commands, queries, the measurement command, the lock and
// the return to local control, each admitted by the one step (wirestep.h); the queue of what is asked inside a
// step's wait, the actions waiting for a step to end, and the operator's power-off.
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
#include "io/transportsteps.h"
#include "io/interfaceobjects.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/system/checkednumber.h"
#include "platform/system/leadingnumber.h"
#include "platform/events/windowlifetime.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "io/exchangeparts.h"
#include "io/rawreply.h"
#include "io/wirestep.h"

using namespace wire;

namespace wire {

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

} // namespace wire

namespace wire {

// The query waiting for its reply.
QString sWaitingQuery;

// Puts the source in remote state before a step's traffic where the interface wants it: ticking the main
// window's box runs its handler, whose lock is a step of its own. Done once the step was admitted, before it
// opens (after the release nothing is admitted, and the box stays as the close left it).
void EnsureRemote(Transport* transport)
{
    if (transport && transport->Traits().needsRemoteBeforeTraffic && !panelHost().FrontPanelLockTicked())
        panelHost().TickFrontPanelLock();
}

// Shows a write failure the interface gave up on (a serial write's error after its retry) where the exchange
// shows its failures.
void ReportWriteFailure(Transport* transport)
{
    if (!transport) return;
    if (const auto failure = TransportSteps(*transport).TakeWriteFailure()) ReportExchangeError(*failure);
}

// ---- The command queue (the kinds of entry: exchangeparts.h).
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

// The operator's power cut running now inside the step it interrupted: the wait depth of that step's own code
// (-1: none). The cut's own commands go out at that depth as if no step were in progress; a handler run in one
// of its waits is deeper and finds the step in progress.
int sCutInStepDepth = -1;

bool CutRunsInStepHere() { return sCutInStepDepth >= 0 && sCutInStepDepth == WaitDepth(); }

bool Queueing()
{
    if (CutRunsInStepHere()) return !sQueue.isEmpty();
    return sDraining || !sQueue.isEmpty() || sSteps > 0;
}

// An action asked inside a step's wait runs now (RunWhenStepEnds).
bool sRunningStepEndActions = false;
// The operator's power cut runs now (CutPowerWhenStepEnds).
bool sCutting = false;

} // namespace wire

namespace wire {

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

void ForgetKeptOpenOfEndedRuns()
{
    sKeptOpen.removeIf([](const KeptOpen& k) { return k.runs.isEmpty() && !HandlerStillOnStack(k.handler) && k.id != sFollowUpOf; });
}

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
} // namespace wire

namespace wire {
// Each opens its own step, admitted for `purpose`: the code that asks, or a command going out from the queue.
void SendChecked(WirePurpose purpose, int offset, const QString& command, QString* result, ErrorQueueRead* check = nullptr);
void SendPlain(WirePurpose purpose, int offset, const QString& command);
void RunLock(WirePurpose purpose, bool lock, bool furtherUnits, const std::function<void(const QStringList&, bool)>& done);
void WriteMeasurementNow(WirePurpose purpose, int offset, const QString& command);
void ReturnToLocalNow(WirePurpose purpose);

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
// An operator's power cut waiting (CutPowerWhenStepEnds): for the step in progress, or for a write that can go
// out on the link it was asked for.
struct PowerCut {
    std::function<void()> action;
    std::function<void(const QString&)> waits;
    std::function<void(const QString&)> ended;
    quint64 askedIn = 0;        // the handler that waited below it when the operator asked for it
    bool simulated = false;     // asked with no source connected (simulation)
    QString link;               // the link it was asked for (Transport::LinkName)
    bool toldWaiting = false;   // `waits` was told
};
// They go first, in order.
QList<PowerCut> sPowerCuts;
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

// Why a power cut cannot be written on `transport` now (empty: it can): no write goes out on a connection
// that is closed and is not opened again by a write (a socket the source closed).
QString PowerCutBlocked(const Transport* transport)
{
    if (transport && !transport->IsOpen() && !transport->Traits().repliesOutliveTheConnection)
        return QStringLiteral("the connection to the source is closed");
    return {};
}

// Why the power cut `cut` ends without a write (empty: it does not): the program closes, or the link in use is not
// the one it was asked for.
QString PowerCutEnds(const PowerCut& cut)
{
    if (gProgramClosing) return QStringLiteral("the program is closing");
    const Transport* transport = SourceTransport();
    if (cut.simulated != (transport == nullptr) || (transport && transport->LinkName() != cut.link))
        return QStringLiteral("the interface was changed");
    return {};
}

// Runs the power cuts waiting, in order, each whole, before anything queued: the commands queued meanwhile wait
// for them, and go out after. One that cannot be written yet waits on (said once), and so do those after it.
void RunWaitingPowerCuts()
{
    ScopedFlag cutting(sCutting);
    sQueueBehindCut = std::exchange(sQueue, {});
    const ReadPass::Aside notThePass;   // the cut is no code of the pass it ends inside
    while (!sPowerCuts.isEmpty()) {
        if (const QString why = PowerCutEnds(sPowerCuts.first()); !why.isEmpty()) {
            const PowerCut ended = sPowerCuts.takeFirst();
            if (ended.ended) ended.ended(why);
            continue;
        }
        if (const QString why = PowerCutBlocked(SourceTransport()); !why.isEmpty()) {
            PowerCut& waiting = sPowerCuts.first();
            if (!std::exchange(waiting.toldWaiting, true) && waiting.waits) waiting.waits(why);
            break;
        }
        const PowerCut cut = sPowerCuts.takeFirst();
        const quint64 asked = std::exchange(sCutAskedIn, cut.askedIn);
        cut.action();
        sCutAskedIn = asked;
    }
    sQueue = std::exchange(sQueueBehindCut, {}) + sQueue;
}

// Runs the operator's power cuts waiting for the step that has ended.
void RunPowerCuts()
{
    if (sCutting || sPowerCuts.isEmpty() || sSteps > 0 || sDraining) return;
    RunWaitingPowerCuts();
}

void CutPowerBetweenQueries()
{
    // Only the step's own code, between two of its queries or commands: a handler inside one of its waits
    // writes nothing, and a cut already running goes on.
    if (sCutting || sPowerCuts.isEmpty() || sSteps == 0 || !WireStepOpenHere()) return;
    const int outer = std::exchange(sCutInStepDepth, WaitDepth());
    RunWaitingPowerCuts();
    sCutInStepDepth = outer;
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
    const QList<StepEndAction> dropped = TakeOverdue(sStepEndActions, now);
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
            if (next.kind == QueuedKind::Checked) SendChecked(WirePurpose::QueuedCommand, next.offset, next.command, &result, &check);
            else SendPlain(WirePurpose::QueuedCommand, next.offset, next.command);
            break;
        case QueuedKind::ErrorCheck:
            check = ReadErrorQueue(WirePurpose::QueuedCommand, next.offset);
            result = check.text;
            break;
        case QueuedKind::Lock:
        case QueuedKind::Unlock: {
            // Decided as the code that asked for it: under another window's run it is refused, nothing written.
            const WindowHandlerScope asker(next.asker.data());
            try {
                if (!AdmitToWire(WirePurpose::WindowCode).Refusal().isEmpty()) {
                    const OthersCode notTheLifted;
                    if (next.lockDone) next.lockDone({}, true);
                } else {
                    RunLock(WirePurpose::QueuedCommand, next.kind == QueuedKind::Lock, next.furtherUnits, next.lockDone);
                }
            } catch (const ProgramError& e) {
                ReportExchangeError(e);
            }
            continue;
        }
        case QueuedKind::Measurement: WriteMeasurementNow(WirePurpose::QueuedCommand, next.offset, next.command); continue;
        case QueuedKind::Local: ReturnToLocalNow(WirePurpose::QueuedCommand); continue;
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

} // namespace wire

namespace wire {
// A query lost to a failure in words of its own (a write or read the interface reported): within a read pass
// the pass gives the one report, else the status bar shows the failure.
QueryOutcome LostToFailure(const LinkLoss& loss, const QString& words)
{
    if (ReadPass::Active()) ReadPass::NoteLoss(loss);
    else ReportExchangeError(ProgramError(0, words));
    return {QString(), true, loss};
}

// The link whose line was last seen quiet behind a reply, and what had been written on it then: its next query,
// when nothing was written since, needs no pause of its own between its write and its read.
struct QuietSeen {
    const Transport* transport = nullptr;
    qint64 handedOn = -1;
};
QuietSeen sQuietSeen;

bool PauseTakenByLook(Transport* transport)
{
    const auto* stream = dynamic_cast<const StreamTransport*>(transport);
    const QuietSeen seen = std::exchange(sQuietSeen, {});
    return stream && seen.transport == transport && seen.handedOn == stream->BytesHandedOn();
}

bool LastReplySeenQuiet(const Transport* transport) { return transport && sQuietSeen.transport == transport; }

void NoteQuietSeen(Transport* transport)
{
    const auto* stream = dynamic_cast<const StreamTransport*>(transport);
    sQuietSeen = stream ? QuietSeen{transport, stream->BytesHandedOn()} : QuietSeen{};
}

// The query of a step: the link brought in step, the query written, its reply read; a reply that does not
// come whole is owed. Within a read pass a loss is the pass's.
QueryOutcome AskInStep(Transport* transport, int offset, const QString& query, int timeoutSeconds, bool lookBehind)
{
    // The operator's power cut asked while the step's last query or command was on the wire goes out first.
    CutPowerBetweenQueries();
    const bool asked = transport && transport->QueriesUnit(offset);
    const QString wire = AdaptQuery(query);
    if (asked) {
        try {
            bool wentBack = false;
            // Once back in step, input nobody asked for that came since (the source sends on) puts the link out
            // of step again: the query waits for the next step's way back.
            if (!BringBackInStep(*transport, offset, timeoutSeconds * 1000, &wentBack) ||
                (wentBack && LookForInputNobodyAskedFor(*transport))) {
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
    // The line was looked at for the pause since the last reply: the query's own pause is taken already.
    const ScopedFlag<bool> paused = TransportSteps(*transport).QueryPauseTaken(PauseTakenByLook(transport));
    try {
        written = TransportSteps(*transport).WriteQuery(wire);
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
        wait = TransportSteps(*transport).AwaitReply(wire, timeoutSeconds);
    } catch (const ProgramError& e) {
        return LostToFailure(LinkLoss::Silent(query, e.Description()), e.Description());
    }
    owed.waitMs = wait.waitMs;
    owed.busTimeout = wait.busTimeout;
    const ReplyRead read = ReadWholeReply(*transport, wait);
    TransportSteps(*transport).EndRead(wait);
    owed.received = read.data;
    note.Ended(read.whole, owed);
    QString reply = QString::fromLatin1(ReplyLineText(read.data));
    if (transport->Traits().repliesEndAtCarriageReturn) {
        const qsizetype cr = reply.indexOf(QLatin1Char('\r'));
        if (cr >= 0) reply.truncate(cr);
    }
    if (read.whole && read.linesBehind) {
        // More than one reply came: none of them is this query's for certain. What follows is input nobody
        // asked for, and the link is brought back in step before the next query is read.
        LogBusResponse(reply);
        ShowInputDropped(read.data.mid(read.data.indexOf('\n') + 1));
        NoteRepliesBehind(*transport);
        const LinkLoss loss = LinkLoss::Unreadable(query, QLatin1String(kMoreThanOneReply));
        return LostToFailure(loss, SentenceStart(LostLinkCause(loss)) + QLatin1Char('.'));
    }
    if (read.whole) {
        LogBusResponse(reply);
        if (lookBehind) {
            if (!SeenQuietBehindReply(*transport, QuietLookMs())) {
                // Lines nobody asked for came behind it: this line may be one of them, and the reply one of those.
                const LinkLoss loss = LinkLoss::Unreadable(query, QLatin1String(kMoreThanOneReply));
                return LostToFailure(loss, SentenceStart(LostLinkCause(loss)) + QLatin1Char('.'));
            }
            NoteQuietSeen(transport);
        }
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
    const auto inUse = [] { return (sSteps > 0 && !CutRunsInStepHere()) || !sQueue.isEmpty(); };
    if (inUse()) return {QString(), true, LinkLoss::InUse(query)};
    WireAdmission admitted = AdmitToWire(WirePurpose::WindowCode);
    if (!admitted.Goes()) return {QString(), true, LinkLoss::Closed(query)};
    Transport* const transport = SourceTransport(offset);
    EnsureRemote(transport);
    if (inUse()) return {QString(), true, LinkLoss::InUse(query)};
    const std::optional<WireStep> step = std::move(admitted).Open();
    if (!step) return {QString(), true, LinkLoss::Closed(query)};
    const BusyPointerScope pointer;
    return AskInStep(transport, offset, query, timeoutSeconds);
}

} // namespace wire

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

namespace wire {

// A checked send is one step: the write, its pacing and the error check of the unit that got it.
void SendChecked(WirePurpose purpose, int offset, const QString& command, QString* resultOut, ErrorQueueRead* check)
{
    gRetryOnce = true;
    if (ReadPass::Skipping()) return;
    WireAdmission admitted = AdmitToWire(purpose);
    if (!admitted.Goes()) return;
    Transport* const transport = SourceTransport(offset);
    EnsureRemote(transport);
    const std::optional<WireStep> step = std::move(admitted).Open();
    if (!step) return;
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
    CutPowerBetweenQueries();
    try {
        LogBusCommand(command, false);
        if (!transport) {
            *resultOut = result;
            return;
        }
        const BusyPointerScope pointer;
        const QString wire = AdaptCommand(command);
        result = TransportSteps(*transport).WriteChecked(wire);
        NoteCommandWritten(*transport, command);
        ReportWriteFailure(transport);
        Delay(float(PacingDelayMs(wire, transport->InterfaceCode())));
        if (wire.toUpper().contains(QLatin1String("PONS:"))) Delay(3.0f * float(gCmdDelay));
        ErrorQueueRead read = ReadErrorQueue(purpose, offset);   // the queue of the unit that got the command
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

void SendPlain(WirePurpose purpose, int offset, const QString& command)
{
    gRetryOnce = false;
    if (ReadPass::Skipping()) return;
    WireAdmission admitted = AdmitToWire(purpose);
    if (!admitted.Goes()) return;
    Transport* const transport = SourceTransport(offset);
    EnsureRemote(transport);
    const std::optional<WireStep> step = std::move(admitted).Open();
    if (!step) return;
    try {
        LogBusCommand(command);
        if (transport) {
            TransportSteps(*transport).WritePlain(command);
            NoteCommandWritten(*transport, command);
            NoteRunUnchecked(*transport);
        }
        ReportWriteFailure(transport);
    } catch (const ProgramError& e) {
        ReportExchangeError(e);
    }
}

void RunLock(WirePurpose purpose, bool lock, bool furtherUnits, const std::function<void(const QStringList&, bool)>& done)
{
    QStringList failures;
    bool stop = false;
    if (Transport* const transport = SourceTransport()) {
        // The lock's step ends before `done`, which may ask the source itself (a read-back).
        if (const std::optional<WireStep> step = AdmitToWire(purpose).Open()) {
            failures = lock ? TransportSteps(*transport).LockFrontPanel(furtherUnits, &stop) : TransportSteps(*transport).UnlockFrontPanel(&stop);
            ReportWriteFailure(transport);
        }
    }
    if (done) done(failures, stop);
}

} // namespace wire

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

void RunWhenStepEnds(std::function<void()> action, std::function<void()> notRun, qint64 boundMs)
{
    if (!action) return;
    sStepEndActions.append({std::move(action), std::move(notRun), Clock::NowMs() + boundMs});
    DrainQueue();   // at once when nothing is in progress
    ArmStepEndLook();
}

int StepEndActionsWaiting() { return int(sStepEndActions.size() + sPowerCuts.size()); }

void CutPowerWhenStepEnds(std::function<void()> cut, std::function<void(const QString&)> waits,
                          std::function<void(const QString&)> ended)
{
    if (!cut) return;
    PowerCut asked;
    asked.action = std::move(cut);
    asked.waits = std::move(waits);
    asked.ended = std::move(ended);
    asked.askedIn = OutermostWaitingHandler();
    const Transport* transport = SourceTransport();
    asked.simulated = transport == nullptr;
    if (transport) asked.link = transport->LinkName();
    sPowerCuts.append(std::move(asked));
    DrainQueue();   // at once when nothing is in progress
    ArmStepEndLook();
}

bool PowerCutWaiting() { return !sPowerCuts.isEmpty(); }

QString RelayNotOpenedText(const QString& why)
{
    return QStringLiteral("The output relay has not been opened: ") + why + QLatin1Char('.');
}

void SendOperatorsPowerOff(const QString& command, std::function<void()> sent, std::function<void(const QString&)> tell)
{
    SendOperatorsPowerOff(QStringList{command}, std::move(sent), std::move(tell));
}

void SendOperatorsPowerOff(const QStringList& commands, std::function<void()> sent, std::function<void(const QString&)> tell)
{
    const auto told = [tell](const QString& why) {
        if (tell) tell(RelayNotOpenedText(why));
    };
    CutPowerWhenStepEnds(
        [commands, sent = std::move(sent)] {
            {
                const OperatorPowerCut cut;
                for (const QString& command : commands) SendCommandNoCheck(0, command);
            }
            if (sent) sent();
        },
        told, told);
}

void SendWindowsRelayOff(bool withAbort, std::function<void()> shown, std::function<void(const QString&)> tell)
{
    QStringList commands;
    if (withAbort) commands << QStringLiteral("abort");
    commands << QStringLiteral("outp 0");
    SendOperatorsPowerOff(
        commands,
        [shown = std::move(shown)] {
            gOutputOn = 0;
            if (shown) shown();
        },
        std::move(tell));
}

bool PowerCutInsideAStep() { return sCutting && CutRunsInStepHere(); }

void EndWaitingPowerCuts(const QString& why)
{
    for (const PowerCut& cut : std::exchange(sPowerCuts, {}))
        if (cut.ended) cut.ended(why);
}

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
    // Refused under another window's run: the caller gets the refusal as the command's failure. Released:
    // nothing is written, and nothing failed.
    const WireAdmission admission = AdmitToWire(WirePurpose::WindowCode);
    if (!admission.Goes()) {
        if (done) done(admission.Refusal());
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
    SendChecked(WirePurpose::WindowCode, offset, command, &result);
    DrainQueue();
    if (done) done(result);
}

void SendCommandNoCheckThen(int offset, const QString& command, std::function<void()> done)
{
    // Refused, or not sent: `done` shows a change that did not happen, and does not run. Released: nothing is
    // written, as at every step from then on.
    const WireAdmission admission = AdmitToWire(WirePurpose::WindowCode);
    if (admission.Released()) {
        if (done) done();
        return;
    }
    if (!admission.Refusal().isEmpty() || KeepsRelayOpen(command)) return;
    DrainQueue();
    std::function<void(const QString&)> after;
    if (done) after = [done = std::move(done)](const QString&) { done(); };
    if (Queueing()) {
        Enqueue(offset, command, QueuedKind::Plain, std::move(after));
        return;
    }
    SendPlain(WirePurpose::WindowCode, offset, command);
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
    const WireAdmission admission = AdmitToWire(WirePurpose::WindowCode);
    if (!admission.Goes()) return admission.Refusal();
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
    SendChecked(WirePurpose::WindowCode, offset, command, &result, check);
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
    const WireAdmission admission = AdmitToWire(WirePurpose::WindowCode);
    if (admission.Released()) {
        // As on a closed connection: the query is lost.
        if (loss) *loss = ReadPass::Skipping() ? LinkLoss{} : LinkLoss::Closed(query);
        return {};
    }
    if (!admission.Refusal().isEmpty()) {
        if (loss) *loss = LinkLoss::Refused(query, admission.Refusal());
        return {};
    }
    DrainQueue();
    const QueryOutcome outcome = RunQuery(offset, query, timeoutSeconds);
    DrainQueue();
    if (loss) *loss = outcome.lost ? outcome.loss : LinkLoss{};
    return outcome.reply;
}

void SendCommandNoCheck(int offset, const QString& command) { SendCommandNoCheckThen(offset, command, {}); }

QString SendCommandNoCheckOrRefusal(int offset, const QString& command)
{
    const WireAdmission admission = AdmitToWire(WirePurpose::WindowCode);
    if (!admission.Refusal().isEmpty()) return admission.Refusal();
    SendCommandNoCheck(offset, command);
    return QString();
}

int QueuedCommandCount() { return int(sQueue.size()); }

void ResetExchange()
{
    sQueue.clear();
    sStepEndActions.clear();
    ForgetSourceRelease();
    ForgetSteps();
    sDraining = false;
    sWaitingQuery.clear();
    sRunHeld.clear();
    sPowerCuts.clear();
    sQueueBehindCut.clear();
    sCutInStepDepth = -1;
    sHeldRuns.removeIf([](const HeldRun& r) { return r.handler != 0; });
    sKeptOpen.clear();
    sFollowUpOf = 0;
    sCutAskedIn = 0;
    sKeptOpenText.clear();
    sKeptOpenTextHandler = 0;
    ForgetOwnershipLift();
    sRunUnchecked.clear();
    ForgetOwedReplies();
}

namespace wire {

// The measurement command's write, as one step; what its failure gives goes where the exchange shows it.
void WriteMeasurementNow(WirePurpose purpose, int offset, const QString& command)
{
    refreshHost().SetMeasurementCaption(QStringLiteral("Measurements"));
    Transport* const transport = SourceTransport(offset);
    if (!transport) return;
    WireAdmission admitted = AdmitToWire(purpose);
    if (!admitted.Goes()) return;
    EnsureRemote(transport);
    const std::optional<WireStep> step = std::move(admitted).Open();
    if (!step) return;
    NoteRunUnchecked(*transport);
    try {
        TransportSteps(*MeasurementTransport(offset)).WriteMeasurement(command);
    } catch (const ProgramError& e) {
        ReportExchangeError(e);
    }
    ReportWriteFailure(transport);
}

} // namespace wire

void SendMeasurementCommand(int offset, const QString& command)
{
    // Released: the write below writes nothing.
    if (!AdmitToWire(WirePurpose::WindowCode).Refusal().isEmpty()) return;
    // Asked inside another step's wait: queued like a command, and written once that step has returned.
    DrainQueue();
    if (Queueing()) {
        Enqueue(offset, command, QueuedKind::Measurement, {});
        return;
    }
    WriteMeasurementNow(WirePurpose::WindowCode, offset, command);
    DrainQueue();
}

// ---- The front-panel lock and the end.

bool LockFrontPanelThen(bool lock, bool furtherUnits, std::function<void(const QStringList&, bool)> done)
{
    if (!SourceTransport()) return false;
    // Under another window's run the lock is that run's to ask for: refused, nothing written, and the handler
    // stops there. Released: nothing is written (RunLock).
    if (!AdmitToWire(WirePurpose::WindowCode).Refusal().isEmpty()) {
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
    RunLock(WirePurpose::WindowCode, lock, furtherUnits, done);
    DrainQueue();
    return true;
}

namespace wire {

void ReturnToLocalNow(WirePurpose purpose)
{
    Transport* const transport = SourceTransport();
    if (!transport) return;
    const std::optional<WireStep> step = AdmitToWire(purpose).Open();
    if (!step) return;
    try {
        TransportSteps(*transport).ReturnToLocal();
    } catch (const ProgramError&) {
        // The program's end reports nothing of it.
    }
    // Released: whatever would still resume after (a handler's poll, a run's restore) writes nothing.
    MarkSourceReleased();
}

} // namespace wire

void ReturnSourceToLocal()
{
    // The close's own step (it lifts ownership for its steps); another window's code under a run is refused.
    if (!AdmitToWire(WirePurpose::WindowCode).Refusal().isEmpty()) return;
    // Asked inside another step's wait: queued behind it like a command, and sent once it has returned.
    DrainQueue();
    if (Queueing()) {
        Enqueue(0, QString(), QueuedKind::Local, {});
        return;
    }
    ReturnToLocalNow(WirePurpose::WindowCode);
    DrainQueue();
}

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

QString ExchangeWaitingQuery() { return sWaitingQuery; }

ExchangeHold::ExchangeHold() : ExchangeHold(AdmitToWire(WirePurpose::WindowCode)) {}

ExchangeHold::ExchangeHold(WireAdmission&& admission) : mStep(std::move(admission).Open()) {}

ExchangeHold::~ExchangeHold()
{
    mStep.reset();
    DrainQueue();
}
