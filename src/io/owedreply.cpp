#include "io/owedreply.h"

#include "io/busmonitor.h"
#include "io/replyread.h"
#include "io/retry.h"
#include "io/streamtransport.h"
#include "platform/clock.h"

#include <QRandomGenerator>
#include <climits>
#include <map>

namespace {

// How much of a late block the bus monitor shows.
constexpr qsizetype kLateBlockShown = 32;
// The marker's register settings: each 0..255, as the event status enable register takes them.
constexpr int kRegisterValues = 256;
// The shortest wait for a marker's answer.
constexpr int kMinMarkerWaitMs = 1000;
// The program message units of a marker.
constexpr int kMarkerUnits = 5;
// The most digits a field of the marker's answer holds.
constexpr int kMaxFieldDigits = 9;

// A reply the link owes, with its note.
struct OwedEntry {
    quint64 note = 0;
    OwedReply reply;
    bool seen = false;   // what came of it was read and dropped on the way back
};

// The marker written and not yet answered.
struct OwedMarker {
    bool owed = false;
    int a = 0, b = 0;
    QString query;
    QByteArray after;    // what came after its write and is not yet a whole reply
    MarkerScan scan;
};

// What one link (a connection) owes, and the queue entries kept for its next check.
struct OwedLink {
    QList<OwedEntry> owed;   // oldest first
    OwedMarker marker;
    QStringList kept;
    int ownUnread = 0;       // entries of the way back's own its last read of the queue did not reach
    QByteArray carry;        // on a byte stream: what came of the replies owed before a marker was written
    int lastA = -1, lastB = -1;   // the last marker's settings (the next one differs)
};

std::map<QString, OwedLink>& Links()
{
    static std::map<QString, OwedLink> links;
    return links;
}

OwedLink& LinkOf(const Transport& transport) { return Links()[transport.LinkName()]; }
const OwedLink* FindLink(const Transport& transport)
{
    const auto it = Links().find(transport.LinkName());
    return it == Links().end() ? nullptr : &it->second;
}

quint64 sNextNote = 1;
int sNextA = -1, sNextB = -1;

// A reply as the bus monitor shows it: without its line end.
QByteArray Shown(QByteArray reply)
{
    while (reply.endsWith('\n') || reply.endsWith('\r')) reply.chop(1);
    return reply;
}

// The bus monitor's line for a late reply (after "<-- "), and for one the device clear ended.
QString LateReplyText(const QString& query, const QByteArray& reply, bool block)
{
    const QByteArray shown = Shown(reply);
    QString text = QStringLiteral("late reply to \"") + query.trimmed() + QStringLiteral("\", dropped: ");
    if (block && shown.size() > kLateBlockShown)
        return text + QString::fromLatin1(shown.left(kLateBlockShown)) + QStringLiteral("... (%1 bytes)").arg(reply.size());
    return text + QString::fromLatin1(shown);
}

QString MissingReplyText(const QString& query)
{
    return QStringLiteral("no late reply to \"") + query.trimmed() + QStringLiteral("\" came: device clear sent");
}

// Shows `unit`, a reply read on the way back, against the oldest owed reply not yet seen (it is that one's,
// as far as anything can tell), or as a reply nobody asked for.
void ShowDropped(OwedLink& link, const QByteArray& unit)
{
    for (OwedEntry& e : link.owed) {
        if (e.seen) continue;
        e.seen = true;
        LogBusResponse(LateReplyText(e.reply.query, unit, e.reply.block));
        return;
    }
    ShowInputDropped(unit);
}

int UnseenCount(const OwedLink& link)
{
    return int(std::count_if(link.owed.begin(), link.owed.end(), [](const OwedEntry& e) { return !e.seen; }));
}

// The owed queries' own time-out: what the marker is waited for while no reply comes.
int OwedWaitMs(const OwedLink& link)
{
    int wait = kMinMarkerWaitMs;
    for (const OwedEntry& e : link.owed) wait = qMax(wait, e.reply.waitMs);
    return wait;
}

// The largest block an owed fetch may send (0: no block is owed, and a "#" begins a line like any other).
qsizetype OwedBlockBytes(const OwedLink& link)
{
    qsizetype most = 0;
    for (const OwedEntry& e : link.owed)
        if (e.reply.block) most = qMax(most, e.reply.maxBytes > 0 ? e.reply.maxBytes : kMaxReplyLine);
    return most;
}

// The link back in step: nothing owed, no marker, nothing carried (the entries kept for its next check stay).
void InStepAgain(OwedLink& link)
{
    link.owed.clear();
    link.marker = OwedMarker{};
    link.carry.clear();
}

// The link started afresh: all it owed, and all kept for it, forgotten.
void Forget(OwedLink& link)
{
    const int a = link.lastA, b = link.lastB;
    link = OwedLink{};
    link.lastA = a;
    link.lastB = b;
}

InStep BusInStep(Transport& transport, OwedLink& link)
{
    InStep result;
    while (!link.owed.isEmpty()) {
        OwedEntry& first = link.owed.first();
        const OwedReply& owed = first.reply;
        ReplyWait wait;
        wait.waitMs = owed.waitMs;
        wait.busTimeout = owed.busTimeout;
        transport.BeginRead(wait);
        const ReplyRead rest = ReadWholeReply(transport, wait, owed.received, owed.block,
                                              owed.block && owed.maxBytes > 0 ? owed.maxBytes : kMaxReplyLine, true);
        transport.EndRead(wait);
        if (rest.whole) {
            LogBusResponse(LateReplyText(owed.query, rest.data, owed.block));
            link.owed.removeFirst();
            continue;
        }
        first.reply.received = rest.data;
        // Its reads came to nothing whole: the device may have queued, for each, that it had nothing to say
        // (or dropped the reply when a later message came).
        result.ownErrors += transport.ReadsPerQuery() + 1;
        const QString query = owed.query;
        if (!transport.ClearDevice()) {
            // No device clear on this interface: what is left of the reply stays where it is, and owed.
            LogBusResponse(QStringLiteral("no late reply to \"") + query.trimmed() + QStringLiteral("\" came yet"));
            result.inStep = false;
            return result;
        }
        LogBusCommand(QLatin1Char('(') + MissingReplyText(query) + QLatin1Char(')'));
        // The clear ends every reply still owed.
        result.ownErrors += (int(link.owed.size()) - 1) * transport.ReadsPerQuery();
        link.owed.clear();
    }
    InStepAgain(link);
    return result;
}

// Draws the next marker's settings: at random (or as a test set them), and never the last marker's.
void DrawMarker(OwedLink& link, int* a, int* b)
{
    if (sNextA >= 0) {
        *a = std::exchange(sNextA, -1);
        *b = std::exchange(sNextB, -1);
        return;
    }
    do {
        *a = int(QRandomGenerator::global()->bounded(kRegisterValues));
        *b = int(QRandomGenerator::global()->bounded(kRegisterValues));
    } while (*a == link.lastA && *b == link.lastB);
}

// Writes `text` (with the old syntax's blank) as the way back's own line; false when it did not go out.
bool WriteOwnLine(StreamTransport& transport, const QString& text, bool oldSyntax)
{
    LogBusCommand(text);
    const QByteArray wire = (oldSyntax ? text + QLatin1Char(' ') : text).toLatin1();
    bool written = false;
    try {
        written = transport.WriteLineKeepingInput(wire);
    } catch (const ProgramError& e) {
        ReportExchangeError(e);
        return false;
    }
    if (const auto failure = transport.TakeWriteFailure()) ReportExchangeError(*failure);
    return written;
}

// Shows the whole replies of `data` dropped (against the owed ones, oldest first) and returns where they end.
qsizetype DropWholeReplies(OwedLink& link, const QByteArray& data, qsizetype maxBlock, MarkerScan* scan)
{
    // No answer has settings no field can hold: every whole reply is shown dropped.
    const MarkerFind find = FindMarkerAnswer(data, INT_MIN, INT_MIN, maxBlock, scan);
    for (const QByteArray& unit : find.before) ShowDropped(link, unit);
    return find.consumed;
}

InStep StreamInStep(StreamTransport& transport, OwedLink& link, bool oldSyntax)
{
    InStep result;
    OwedMarker& marker = link.marker;
    const qsizetype maxBlock = OwedBlockBytes(link);
    if (!marker.owed) {
        // What came before the marker goes out is never its answer: the owed replies, or what is left of
        // them, dropped. A reply not yet whole is carried on as the start of what comes after the write.
        const QByteArray before = std::exchange(link.carry, {}) + transport.TakeInput();
        MarkerScan scan;
        const qsizetype whole = DropWholeReplies(link, before, maxBlock, &scan);
        int a = 0, b = 0;
        DrawMarker(link, &a, &b);
        const QString query = MarkerQuery(a, b);
        if (!WriteOwnLine(transport, query, oldSyntax)) {
            link.carry = before.mid(whole);
            result.inStep = false;
            return result;
        }
        link.lastA = a;
        link.lastB = b;
        marker.owed = true;
        marker.a = a;
        marker.b = b;
        marker.query = query;
        marker.after = before.mid(whole);
        marker.scan = scan;
        // The first reply after the write began before it: it cannot be the answer, though the bytes after
        // the write may hold it whole when that reply was cut short.
        if (!marker.after.isEmpty()) {
            marker.scan.eligible = false;
            marker.scan.writtenAt = marker.after.size();
        }
    }
    // The wait: the owed queries' own time-out while no reply comes, from the last whole reply (or a block's
    // last byte) on; in all, that time-out for each owed reply and the marker, and what their blocks may take.
    // What is read: what the owed replies may hold and a line more; more is no reply of theirs (a peer that
    // floods the link), and the read stops there.
    const int waitMs = OwedWaitMs(link);
    const qint64 start = Clock::NowMs();
    qint64 capMs = qint64(waitMs) * (link.owed.size() + 1);
    qsizetype boundBytes = kMaxReplyLine;
    for (const OwedEntry& e : link.owed) {
        if (e.reply.block) capMs += qMax(e.reply.waitMs, e.reply.maxWaitMs);
        boundBytes += e.reply.maxBytes > 0 ? e.reply.maxBytes : kMaxReplyLine;
    }
    const qint64 cap = start + capMs;
    qint64 deadline = qMin(cap, start + waitMs);
    qsizetype taken = 0;
    qsizetype lastSize = marker.after.size();
    MarkerFind found;
    const auto look = [&](QByteArray& after) {
        taken += qMax<qsizetype>(0, after.size() - lastSize);
        const bool arrived = after.size() > lastSize;
        found = FindMarkerAnswer(after, marker.a, marker.b, maxBlock, &marker.scan);
        for (const QByteArray& unit : found.before) ShowDropped(link, unit);
        // A whole reply came, or a block is on its way: more may come.
        const bool blockComing = maxBlock > 0 && after.size() > found.consumed &&
                                 DefiniteBlockSize(after.mid(found.consumed, 16)) >= 0 &&
                                 after.at(found.consumed) == '#';
        if (!found.before.isEmpty() || (arrived && blockComing)) deadline = qMin(cap, Clock::NowMs() + waitMs);
        if (found.found) return true;
        after.remove(0, found.consumed);
        lastSize = after.size();
        if (taken > boundBytes) deadline = Clock::NowMs();
        return false;
    };
    if (!transport.ReadUntil(marker.after, &deadline, look)) {
        // Nothing more came within the wait: everything stays owed, the marker with it.
        result.inStep = false;
        return result;
    }
    const QByteArray& after = marker.after;
    LogBusResponse(QString::fromLatin1(Shown(after.mid(found.answerAt, found.consumed - found.answerAt))));
    // Nothing was asked after the marker: anything past its answer is no reply of the program's.
    ShowInputDropped(after.mid(found.consumed) + transport.TakeInput());
    // Whatever was owed and did not come will not come now: the message after it may have dropped it.
    result.ownErrors = UnseenCount(link);
    const int enable = found.enable;
    InStepAgain(link);
    // The register back as the source had it.
    if (enable >= 0 && enable < kRegisterValues) WriteOwnLine(transport, MarkerSetBack(enable), oldSyntax);
    return result;
}

} // namespace

