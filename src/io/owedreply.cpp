#include "io/owedreply.h"

#include "io/busmonitor.h"
#include "io/streamtransport.h"
#include "platform/clock.h"

#include <QRegularExpression>
#include <climits>
#include <map>

namespace {

// How much of a late block the bus monitor shows.
constexpr qsizetype kLateBlockShown = 32;
// The marker's tokens: 1..kMarkerTokens.
constexpr int kMarkerTokens = 255;

// What one link (an interface object on one connection) owes, and the queue entries kept for its next check.
struct OwedLink {
    quint64 epoch = 0;
    QList<OwedReply> owed;
    int lastToken = 0;
    QStringList kept;
    QByteArray carry;   // what came of the replies owed, not yet dropped
};

std::map<const Transport*, OwedLink>& Links()
{
    static std::map<const Transport*, OwedLink> links;
    return links;
}
OwedLink& LinkOf(Transport& transport)
{
    OwedLink& link = Links()[&transport];
    // A new connection (or another object at the same place), or the program's reset since (a link made
    // afresh has epoch 0, which no connection has): nothing owed.
    if (link.epoch != transport.LinkEpoch()) {
        link = OwedLink{transport.LinkEpoch(), {}, 0, {}, {}};
        transport.HoldInput(false);
    }
    return link;
}

void SetOwed(Transport& transport, OwedLink& link, QList<OwedReply> owed)
{
    link.owed = std::move(owed);
    transport.HoldInput(!link.owed.isEmpty());
}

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

void ShowDropped(const OwedReply& owed, const QByteArray& reply)
{
    LogBusResponse(LateReplyText(owed.marker ? MarkerQuery(owed.marker) : owed.query, reply, owed.block));
}

// The token of the next marker: after the last one, and carried by no marker still owed. 0 when every
// token is owed (a source silent that long): no new marker can be told apart.
int NextToken(OwedLink& link)
{
    for (int step = 1; step <= kMarkerTokens; ++step) {
        const int token = (link.lastToken + step - 1) % kMarkerTokens + 1;
        const bool owed = std::any_of(link.owed.begin(), link.owed.end(), [token](const OwedReply& o) { return o.marker == token; });
        if (!owed) return token;
    }
    return 0;
}

InStep BusInStep(Transport& transport, OwedLink& link)
{
    InStep result;
    QList<OwedReply> owed = link.owed;
    while (!owed.isEmpty()) {
        OwedReply& first = owed.first();
        const bool whole = OwedReplyWhole(first.received, first.block) || transport.ReadOwedRest(first);
        if (whole) {
            ShowDropped(first, first.received);
            owed.removeFirst();
            continue;
        }
        // Its reads came to nothing: the device may have queued, for each, that it had nothing to say (or
        // dropped the reply when a later message came).
        result.ownErrors += transport.ReadsPerQuery() + 1;
        const QString query = first.query;
        if (!transport.ClearDevice()) {
            // No device clear on this interface: what is left of the reply stays where it is, and owed.
            LogBusResponse(QStringLiteral("no late reply to \"") + query.trimmed() + QStringLiteral("\" came yet"));
            SetOwed(transport, link, owed);
            result.inStep = false;
            return result;
        }
        LogBusCommand(QLatin1Char('(') + MissingReplyText(query) + QLatin1Char(')'));
        // The clear ends every reply still owed.
        result.ownErrors += (int(owed.size()) - 1) * transport.ReadsPerQuery();
        owed.clear();
    }
    SetOwed(transport, link, {});
    return result;
}

// The replies in `dropped` (what came before the marker's answer), shown in the bus monitor against what was
// owed, oldest first; each earlier marker's answer found ends what was owed before it.
void ShowDroppedReplies(const QByteArray& dropped, QList<OwedReply>& owed, int token, int* unseen)
{
    for (const QByteArray& unit : SplitReplies(dropped)) {
        qsizetype at = -1;
        for (qsizetype i = 0; i < owed.size() && at < 0; ++i)
            if (owed[i].marker && owed[i].marker != token && IsMarkerAnswer(unit, owed[i].marker)) at = i;
        if (at >= 0) {
            // Everything owed before that marker was not seen: each may have been dropped by the message
            // after it.
            *unseen += int(at);
            ShowDropped(owed[at], unit);
            owed.remove(0, at + 1);
        } else if (!owed.isEmpty() && owed.first().marker != token) {
            ShowDropped(owed.first(), unit);
            owed.removeFirst();
        } else {
            LogBusResponse(QStringLiteral("reply nobody asked for, dropped: ") + QString::fromLatin1(Shown(unit)));
        }
    }
}

InStep StreamInStep(StreamTransport& transport, OwedLink& link, bool oldSyntax)
{
    InStep result;
    // The marker: a new one unless every token is owed, then the newest owed one is waited for again.
    int token = NextToken(link);
    if (token != 0) {
        const QString marker = MarkerQuery(token);
        LogBusCommand(marker);
        const QByteArray wire = (oldSyntax ? marker + QLatin1Char(' ') : marker).toLatin1();
        bool written = false;
        try {
            written = transport.WriteLineKeepingInput(wire);
        } catch (const ProgramError&) {
            written = false;
        }
        if (!written) {
            result.inStep = false;
            return result;
        }
        link.lastToken = token;
        OwedReply owedMarker;
        owedMarker.marker = token;
        owedMarker.query = marker;
        owedMarker.waitMs = link.owed.last().waitMs;
        link.owed.append(owedMarker);
    } else {
        token = link.lastToken;
    }
    // The wait: the owed queries' own time-out while nothing comes; in all, that and what their blocks may
    // take. What is read: what the owed replies (markers included) may hold, and a line more; more is no
    // reply of theirs (a peer that floods the link), and the read stops there.
    int idleMs = 1000;
    qint64 boundMs = 0;
    qsizetype boundBytes = kMaxReplyLine;
    for (const OwedReply& o : link.owed) {
        idleMs = qMax(idleMs, o.waitMs);
        boundMs += qMax(o.waitMs, o.maxWaitMs);
        boundBytes += o.maxBytes > 0 ? o.maxBytes : kMaxReplyLine;
    }
    // What came of the replies owed so far, then what comes.
    QByteArray& buffer = link.carry;
    qsizetype start = -1, end = -1;
    MarkerSearch search;
    transport.ReadUntil(buffer, idleMs, int(qMin<qint64>(boundMs + idleMs, INT_MAX)), [&](const QByteArray& data) {
        // Each arrival looks only at the lines it completed.
        end = FindMarkerAnswer(data, token, &search, &start);
        return end >= 0 || data.size() > boundBytes;
    });
    if (end < 0) {
        // Nothing more came (or more than the owed replies can hold): everything stays owed. What came is
        // kept for the next try (its last part only: the answer is short, and everything before it is
        // dropped).
        if (buffer.size() > 2 * kMaxReplyLine) buffer = buffer.right(2 * kMaxReplyLine);
        result.inStep = false;
        return result;
    }
    QList<OwedReply> owed = link.owed;
    ShowDroppedReplies(buffer.left(start), owed, token, &result.ownErrors);
    LogBusResponse(QString::fromLatin1(Shown(buffer.mid(start, end - start))));
    // Whatever was owed before the marker and did not come will not come now (an earlier marker's answer
    // included: the message after it may have dropped it too).
    for (const OwedReply& o : owed)
        if (o.marker != token) ++result.ownErrors;
    // Nothing was asked after the marker: anything past its answer is no reply of the program's.
    buffer.remove(0, end);
    if (!buffer.isEmpty())
        LogBusResponse(QStringLiteral("reply nobody asked for, dropped: ") + QString::fromLatin1(Shown(buffer)));
    buffer.clear();
    SetOwed(transport, link, {});
    return result;
}

} // namespace

