#include "link/exchange.h"

#include "link/busmonitor.h"
#include "link/globals.h"
#include "link/host.h"
#include "link/owedreply.h"
#include "link/readpass.h"
#include "link/retry.h"
#include "link/runerrors.h"
#include "link/scopedflag.h"
#include "link/transport.h"
#include "link/transports.h"
#include "link/waits.h"
#include "platform/clock.h"
#include "platform/checkednumber.h"
#include "platform/leadingnumber.h"

#include <QList>

namespace {

// The hourglass pointer for the lifetime of the guard.
class BusyPointer {
public:
    BusyPointer() { statusHost().SetBusyPointer(true); }
    ~BusyPointer() { statusHost().SetBusyPointer(false); }
};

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

// ---- The command queue.
// What a queue entry does when it goes out: a plain send, a checked send, or an error-queue read asked
// for while a query waited (its result goes to status-bar panel 1, or to the run that asked for it).
enum class QueuedKind { Plain, Checked, ErrorCheck };
struct QueuedCommand {
    int offset = 0;
    QString command;
    QueuedKind kind = QueuedKind::Plain;
    std::function<void(const QString&)> done;
    // The run on whose path a check was queued: its outcome takes what the check finds (RunCheckSink).
    std::function<bool(const ErrorQueueRead&)> runCheck;
};
QList<QueuedCommand> sQueue;
bool sDraining = false;

bool QueryOutstanding() { return gExchangeBusy || ExchangeLocks.QueryBusy; }

bool Queueing() { return sDraining || !sQueue.isEmpty() || QueryOutstanding(); }

// Whether the queue may go out now: no exchange step is in progress.
bool ExchangeFree()
{
    return !QueryOutstanding() && !ExchangeLocks.SendBusy && !ExchangeLocks.SendNoCheckBusy && !sDraining;
}

void SendChecked(int offset, const QString& command, QString* result, ErrorQueueRead* check = nullptr);
void SendPlain(int offset, const QString& command);
ErrorQueueRead ReadErrorQueue(int offset);

// Sends the queue in order once the exchange is free; commands queued meanwhile join its end.
void DrainQueue()
{
    if (sQueue.isEmpty() || !ExchangeFree()) return;
    ScopedFlag draining(sDraining);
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
        }
        // A check a run asked for goes to the run while it lasts (a send that failed, with its failure).
        if (next.kind != QueuedKind::Plain && next.runCheck) {
            if (check.text.isEmpty() && check.unnamed.isEmpty()) check.text = result;
            if (next.runCheck(check)) continue;
        }
        if (next.done) next.done(result);
        else if (!result.isEmpty()) statusHost().SetStatusText(1, result);
    }
}

void Enqueue(int offset, const QString& command, QueuedKind kind, std::function<void(const QString&)> done,
             std::function<bool(const ErrorQueueRead&)> runCheck = {})
{
    sQueue.append({offset, command, kind, std::move(done), std::move(runCheck)});
}

// A query's outcome: the reply, and whether it was lost (asked and no whole reply came, or refused).
struct QueryOutcome {
    QString reply;
    bool lost = false;
    QString reason;   // why it was lost, when not a time-out
};

// The query waiting for its reply, and when its time-out ends (Clock::NowMs() time).
QString sWaitingQuery;
qint64 sWaitingUntilMs = 0;