QString MarkerQuery(int a, int b) { return QStringLiteral("*ESE?;*ESE %1;*ESE?;*ESE %2;*ESE?").arg(a).arg(b); }

QString MarkerSetBack(int enable) { return QStringLiteral("*ESE %1").arg(enable); }

void SetNextMarkerSettings(int a, int b)
{
    sNextA = qBound(0, a, kRegisterValues - 1);
    sNextB = qBound(0, b, kRegisterValues - 1);
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The whole number in data[from, to), blanks around it aside: a sign and up to kMaxFieldDigits digits.
bool FieldNumber(const QByteArray& data, qsizetype from, qsizetype to, int* value)
{
    while (from < to && IsBlank(data[from])) ++from;
    while (to > from && IsBlank(data[to - 1])) --to;
    bool negative = false;
    if (from < to && (data[from] == '+' || data[from] == '-')) negative = data[from++] == '-';
    if (from >= to || to - from > kMaxFieldDigits) return false;
    int n = 0;
    for (qsizetype i = from; i < to; ++i) {
        if (data[i] < '0' || data[i] > '9') return false;
        n = n * 10 + (data[i] - '0');
    }
    *value = negative ? -n : n;
    return true;
}

} // namespace

bool IsMarkerAnswer(const QByteArray& line, int a, int b, int* enable)
{
    qsizetype end = line.size();
    if (end > 0 && line[end - 1] == '\n') --end;
    if (end > 0 && line[end - 1] == '\r') --end;
    qsizetype start = 0;
    while (start < end && line[start] == '\0') ++start;
    int fields[3] = {0, 0, 0};
    int count = 0;
    qsizetype from = start;
    for (qsizetype i = start; i <= end; ++i) {
        if (i < end && line[i] != ';') continue;
        if (count == 3 || !FieldNumber(line, from, i, &fields[count])) return false;
        ++count;
        from = i + 1;
    }
    if (count != 3 || fields[1] != a || fields[2] != b) return false;
    if (enable) *enable = fields[0];
    return true;
}

