#include "io/replyread.h"

#include "io/streamtransport.h"
#include "io/transportsteps.h"

bool ReplyCameWhole(const QByteArray& data, ReadEnd end, bool block)
{
    if (end != ReadEnd::LineFeed && end != ReadEnd::End) return false;
    if (!block) return true;
    // A block ends at the count its header gives; a reply that is no block at its end of message or line feed.
    const qint64 size = DefiniteBlockSize(data);
    if (size > 0) return data.size() >= size;
    return size < 0;
}

ReplyRead ReadWholeReply(Transport& transport, const ReplyWait& wait, QByteArray data, bool block, qsizetype bound,
                         bool owedRest)
{
    ReplyRead read;
    // The reply's bound and its line end.
    const qsizetype most = bound + 1;
    bool first = !owedRest && data.isEmpty();
    bool lineBehind = false;
    for (;;) {
        const qsizetype room = qMin(transport.ReadRoom(), most + 1 - data.size());
        if (room <= 0) {
            read.end = ReadEnd::Full;
            break;
        }
        const ReadPiece piece = TransportSteps(transport).ReadReply(wait, room, first);
        first = false;
        data += piece.data;
        read.end = piece.end;
        read.failure = piece.failure;
        read.failureNumber = piece.failureNumber;
        lineBehind = piece.lineBehind;
        if (piece.end == ReadEnd::Full && data.size() >= most) break;   // past the bound: no more is read
        // A full room reads on; so does a block that a line feed in its data ended early.
        const bool more = piece.end == ReadEnd::Full ||
                          (block && piece.end == ReadEnd::LineFeed && !ReplyCameWhole(data, piece.end, true));
        if (!more || piece.data.isEmpty()) break;
    }
    read.tooLong = data.size() > most || (read.end == ReadEnd::Full && data.size() >= most);
    read.whole = !read.tooLong && ReplyCameWhole(data, read.end, block);
    // A reply line has one line end: another behind it, left unread or read with it, is a second reply. A block
    // is read to its count (a sample byte can be a line feed).
    if (read.whole && DefiniteBlockSize(data) <= 0) {
        const qsizetype lf = data.indexOf('\n');
        read.linesBehind = lineBehind || (lf >= 0 && data.indexOf('\n', lf + 1) >= 0);
    }
    read.data = std::move(data);
    return read;
}

QByteArray ReplyLineText(const QByteArray& data)
{
    qsizetype end = data.indexOf('\n');
    if (end < 0) end = data.size();
    if (end > 0 && data[end - 1] == '\r') --end;
    qsizetype start = 0;
    while (start < end && data[start] == '\0') ++start;
    return data.mid(start, end - start);
}

QString ReplyTooLongText(qsizetype bound) { return QStringLiteral("more than %1 bytes without a line feed").arg(bound); }
