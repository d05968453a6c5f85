#include "io/exchange.h"

#include "io/busmonitor.h"
#include "io/busypointer.h"
#include "core/globals.h"
#include "io/lantransport.h"
#include "io/lostlink.h"
#include "core/host.h"
#include "io/owedreply.h"
#include "io/readpass.h"
#include "io/retry.h"
#include "core/scopedflag.h"
#include "io/streamtransport.h"
#include "io/transport.h"
#include "io/interfaceobjects.h"
#include "io/waits.h"
#include "platform/clock.h"
#include "platform/checkednumber.h"
#include "platform/leadingnumber.h"

#include <QList>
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
// The query waiting for its reply.
QString sWaitingQuery;

class Step {
public:
    Step() { ++sSteps; }
    ~Step() { --sSteps; }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
};

// Puts the source in remote state before a step's traffic where the interface wants it: ticking the main
// window's box runs its handler, whose lock is a step of its own. Done before the step begins.
void EnsureRemote(Transport* transport)
{
    if (transport && transport->NeedsRemoteBeforeTraffic() && !panelHost().FrontPanelLockTicked())
        panelHost().TickFrontPanelLock();
}

// ---- The command queue.
// What a queue entry does when it goes out: a plain send, a checked send, an error-queue read asked for
// while a step was in progress (its result goes to the caller's `done`, or else to status-bar panel 1),
// or the front-panel lock.
enum class QueuedKind { Plain, Checked, ErrorCheck, Lock, Unlock };
struct QueuedCommand {
    int offset = 0;
    QString command;
    QueuedKind kind = QueuedKind::Plain;
    std::function<void(const QString&)> done;
    bool furtherUnits = false;
    std::function<void(const QStringList&, bool)> lockDone;
};
QList<QueuedCommand> sQueue;
bool sDraining = false;

bool Queueing() { return sDraining || !sQueue.isEmpty() || sSteps > 0; }

void SendChecked(int offset, const QString& command, QString* result, ErrorQueueRead* check = nullptr);
void SendPlain(int offset, const QString& command);
ErrorQueueRead ReadErrorQueue(int offset);
ErrorQueueRead ReadQueueOn(Transport* transport, int offset);
void RunLock(bool lock, bool furtherUnits, const std::function<void(const QStringList&, bool)>& done);

// Sends the queue in order once no step is in progress; commands queued meanwhile join its end.
void DrainQueue()
{
    if (sQueue.isEmpty() || sSteps > 0 || sDraining) return;
    ScopedFlag draining(sDraining);
    const ReadPass::Aside notThePass;   // what others issued inside a step's wait is theirs, not a pass's
    while (!sQueue.isEmpty()) {
        const QueuedCommand next = sQueue.takeFirst();
        QString result;
        ErrorQueueRead check;
        switch (next.kind) {
        case QueuedKind::Checked: SendChecked(next.offset, next.command, &result, &check); break;
        case QueuedKind::Plain: SendPlain(next.offset, next.command); break;
        case QueuedKind::ErrorCheck:
            check = ReadErrorQueue(next.offset);
            result = check.text;
            break;
        case QueuedKind::Lock:
        case QueuedKind::Unlock:
            try {
                RunLock(next.kind == QueuedKind::Lock, next.furtherUnits, next.lockDone);
            } catch (const ProgramError& e) {
                ReportExchangeError(e);
            }
            continue;
        }
        if (next.done) next.done(result);
        else if (!result.isEmpty()) statusHost().SetStatusText(1, result);
    }
}

void Enqueue(int offset, const QString& command, QueuedKind kind, std::function<void(const QString&)> done)
{
    sQueue.append({offset, command, kind, std::move(done), false, {}});
}

// A query's outcome: the reply, and whether it was lost (asked and no whole reply came, or refused).
struct QueryOutcome {
    QString reply;
    bool lost = false;
    LinkLoss loss;    // what became of it when lost
};

QueryOutcome AskInStep(Transport* transport, int offset, const QString& query, int timeoutSeconds);

// Entries of "-410" and "-420" (the source's query interrupted, or a read with nothing to say).
bool OwnLinkEntry(const QString& entry)
{
    const double code = LeadingNumber(entry);
    return code == -410 || code == -420;
}