namespace {

// Where the reply at the start of `data` ends (one past its last byte), or -1 while it is not whole: a
// definite-length block of at most `maxBlock` bytes by its header (with the line feed after it when one has
// come), anything else at its line feed, searched from `searched` on. *block: the reply is a block.
qsizetype ReplyEnd(const QByteArray& data, qsizetype maxBlock, qsizetype searched, bool* block)
{
    *block = false;
    if (maxBlock > 0) {
        const qint64 size = DefiniteBlockSize(data.left(qMin<qsizetype>(data.size(), 16)));
        if (size > 0 && size <= maxBlock) {
            *block = true;
            if (data.size() < size) return -1;
            return data.size() > size && data[size] == '\n' ? size + 1 : size;
        }
        if (size == 0 && !data.isEmpty() && data.count('\0') != data.size()) {
            *block = true;   // a header on its way
            return -1;
        }
    }
    const qsizetype lf = data.indexOf('\n', qBound<qsizetype>(0, searched, data.size()));
    return lf < 0 ? -1 : lf + 1;
}

bool BlankLine(const QByteArray& unit)
{
    for (const char c : unit)
        if (c != '\n' && c != '\r' && c != '\0' && !IsBlank(c)) return false;
    return true;
}

} // namespace

MarkerFind FindMarkerAnswer(const QByteArray& data, int a, int b, qsizetype maxBlock, MarkerScan* scan)
{
    MarkerFind find;
    // The first line of bytes that came after the write, a reply begun before it being cut short there.
    if (scan->writtenAt >= 0 && scan->writtenAt <= data.size()) {
        const qsizetype lf = data.indexOf('\n', scan->writtenAt);
        if (lf >= 0) {
            const QByteArray line = data.mid(scan->writtenAt, lf + 1 - scan->writtenAt);
            if (IsMarkerAnswer(line, a, b, &find.enable)) {
                if (scan->writtenAt > 0) find.before << data.left(scan->writtenAt);
                find.found = true;
                find.answerAt = scan->writtenAt;
                find.consumed = lf + 1;
                scan->writtenAt = -1;
                return find;
            }
            scan->writtenAt = -1;
        }
    } else {
        scan->writtenAt = -1;
    }
    qsizetype at = 0;
    while (at < data.size()) {
        const QByteArray rest = QByteArray::fromRawData(data.constData() + at, data.size() - at);
        bool block = false;
        const qsizetype end = ReplyEnd(rest, maxBlock, scan->searched, &block);
        if (end < 0) {
            if (!block && rest.size() > kMaxReplyLine + 1) {
                // A line longer than any reply: no answer, and what follows of it up to its line feed is none.
                find.before << rest.left(kMaxReplyLine + 1);
                at += kMaxReplyLine + 1;
                scan->eligible = false;
                scan->afterBlock = false;
                scan->searched = 0;
                continue;
            }
            scan->searched = block ? 0 : rest.size();
            break;
        }
        const QByteArray unit = rest.left(end);
        const bool eligible = scan->eligible;
        const bool afterBlock = scan->afterBlock;
        scan->eligible = true;
        scan->afterBlock = block;
        scan->searched = 0;
        at += end;
        if (!block && eligible && IsMarkerAnswer(unit, a, b, &find.enable)) {
            find.found = true;
            find.answerAt = at - end;
            break;
        }
        // The line end that follows a block is the block's own.
        if (!(afterBlock && BlankLine(unit))) find.before << QByteArray(unit.constData(), unit.size());
    }
    find.consumed = at;
    // Looked at again from where the next look begins; gone once the reply begun before the write has ended.
    if (scan->writtenAt >= 0) scan->writtenAt = scan->writtenAt > at ? scan->writtenAt - at : -1;
    return find;
}