QString MarkerQuery(int token)
{
    return QStringLiteral("*ESE %1;*ESE?;*IDN?;*ESE?;*ESE 0").arg(token);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The last ';' in data[from, to), or -1.
qsizetype LastSemicolonIn(const QByteArray& data, qsizetype from, qsizetype to)
{
    for (qsizetype i = to - 1; i >= from; --i)
        if (data[i] == ';') return i;
    return -1;
}

// Whether the line data[from, to) (its line feed left out) ends with the answer of marker `token`,
// "<k>;<identity>;<k>" (blanks, a carriage return and NULs around the fields aside; the identity's four
// fields hold three commas and no ";"). `exact`: the line is the answer and nothing more; else anything
// may stand before it (the rest of a reply cut short) that does not end in a digit. *start: where "<k>"
// begins. Looks at each byte of the line a bounded number of times.
bool MarkerAnswerInLine(const QByteArray& data, qsizetype from, qsizetype to, int token, bool exact, qsizetype* start)
{
    const auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\0' || c == '\t'; };
    while (to > from && blank(data[to - 1])) --to;
    const QByteArray k = QByteArray::number(token);
    // The last field: "<k>".
    const qsizetype second = LastSemicolonIn(data, from, to);
    if (second < 0) return false;
    qsizetype a = second + 1, b = to;
    while (a < b && blank(data[a])) ++a;
    if (QByteArrayView(data.constData() + a, b - a) != QByteArrayView(k)) return false;
    // The identity.
    const qsizetype first = LastSemicolonIn(data, from, second);
    if (first < 0) return false;
    if (QByteArrayView(data.constData() + first + 1, second - first - 1).count(',') < 3) return false;
    // The first field: "<k>", led by the start of the line (exact) or by anything but a digit.
    b = first;
    while (b > from && blank(data[b - 1])) --b;
    const qsizetype kStart = b - k.size();
    if (kStart < from || QByteArrayView(data.constData() + kStart, k.size()) != QByteArrayView(k)) return false;
    if (exact) {
        for (qsizetype i = from; i < kStart; ++i)
            if (!blank(data[i])) return false;
    } else if (kStart > from && IsDigit(data[kStart - 1])) {
        return false;
    }
    *start = kStart;
    return true;
}

} // namespace