// Brings the link back in step when it owes a reply (owedreply.h). What the way back may have made the
// source queue ("-410", "-420") is read and dropped, at most as many entries as it can have made; every
// other entry is kept for the link's next check. False when the link could not be brought in step.
bool BringBackInStep(Transport& transport, int offset)
{
    static bool inside = false;
    if (OwedReplyCount(transport) == 0) return true;
    // The read below owes its own reply when it is not answered: the link is then not in step.
    if (inside) return false;
    ScopedFlag guard(inside);
    const InStep way = BringLinkInStep(transport, !UsesNewSyntax());
    if (!way.inStep) return false;
    if (way.ownErrors == 0) return true;
    const ErrorQueueRead read = ReadQueueOn(&transport, offset);
    if (ErrorCheckLost(read.text)) return false;
    QStringList kept;
    int droppable = way.ownErrors;
    for (const QString& entry : SourceErrorEntries(read.text)) {
        if (droppable > 0 && OwnLinkEntry(entry)) {
            --droppable;
            continue;
        }
        kept << entry;
    }
    if (!read.unnamed.isEmpty() && kept.isEmpty()) kept << read.unnamed;
    KeepQueueEntries(transport, kept);
    return true;
}

// The query of a step: the link brought in step, the query written, its reply read; a reply that does not
// come whole is owed. Within a read pass a loss is the pass's.
QueryOutcome AskInStep(Transport* transport, int offset, const QString& query, int timeoutSeconds)
{
    const bool asked = transport && transport->QueriesUnit(offset);
    const QString wire = AdaptQuery(query);
    QueryOutcome outcome;
    try {
        if (asked && !BringBackInStep(*transport, offset)) {
            // The query is not written: the link still owes an earlier reply. Within a read pass the loss is
            // the pass's.
            const LinkLoss loss = LinkLoss::OutOfStep(query, OldestOwedQuery(*transport));
            ReadPass::NoteLoss(loss);
            return {QString(), true, loss};
        }
        ScopedFlag waiting(sWaitingQuery, query);
        LogBusCommand(wire);
        QueryAnswer answer;
        if (asked) answer = transport->Query(wire, timeoutSeconds);
        if (asked && answer.written && !answer.whole) {
            OwedReply owed;
            owed.query = wire;
            owed.waitMs = answer.waitMs;
            owed.busTimeout = answer.busTimeout;
            owed.received = answer.received;
            NoteOwedReply(*transport, owed);
        }
        if (answer.failure) throw *answer.failure;
        LogBusResponse(answer.reply);
        outcome.reply = answer.reply;
        if (asked && !answer.whole) {
            outcome.loss = transport->IsOpen() ? LinkLoss::Silent(query) : LinkLoss::Closed(query);
            ReadPass::NoteLoss(outcome.loss);
            outcome.lost = true;
            outcome.reply.clear();
        }
    } catch (const ProgramError& e) {
        const LinkLoss loss = transport && !transport->IsOpen() ? LinkLoss::Closed(query)
                                                                : LinkLoss::Silent(query, e.Description());
        // Within a read pass the pass gives the one report.
        if (ReadPass::Active()) ReadPass::NoteLoss(loss);
        else ReportExchangeError(e);
        return {QString(), true, loss};
    }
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
    if (ReadPass::Skipping()) return;
    Transport* const transport = SourceTransport(offset);
    EnsureRemote(transport);
    const Step step;
    QString result;
    try {
        LogBusCommand(command, false);
        if (!transport) {
            *resultOut = result;
            return;
        }
        const BusyPointerScope pointer;
        const QString wire = AdaptCommand(command);
        result = transport->WriteChecked(wire);
        Delay(float(PacingDelayMs(wire, transport->InterfaceCode())));
        if (wire.toUpper().contains(QLatin1String("PONS:"))) Delay(3.0f * float(gCmdDelay));
        const ErrorQueueRead read = ReadErrorQueue(offset);   // the queue of the unit that got the command
        const QString& errors = read.text;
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
    if (ReadPass::Skipping()) return;
    Transport* const transport = SourceTransport(offset);
    EnsureRemote(transport);
    const Step step;
    try {
        LogBusCommand(command);
        if (transport) transport->WritePlain(command);
    } catch (const ProgramError& e) {
        ReportExchangeError(e);
    }
}

void RunLock(bool lock, bool furtherUnits, const std::function<void(const QStringList&, bool)>& done)
{
    Transport* const transport = SourceTransport();
    QStringList failures;
    bool stop = false;
    if (transport) {
        const Step step;
        failures = lock ? transport->LockFrontPanel(furtherUnits, &stop) : transport->UnlockFrontPanel(&stop);
    }
    if (done) done(failures, stop);
}

} // namespace

bool ExchangeInUse() { return Queueing(); }

QString ExchangeWaitingQuery() { return sWaitingQuery; }

void SendCommandThen(int offset, const QString& command, std::function<void(const QString&)> done)
{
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
    sSteps = 0;
    sDraining = false;
    sWaitingQuery.clear();
    ForgetOwedReplies();
}

bool BringInStep(Transport& transport)
{
    if (OwedReplyCount(transport) == 0) return true;
    if (Queueing()) return false;
    const ExchangeHold hold;
    try {
        return BringBackInStep(transport, 0);
    } catch (const ProgramError& e) {
        ReportExchangeError(e);
        return false;
    }
}