QList<QByteArray> SplitReplies(const QByteArray& data)
{
    QList<QByteArray> units;
    qsizetype at = 0;
    while (at < data.size()) {
        // One reply: a definite-length block by its header when it is whole here, else up to a line feed.
        const QByteArray rest = QByteArray::fromRawData(data.constData() + at, data.size() - at);
        qsizetype end = -1;
        const qint64 block = DefiniteBlockSize(rest);
        if (block > 0 && block <= rest.size()) end = rest.size() > block && rest[block] == '\n' ? block + 1 : block;
        if (end < 0) {
            const qsizetype lf = rest.indexOf('\n');
            end = lf < 0 ? rest.size() : lf + 1;
        }
        units << data.mid(at, end);
        at += end;
    }
    return units;
}

void ShowInputDropped(const QByteArray& bytes)
{
    for (const QByteArray& unit : SplitReplies(bytes))
        if (!BlankLine(unit))
            LogBusResponse(QStringLiteral("reply nobody asked for, dropped: ") + QString::fromLatin1(Shown(unit)));
}

int OwedReplyCount(const Transport& transport)
{
    const OwedLink* link = FindLink(transport);
    return link ? int(link->owed.size()) + (link->marker.owed ? 1 : 0) : 0;
}

bool LinkOwesReplies(const Transport& transport) { return OwedReplyCount(transport) > 0; }

