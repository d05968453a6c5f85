// The error queue's reads ("*esr?", then "SYST:ERR?" while it names entries), the texts of a check, and a run's
// error entries held for it while other windows read the queue (RunErrorHold).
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
#include "io/wirestep.h"

using namespace wire;

namespace wire {
// ---- A run's error entries (RunErrorHold).
// The runs under way, each with the wait depth it began at; the last is the one whose waits run handlers. A
// handler the operator's power cut came in the wait of holds its entries as a run does, until it returns
// (`handler`, its mark; id 0): the cut's error read is beside it.
QList<HeldRun> sHeldRuns;
int sNextHeldRun = 1;
// The entries other reads found while a run went on, per link (Transport::LinkName).
QHash<QString, QStringList> sRunHeld;
// The links a run under way wrote a command of its own to without a check of its own since it last read the
// queue: only then may an entry another read finds there be the run's.
QSet<QString> sRunUnchecked;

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
} // namespace wire

namespace wire {
// The line of an error check that got no reply.
QString LostCheckText(const LinkLoss& loss)
{
    return QString::fromLatin1(kErrorCheckLost) + LostLinkCause(loss);
}

} // namespace wire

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

RunErrorHold::RunErrorHold() : mId(sNextHeldRun++)
{
    // A run begins: one held open for a run under way then, with nothing else of it in progress, is over (one
    // run at a time).
    ForgetKeptOpenOfEndedRuns();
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

namespace wire {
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
} // namespace wire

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

namespace wire {

// The error-queue read, inside a step: "*esr?", then "SYST:ERR?" while it names entries (`whole`: whatever
// "*esr?" flags, as the way back in step reads the queue).
ErrorQueueRead ReadErrorQueue(WirePurpose purpose, int offset)
{
    Transport* const transport = SourceTransport(offset);
    ErrorQueueRead read;
    {
        // Asked with no step in progress, the read is a step of its own; not admitted (released), its first
        // query is lost as on a closed connection.
        const bool own = sSteps == 0;
        const std::optional<WireStep> step = [&]() -> std::optional<WireStep> {
            if (!own) return std::nullopt;
            WireAdmission admitted = AdmitToWire(purpose);
            if (admitted.Goes()) EnsureRemote(transport);
            return std::move(admitted).Open();
        }();
        if (own && !step) {
            read.loss = LinkLoss::Closed(QStringLiteral("*esr?"));
            read.text = LostCheckText(read.loss);
        } else {
            read = ReadQueueOn(transport, offset);
        }
    }
    if (transport) ShareWithRun(*transport, read);
    return read;
}

ErrorQueueRead ReadQueueOn(Transport* transport, int offset, bool whole)
{
    ErrorQueueRead read;
    QString& result = read.text;
    try {
        // A way back this read's first query makes reports what it reads of the queue as the earlier
        // commands' (ReportEntriesFoundOnTheWayBack): none of it is this read's finding.
        const QueryOutcome esr = AskInStep(transport, offset, QStringLiteral("*esr?"), kErrorCheckSeconds, false);
        if (esr.lost) {
            read.loss = esr.loss;
            result += LostCheckText(esr.loss);
            return read;
        }
        if (EsrErrorBits(esr.reply) == 0 && !whole) return read;
        if (EsrErrorBits(esr.reply) != 0) read.flag = esr.reply.trimmed();
        for (int n = 0; n < kMaxErrorReads; ++n) {
            const QueryOutcome entry = AskInStep(transport, offset, QStringLiteral("SYST:ERR?"), kErrorCheckSeconds, false);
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

} // namespace wire

ErrorQueueRead ReadSourceErrorQueue(int offset)
{
    // Released: the read below is lost as on a closed connection.
    if (const QString refusal = AdmitToWire(WirePurpose::WindowCode).Refusal(); !refusal.isEmpty()) {
        // Nothing read: no finding, and the source's queue is left to the run.
        ErrorQueueRead refused;
        refused.loss = LinkLoss::Refused(QStringLiteral("*esr?"), refusal);
        return refused;
    }
    DrainQueue();
    if (Queueing() || PowerCutInsideAStep()) {
        // Asked by a handler run inside a step's wait: the commands it would check are queued behind that
        // step, and so is the check; what it finds goes to the status bar then. So is the operator's power
        // cut's, made inside the step it interrupted: that step's own read goes on first.
        Enqueue(offset, QString(), QueuedKind::ErrorCheck, {});
        ErrorQueueRead deferred;
        deferred.deferred = true;
        return deferred;
    }
    gRetryOnce = true;
    if (ReadPass::Skipping()) return {};
    const ErrorQueueRead read = ReadErrorQueue(WirePurpose::WindowCode, offset);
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