int OwedReplies(int offset)
{
    Transport* const transport = SourceTransport(offset);
    return transport ? OwedReplyCount(*transport) : 0;
}

ExchangeHold::ExchangeHold() { ++sSteps; }

ExchangeHold::~ExchangeHold()
{
    --sSteps;
    DrainQueue();
}

ExchangeTransfer::ExchangeTransfer()
    : mRefused([] {
          DrainQueue();
          // The lock box is ticked before the hold: its lock is a step of its own.
          if (const Transport* t = SourceTransport(); t && t->TransferTicksFrontPanelLock() &&
                                                      !panelHost().FrontPanelLockTicked())
              panelHost().TickFrontPanelLock();
          return ExchangeInUse();
      }())
{
}

void ExchangeTransfer::RaiseWhenRefused() const
{
    if (mRefused)
        throw ProgramError(0, QStringLiteral("The waveform was not sent: ") + QLatin1String(kExchangeInUseReason) + QLatin1Char('.'));
}

ExchangeTransfer::~ExchangeTransfer() = default;

bool ExchangeTransfer::HasSource() const { return SourceTransport() != nullptr; }

void ExchangeTransfer::Write(const QString& command)
{
    RaiseWhenRefused();
    if (Transport* transport = SourceTransport()) transport->WriteTransfer(command);
}

void ExchangeTransfer::WritePiece(const QString& piece)
{
    RaiseWhenRefused();
    if (Transport* transport = SourceTransport()) transport->WriteTransferPiece(piece);
}