QString OldestOwedQuery(const Transport& transport)
{
    const OwedLink* link = FindLink(transport);
    if (!link) return {};
    for (const OwedEntry& e : link->owed)
        if (!e.seen) return e.reply.query.trimmed();
    if (link->marker.owed) return link->marker.query;
    return link->owed.isEmpty() ? QString() : link->owed.last().reply.query.trimmed();
}

quint64 NoteOwedReply(Transport& transport, OwedReply owed)
{
    OwedLink& link = LinkOf(transport);
    // What came of it is the start of what comes next on a byte stream.
    if (!transport.ClearsByDevice()) link.carry += std::exchange(owed.received, {});
    const quint64 note = sNextNote++;
    link.owed.append({note, std::move(owed), false});
    return note;
}

void SettleOwedReply(Transport& transport, quint64 note)
{
    OwedLink& link = LinkOf(transport);
    link.owed.removeIf([note](const OwedEntry& e) { return e.note == note; });
}

void ReviseOwedReply(Transport& transport, quint64 note, OwedReply owed)
{
    OwedLink& link = LinkOf(transport);
    for (OwedEntry& e : link.owed) {
        if (e.note != note) continue;
        if (!transport.ClearsByDevice()) link.carry += std::exchange(owed.received, {});
        e.reply = std::move(owed);
        return;
    }
}