QueryOutcome RunQuery(int offset, const QString& query, int timeoutSeconds)
{
    gRetryOnce = true;
    if (ReadPass::Skipping()) return {};
    // Another query is waiting for its reply: refuse, and leave its flags to it.
    if (ExchangeLocks.QueryBusy) return {QString(), true, QStringLiteral("another query was waiting for its reply")};
    ScopedFlag queryBusy(ExchangeLocks.QueryBusy);
    ScopedFlag exchangeBusy(gExchangeBusy);
    BusyPointer pointer;
    // A LAN query of the shortest class waits as long as the interface's time-out was last set to.
    qint64 timeoutMs = qMax<qint64>(1000, qint64(timeoutSeconds) * 1000);
    if (gInterfaceType == InterfaceLan && timeoutSeconds <= 1) timeoutMs = gLanTimeout > 0 ? gLanTimeout : 10000;
    sWaitingQuery = query;
    sWaitingUntilMs = Clock::NowMs() + timeoutMs;
    struct Waiting {
        ~Waiting() { sWaitingQuery.clear(); }
    } waiting;

    const QString wire = AdaptQuery(query);
    QueryOutcome outcome;
    bool asked = false, answered = false;
    try {
        Transport* const transport = SourceTransport(offset);
        asked = transport && transport->QueriesUnit(offset);
        // A reply an earlier query still owes is waited for and dropped before this one is written.
        if (asked) ResynchroniseReplies(*transport);
        LogBusCommand(wire);
        if (asked) outcome.reply = transport->Query(wire, timeoutSeconds, &answered);
        LogBusResponse(outcome.reply);
    } catch (const ProgramError& e) {
        // Within a read pass the pass gives the one report.
        if (ReadPass::Active()) ReadPass::NoteNoReply(query, e.Description());
        else ReportExchangeError(e);
        return {QString(), true, e.Description()};
    }
    if (asked && !answered) {
        ReadPass::NoteNoReply(query);
        outcome.lost = true;
    }
    return outcome;
}