void ExchangeTransfer::WriteLastPiece(const QString& piece)
{
    RaiseWhenRefused();
    if (Transport* transport = SourceTransport()) transport->WriteTransferLastPiece(piece);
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

// The error-queue read, inside a step: "*esr?", then "SYST:ERR?" while it names entries. Entries the way
// back in step kept for this link come first.
ErrorQueueRead ReadErrorQueue(int offset) { return ReadQueueOn(SourceTransport(offset), offset); }

ErrorQueueRead ReadQueueOn(Transport* transport, int offset)
{
    ErrorQueueRead read;
    QString& result = read.text;
    const bool own = sSteps == 0;
    if (own) EnsureRemote(transport);
    std::optional<Step> step;
    if (own) step.emplace();
    try {
        const QueryOutcome esr = AskInStep(transport, offset, QStringLiteral("*esr?"), kErrorCheckSeconds);
        // Kept only once the link is in step (the query above brought it there).
        if (transport && !esr.lost)
            for (const QString& entry : TakeKeptQueueEntries(*transport)) result += entry + QStringLiteral("\r\n");
        if (esr.lost) {
            read.loss = esr.loss;
            result = LostCheckText(esr.loss);
            return read;
        }
        if (EsrErrorBits(esr.reply) == 0) return read;
        read.flag = esr.reply.trimmed();
        for (int n = 0; n < kMaxErrorReads; ++n) {
            const QueryOutcome entry = AskInStep(transport, offset, QStringLiteral("SYST:ERR?"), kErrorCheckSeconds);
            if (entry.lost) {
                read.loss = entry.loss;
                result += LostCheckText(entry.loss);
                return read;
            }
            // The first entry of a flagged error without a number: the source named no error, which the
            // plain text reads as none (the runs do not).
            if (n == 0 && ErrorEntryUnnamed(entry.reply)) read.unnamed = entry.reply;
            if (ClampToInteger<int>(LeadingNumber(entry.reply), Rounding::TowardZero) == 0) return read;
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

void SendMeasurementCommand(int offset, const QString& command)
{
    // Dropped while another step is in progress, as the measurement windows always had it.
    if (ExchangeInUse()) return;
    refreshHost().SetMeasurementCaption(QStringLiteral("Measurements"));
    Transport* const transport = SourceTransport(offset);
    if (!transport) return;
    EnsureRemote(transport);
    if (ExchangeInUse()) return;
    const ExchangeHold hold;
    transport->WriteMeasurement(command);
}

// ---- Block fetch.

QString FetchNotSentText(const QString& query, const QString& why)
{
    return QStringLiteral("the fetch \"") + query + QStringLiteral("\" was not sent: ") + why;
}

FetchedBlock FetchBlock(int offset, const BlockFetch& fetch)
{
    FetchedBlock out;
    if (ReadPass::Skipping()) return out;
    Transport* const transport = SourceTransport(offset);
    if (!transport) return out;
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
        if (!BringBackInStep(*transport, offset)) {
            out.notSent = QString::fromLatin1(kNotInStepReason);
            out.loss = LinkLoss::OutOfStep(fetch.query, OldestOwedQuery(*transport));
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
        ReportExchangeError(e);
        out.writeFailed = true;
        return out;
    }
    if (transport->LastWriteFailed()) {
        out.writeFailed = true;
        return out;
    }
    if (fetch.settleSeconds > 0) WaitSeconds(fetch.settleSeconds);
    BlockRead read = fetch.read;
    read.query = fetch.query;
    OwedReply owed;
    owed.query = fetch.query;
    owed.block = true;
    owed.waitMs = read.idleMs;
    owed.maxBytes = read.maxBytes;
    BlockAnswer answer;
    try {
        answer = transport->ReadBlock(read);
    } catch (const ProgramError&) {
        NoteOwedReply(*transport, owed);
        throw;
    }
    if (!answer.complete || answer.failure) {
        if (answer.waitMs > 0) owed.waitMs = answer.waitMs;
        owed.maxWaitMs = answer.maxWaitMs;
        owed.busTimeout = answer.busTimeout;
        owed.received = answer.data;
        NoteOwedReply(*transport, owed);
    }
    if (answer.failure) throw *answer.failure;
    // The status is cleared for the next exchange where the interface wants it.
    if (transport->ClearsStatusAfterBlock()) {
        for (int i = 0; i < 2; ++i) {
            try {
                LogBusCommand(QStringLiteral("*cls"));
                transport->WritePlain(QStringLiteral("*cls"));
            } catch (const ProgramError& e) {
                ReportExchangeError(e);
            }
        }
    }
    out.data = answer.data;
    out.complete = answer.complete;
    return out;
}

// ---- The front-panel lock and the end.

bool LockFrontPanelThen(bool lock, bool furtherUnits, std::function<void(const QStringList&, bool)> done)
{
    if (!SourceTransport()) return false;
    DrainQueue();
    if (Queueing()) {
        QueuedCommand queued;
        queued.kind = lock ? QueuedKind::Lock : QueuedKind::Unlock;
        queued.furtherUnits = furtherUnits;
        queued.lockDone = std::move(done);
        sQueue.append(std::move(queued));
        return true;
    }
    RunLock(lock, furtherUnits, done);
    DrainQueue();
    return true;
}

void ReturnSourceToLocal()
{
    Transport* const transport = SourceTransport();
    if (!transport || sSteps > 0) return;
    const Step step;
    transport->ReturnToLocal();
}

// ---- The Interface window's exchange.

namespace {
TerminalAnswer TalkInStep(Transport* transport, const QString& logged, const QByteArray& bytes, bool query,
                          int timeoutMs, const std::function<void()>& afterWrite);
} // namespace

TerminalStep::TerminalStep() : mRefused((DrainQueue(), Queueing()))
{
    if (!mRefused) ++sSteps;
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
    return TalkInStep(transport, logged, bytes, query, timeoutMs, afterWrite);
}

namespace {

TerminalAnswer TalkInStep(Transport* transportIn, const QString& logged, const QByteArray& bytes, bool query,
                          int timeoutMs, const std::function<void()>& afterWrite)
{
    TerminalAnswer answer;
    Transport* const transport = transportIn;
    if (query && !BringBackInStep(*transport, 0)) {
        answer.notInStep = true;
        return answer;
    }
    LogBusCommand(logged);
    if (transport->IsByteStream()) transport->DiscardInput();
    if (!transport->Send(bytes)) {
        answer.sendFailed = true;
        return answer;
    }
    if (afterWrite) afterWrite();
    if (!query) return answer;
    OwedReply owed;
    owed.query = logged;
    bool whole = false;
    if (auto* stream = dynamic_cast<StreamTransport*>(transport)) {
        if (transport->InterfaceCode() == InterfaceRs232) {
            owed.waitMs = qMax(timeoutMs, 1000);
            if (!stream->WaitForInput(timeoutMs)) {
                answer.silent = true;
            } else {
                answer.reply = QString::fromLatin1(stream->ReceiveLine(1000, &whole));
            }
        } else {
            answer.reply = LanReceive(static_cast<LanTransport&>(*transport), &whole);
            owed.waitMs = gLanTimeout;
        }
    } else {
        answer.reply = QString::fromLatin1(transport->ReceiveLine(0, &whole));
        answer.readFailed = !whole;
    }
    if (!whole) {
        owed.received = answer.reply.toLatin1();
        if (transport->IsOpen()) NoteOwedReply(*transport, owed);
    }
    // What the window shows is shown in the bus monitor too (not a silent line, nor a bus read that failed).
    if (!answer.silent && !(answer.readFailed && transport->InterfaceCode() == InterfaceNiGpib)) LogBusResponse(answer.reply);
    return answer;
}

} // namespace