void ForgetOwedOfClosedConnection(Transport& transport)
{
    if (!transport.RepliesOutliveTheConnection()) InStepAgain(LinkOf(transport));
}

void ForgetOwedReplies()
{
    Links().clear();
    sNextA = sNextB = -1;
}

void ForgetWhatTheLinkOwes(Transport& transport)
{
    OwedLink& link = LinkOf(transport);
    if (link.owed.isEmpty() && !link.marker.owed) return;
    // What the way back may have left in the queue: for each reply not seen an interrupted query or an empty
    // read, for a marker not answered each of its units (a source that does not know them).
    const int own = link.ownUnread + UnseenCount(link) * (transport.ReadsPerQuery() + 1) + (link.marker.owed ? kMarkerUnits : 0);
    if (transport.ClearsByDevice()) {
        LogBusCommand(QStringLiteral("(the link starts afresh: device clear sent)"));
        transport.ClearDevice();
    } else if (auto* stream = dynamic_cast<StreamTransport*>(&transport); stream && stream->IsOpen()) {
        const int quietMs = OwedWaitMs(link);
        const QByteArray waiting = link.carry + link.marker.after + stream->TakeUntilQuiet(quietMs, quietMs + 1000);
        MarkerScan scan;
        const qsizetype whole = DropWholeReplies(link, waiting, OwedBlockBytes(link), &scan);
        ShowInputDropped(waiting.mid(whole));
    }
    Forget(link);
    link.ownUnread = own;
}

InStep BringLinkInStep(Transport& transport, bool oldSyntax)
{
    OwedLink& link = LinkOf(transport);
    // A reply owed on a connection that has closed never comes (a socket's goes to the connection that asked).
    if (!transport.IsOpen() && !transport.RepliesOutliveTheConnection()) InStepAgain(link);
    if (link.owed.isEmpty() && !link.marker.owed) return {};
    InStep way;
    if (transport.ClearsByDevice()) {
        way = BusInStep(transport, link);
    } else if (auto* stream = dynamic_cast<StreamTransport*>(&transport)) {
        way = StreamInStep(*stream, link, oldSyntax);
    } else {
        // An interface that can neither clear nor be read a line at a time: nothing more can be owed.
        InStepAgain(link);
        return {};
    }
    return way;
}

void KeepQueueEntries(Transport& transport, const QStringList& entries) { LinkOf(transport).kept += entries; }

void KeepOwnErrorsUnread(Transport& transport, int count) { LinkOf(transport).ownUnread += qMax(0, count); }

int TakeOwnErrorsUnread(Transport& transport) { return std::exchange(LinkOf(transport).ownUnread, 0); }

void NoteQueueCleared(Transport& transport) { LinkOf(transport).ownUnread = 0; }

QStringList TakeKeptQueueEntries(Transport& transport) { return std::exchange(LinkOf(transport).kept, {}); }