QString LostCheckText(const QString& query, const QString& reason)
{
    QString text = QString::fromLatin1(kErrorCheckLost) + QLatin1Char('"') + query + QLatin1Char('"');
    if (!reason.isEmpty()) text += QStringLiteral(" (") + reason + QLatin1Char(')');
    return text;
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

void SendChecked(int offset, const QString& command, QString* resultOut, ErrorQueueRead* check)
{
    gRetryOnce = true;
    if (ReadPass::Skipping()) return;
    ScopedFlag sendBusy(ExchangeLocks.SendBusy);
    QString result;
    try {
        LogBusCommand(command, false);
        Transport* const transport = SourceTransport(offset);
        if (!transport) return;
        BusyPointer pointer;
        const QString wire = AdaptCommand(command);
        result = transport->WriteChecked(wire);
        Delay(float(PacingDelayMs(wire, transport->InterfaceCode())));
        if (wire.toUpper().contains(QLatin1String("PONS:"))) Delay(3.0f * float(gCmdDelay));
        const ErrorQueueRead read = ReadSourceErrorQueue(offset);   // the queue of the unit that got the command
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
    ScopedFlag busy(ExchangeLocks.SendNoCheckBusy);
    try {
        LogBusCommand(command);
        if (Transport* transport = SourceTransport(offset)) transport->WritePlain(command);
    } catch (const ProgramError& e) {
        ReportExchangeError(e);
    }
}

} // namespace

bool ExchangeInUse() { return Queueing() || ExchangeLocks.SendBusy || ExchangeLocks.SendNoCheckBusy; }

ExchangeWait QueuedCheckWait()
{
    ExchangeWait wait;
    if (!sWaitingQuery.isEmpty()) {
        wait.query = sWaitingQuery;
        wait.leftMs = qMax<qint64>(0, sWaitingUntilMs - Clock::NowMs());
    } else if (ExchangeInUse()) {
        wait.leftMs = kErrorCheckSeconds * 1000;
    }
    return wait;
}

void SendCommandThen(int offset, const QString& command, std::function<void(const QString&)> done)
{
    NoteRunCommand(offset);
    DrainQueue();   // what an earlier exchange left queued goes first
    if (Queueing() || ExchangeLocks.SendBusy) {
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
    NoteRunCommand(offset);
    DrainQueue();
    std::function<void(const QString&)> after;
    if (done) after = [done = std::move(done)](const QString&) { done(); };
    if (Queueing() || ExchangeLocks.SendNoCheckBusy) {
        Enqueue(offset, command, QueuedKind::Plain, std::move(after));
        return;
    }
    SendPlain(offset, command);
    DrainQueue();
    if (after) after({});
}

QString SendCommand(int offset, const QString& command, float waitSeconds)
{
    // A wait here could never see the query end: it sits below this call on the stack. The send yields
    // to the event queue once, as it always has.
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
    // finding goes to the run whose path sent the command, else to the status bar.
    if (!ran) {
        sQueue.last().done = {};
        sQueue.last().runCheck = RunCheckSink(offset);
    }
    return result;
}

QString SendCommandRead(int offset, const QString& command, ErrorQueueRead* check)
{
    if (check) *check = {};
    NoteRunCommand(offset);
    DoEvents();
    DrainQueue();
    // Queued: no refusal; the check is read when the command goes out, and its finding goes where
    // SendCommand's goes.
    if (Queueing() || ExchangeLocks.SendBusy) {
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
    return QueryCommand(offset, query, timeoutSeconds, nullptr);
}

QString QueryCommand(int offset, const QString& query, int timeoutSeconds, bool* lost)
{
    DrainQueue();
    const QueryOutcome outcome = RunQuery(offset, query, timeoutSeconds);
    DrainQueue();
    if (lost) *lost = outcome.lost;
    return outcome.reply;
}

void SendCommandNoCheck(int offset, const QString& command) { SendCommandNoCheckThen(offset, command, {}); }

int QueuedCommandCount() { return int(sQueue.size()); }

void ClearCommandQueue() { sQueue.clear(); }

ExchangeHold::ExchangeHold() : mExchangeBusy(gExchangeBusy), mQueryBusy(ExchangeLocks.QueryBusy)
{
    gExchangeBusy = true;
    ExchangeLocks.QueryBusy = true;
}

ExchangeHold::~ExchangeHold()
{
    gExchangeBusy = mExchangeBusy;
    ExchangeLocks.QueryBusy = mQueryBusy;
    DrainQueue();
}

bool ErrorCheckLost(const QString& errors) { return errors.contains(QLatin1String(kErrorCheckLost)); }

QString LostCheckCause(const QString& errors)
{
    // The queue's entries read before the check was lost come first: the cause is the line that says so.
    for (const QString& line : errors.split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(QLatin1String(kErrorCheckLost));
        if (at >= 0) return line.mid(at).trimmed().mid(QLatin1String("ERROR: ").size());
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

ErrorQueueRead ReadErrorQueue(int offset)
{
    ErrorQueueRead read;
    QString& result = read.text;
    try {
        const QueryOutcome esr = RunQuery(offset, QStringLiteral("*esr?"), kErrorCheckSeconds);
        if (esr.lost) {
            result = LostCheckText(QStringLiteral("*esr?"), esr.reason);
            return read;
        }
        if (EsrErrorBits(esr.reply) == 0) return read;
        read.flag = esr.reply.trimmed();
        for (int n = 0; n < kMaxErrorReads; ++n) {
            const QueryOutcome entry = RunQuery(offset, QStringLiteral("SYST:ERR?"), kErrorCheckSeconds);
            if (entry.lost) {
                result += LostCheckText(QStringLiteral("SYST:ERR?"), entry.reason);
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
    if (QueryOutstanding()) {
        // Asked by a handler run inside a query's wait: the commands it would check are queued behind
        // that query, and so is the check; what it finds goes to the run that asked for it, else to the
        // status bar then.
        Enqueue(offset, QString(), QueuedKind::ErrorCheck, {}, RunCheckSink(offset));
        ErrorQueueRead deferred;
        deferred.deferred = true;
        return deferred;
    }
    const ErrorQueueRead read = ReadErrorQueue(offset);
    DrainQueue();
    return read;
}

QString GetSourceErrors(int offset) { return ReadSourceErrorQueue(offset).text; }

void SendMeasurementCommand(int offset, const QString& command)
{
    if (gExchangeBusy) return;
    refreshHost().SetMeasurementCaption(QStringLiteral("Measurements"));
    if (Transport* transport = SourceTransport(offset)) transport->WriteMeasurement(command);
}