bool IsMarkerAnswer(const QByteArray& reply, int token)
{
    qsizetype end = reply.size();
    if (reply.endsWith('\n')) --end;
    if (QByteArrayView(reply.constData(), end).contains('\n')) return false;   // one line only
    qsizetype start = 0;
    return MarkerAnswerInLine(reply, 0, end, token, true, &start);
}

qsizetype FindMarkerAnswer(const QByteArray& data, int token, MarkerSearch* search, qsizetype* start)
{
    qsizetype lineStart = qBound<qsizetype>(0, search->lineStart, data.size());
    // The unfinished line has no line feed up to where the last call looked.
    qsizetype from = qBound<qsizetype>(lineStart, search->searched, data.size());
    for (qsizetype lf = data.indexOf('\n', from); lf >= 0; lf = data.indexOf('\n', from)) {
        if (MarkerAnswerInLine(data, lineStart, lf, token, false, start)) return lf + 1;
        lineStart = from = lf + 1;
    }
    search->lineStart = lineStart;
    search->searched = data.size();
    return -1;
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

int OwedReplyCount(Transport& transport) { return int(LinkOf(transport).owed.size()); }

QString OldestOwedQuery(Transport& transport)
{
    for (const OwedReply& o : LinkOf(transport).owed)
        if (!o.marker) return o.query.trimmed();
    return {};
}

void NoteOwedReply(Transport& transport, OwedReply owed)
{
    OwedLink& link = LinkOf(transport);
    // What came of it is the start of what comes next on a byte stream.
    if (!transport.ClearsByDevice()) link.carry += std::exchange(owed.received, {});
    QList<OwedReply> list = link.owed;
    list.append(std::move(owed));
    SetOwed(transport, link, std::move(list));
}

void ForgetOwedReplies()
{
    // The interface objects may be gone: each link is forgotten when it is next used.
    Links().clear();
}

InStep BringLinkInStep(Transport& transport, bool oldSyntax)
{
    OwedLink& link = LinkOf(transport);
    if (link.owed.isEmpty()) return {};
    if (transport.ClearsByDevice()) return BusInStep(transport, link);
    auto* stream = dynamic_cast<StreamTransport*>(&transport);
    if (!stream) {
        // An interface that can neither clear nor be read a line at a time: nothing more can be owed.
        SetOwed(transport, link, {});
        return {};
    }
    return StreamInStep(*stream, link, oldSyntax);
}

void KeepQueueEntries(Transport& transport, const QStringList& entries) { LinkOf(transport).kept += entries; }

QStringList TakeKeptQueueEntries(Transport& transport) { return std::exchange(LinkOf(transport).kept, {}); }
