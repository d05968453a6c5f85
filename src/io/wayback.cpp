// The way back in step: before a step that expects a reply, a link that owes one is brought back in step, and
// what the source's error queue held for the commands before it is named as theirs (owedreply.h for the link's
// side: the marker, the device clear, the rest of a reply).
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
// Entries the way back in step makes the source queue: "-410" (a reply the source dropped when the next
// message came) and "-420" (a read with nothing to say); and "-113" where a marker went unanswered on a link
// that started afresh (a source that does not know "*ESE").
bool OwnLinkEntry(const QString& entry, OwnEntries left)
{
    const double code = LeadingNumber(entry);
    return code == -410 || code == -420 || (code == -113 && left == OwnEntries::AndUnknownHeaders);
}
} // namespace wire

namespace wire {
// What became of a query not written because the link could not be brought back in step: the connection
// closed, or the link still out of step.
LinkLoss NotInStepLoss(const Transport& transport, const QString& query)
{
    if (!transport.IsOpen() && !transport.Traits().repliesOutliveTheConnection) return LinkLoss::Closed(query);
    return LinkLoss::OutOfStep(query, LastUnansweredQuery(transport));
}

} // namespace wire

namespace wire {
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

// The readings of the last pass before lines nobody asked for that came slower than the look behind them: on the
// bus monitor, and in status-bar panel 1 (with the report of the pass that found them, when one runs).
void NameReadingsInDoubt(int lines)
{
    if (lines <= 0) return;
    const QString text = QStringLiteral("The last pass may hold replies the source sent unasked: %1 %2 after it.")
                             .arg(lines)
                             .arg(lines == 1 ? QStringLiteral("line came") : QStringLiteral("lines came"));
    LogBusResponse(text);
    ReadPass::NoteDoubt(text);
}

// Brings the link back in step when it owes a reply (owedreply.h), once a step at most: a step that found it
// out of step does not try again. Then, and at the first step after the link started afresh, reads the
// source's error queue whole: the way back's own entries are dropped, and every other entry, made by the
// commands before this step, is reported as theirs (never as the step's own command's). False when the link
// could not be brought in step, or its queue not read.
bool BringBackInStepOnce(Transport& transport, int offset, int waitMs, bool* wentBack)
{
    static bool inside = false;
    if (wentBack) *wentBack = false;
    // Input nobody asked for, waiting unread: the link is out of step.
    LookForInputNobodyAskedFor(transport);
    const bool owes = OwedReplyCount(transport) > 0;
    // The read below asks in step; when it owes its own reply the link is not in step.
    if (!owes && (inside || OwnEntriesLeft(transport) == OwnEntries::None)) return true;
    if (inside) return false;
    if (sOutOfStepSerial == sStepSerial && sOutOfStepLink == transport.LinkName()) return false;
    ScopedFlag guard(inside);
    if (wentBack) *wentBack = true;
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

bool BringBackInStep(Transport& transport, int offset, int waitMs, bool* wentBack)
{
    // Input nobody asked for found behind replies that were seen quiet came slower than the look: once the way
    // back has dropped it, those readings are named as in doubt.
    const bool afterQuietReply = LastReplySeenQuiet(&transport);
    const bool late = LookForInputNobodyAskedFor(transport) && afterQuietReply;
    const bool inStep = BringBackInStepOnce(transport, offset, waitMs, wentBack);
    if (late) NameReadingsInDoubt(TakeUnaskedLineCount(transport));
    return inStep;
}

} // namespace wire

bool BringInStep(Transport& transport)
{
    if (OwedReplyCount(transport) == 0) return true;
    WireAdmission admitted = AdmitToWire(WirePurpose::WindowCode);
    if (!admitted.Goes() || Queueing()) return false;
    const ExchangeHold hold(std::move(admitted));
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
    WireAdmission admitted = AdmitToWire(WirePurpose::WindowCode);
    if (!admitted.Goes() || Queueing()) return false;
    const ExchangeHold hold(std::move(admitted));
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
