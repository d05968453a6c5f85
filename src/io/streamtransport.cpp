#include "io/streamtransport.h"
#include "io/wirestep.h"

#include "io/owedreply.h"
#include "platform/events/clock.h"
#include "platform/system/programerror.h"

#include <climits>

#include <sys/ioctl.h>

#include <QElapsedTimer>
#include <QIODevice>

namespace {
// How long a whole block waits for the line feed that normally follows it.
constexpr qint64 kBlockLineFeedMs = 20;
// A held time-out (SetTimeOutHold): its longest hold, and how often the other end is asked meanwhile.
constexpr qint64 kMaxHoldRealMs = 5000;
constexpr double kHoldLookRealMs = 5;
// What a drain takes in at one look.
constexpr qint64 kDrainSliceBytes = 32 * 1024;
bool (*tTimeOutHold)() = nullptr;
} // namespace

namespace {
// A read on a connection that is not open.
ReadPiece NotOpenPiece()
{
    ReadPiece piece;
    piece.end = ReadEnd::Failed;
    piece.failure = QStringLiteral("the connection is not open");
    return piece;
}
} // namespace

qint64 DefiniteBlockSize(const QByteArray& data)
{
    qsizetype i = 0;
    while (i < data.size() && data[i] == '\0') ++i;
    if (i >= data.size()) return 0;
    if (data[i] != '#') return -1;
    if (i + 1 >= data.size()) return 0;
    const char n = data[i + 1];
    if (n < '1' || n > '9') return -1;   // "#0" (indefinite length) ends at the line feed
    const int digits = n - '0';
    if (i + 2 + digits > data.size()) return 0;
    bool ok = false;
    const qint64 length = data.mid(i + 2, digits).toLongLong(&ok);
    if (!ok || length < 0) return -1;
    return i + 2 + digits + length;
}

bool StreamTransport::Write(const QByteArray& bytes, bool)
{
    // The one step onto the wire holds the scope every write needs (wirestep.h).
    RequireWireStep(LinkName());
    QIODevice* d = Device();
    if (!d || !d->isOpen())
        throw ProgramError(40006, QStringLiteral("Wrong protocol or connection state for the requested transaction"),
                           SourceName());
    const qint64 written = d->write(bytes);
    if (written > 0) CountHandedOn(written);
    if (written != bytes.size()) throw ProgramError(1, LastErrorText(), SourceName());
    return true;
}

qint64 StreamTransport::InputCount()
{
    QIODevice* d = Device();
    return d && d->isOpen() ? d->bytesAvailable() : 0;
}

qint64 StreamTransport::WaitingAtDescriptor() const
{
    const qintptr fd = Descriptor();
    if (fd < 0) return 0;
    int waiting = 0;
    return ::ioctl(int(fd), FIONREAD, &waiting) == 0 && waiting > 0 ? waiting : 0;
}

qint64 StreamTransport::OutputCount() const
{
    QIODevice* d = Device();
    return d && d->isOpen() ? d->bytesToWrite() : 0;
}

bool StreamTransport::WaitForImpl(bool (*done)(void*), void* context, int timeoutMs)
{
    if (!Device()) {
        DoEvents();
        return done(context);
    }
    // The device's reads and writes, its peer closing it and the time-out are events that wake the wait.
    if (WaitUntilImpl(done, context, timeoutMs, 0)) return true;
    if (!tTimeOutHold) return false;
    QElapsedTimer held;
    held.start();
    while (tTimeOutHold() && held.elapsed() < kMaxHoldRealMs)
        if (WaitUntilImpl(done, context, kHoldLookRealMs * Clock::Rate(), 0)) return true;
    // What came while the time-out was held, or at its very end.
    DoEvents();
    return done(context);
}

void SetTimeOutHold(bool (*owes)()) { tTimeOutHold = owes; }

bool StreamTransport::WaitOutputDrained(int timeoutMs)
{
    return WaitFor([&] { return OutputCount() == 0; }, timeoutMs);
}

bool StreamTransport::WaitForInput(int timeoutMs, const bool* abort)
{
    return WaitFor([&] { return InputCount() > 0 || (abort && *abort); }, timeoutMs);
}

ReadPiece StreamTransport::ReadLinePiece(int firstByteMs, int waitMs, qsizetype room)
{
    QIODevice* d = Device();
    if (!d || !d->isOpen() || !IsOpen()) return NotOpenPiece();
    ReadPiece piece;
    if (firstByteMs > 0 && !WaitFor([&] { return d->bytesAvailable() > 0 || !IsOpen(); }, firstByteMs)) {
        piece.end = ReadEnd::TimedOut;
        return piece;
    }
    WaitFor([&] { return d->canReadLine() || d->bytesAvailable() >= room || !IsOpen(); }, waitMs);
    // One look at what came: up to the first line feed, or `room` bytes.
    const QByteArray head = d->peek(qMin<qint64>(d->bytesAvailable(), room));
    const qsizetype lf = head.indexOf('\n');
    if (lf >= 0) {
        piece.data = d->read(lf + 1);
        piece.end = ReadEnd::LineFeed;
        // A second line end behind it in what came: more than one reply.
        piece.lineBehind = d->canReadLine();
    } else if (head.size() >= room) {
        piece.data = d->read(room);
        piece.end = ReadEnd::Full;
    } else {
        piece.data = d->read(head.size());
        piece.end = IsOpen() ? ReadEnd::TimedOut : ReadEnd::Failed;
        if (piece.end == ReadEnd::Failed) piece.failure = LastErrorText();
    }
    return piece;
}

ReadPiece StreamTransport::Read(const ReadRequest& request)
{
    if (request.stop == ReadStop::LineFeed) return ReadLinePiece(request.firstByteMs, request.timeoutMs, request.room);
    QString tooLong;
    ReadPiece piece = request.whileArriving
                          ? ReceiveWhileArriving(request.idleMs, request.timeoutMs, request.room, request.aborted, &tooLong)
                          : ReceiveBounded(request.timeoutMs, request.room, &tooLong);
    piece.tooLong = tooLong;
    return piece;
}

namespace {
// Whether `data` (so far) breaks the bound `maxBytes`: a block header announcing more, or another reply
// (or a block header that never ends) running longer. Sets `why`.
bool BreaksBound(const QByteArray& data, qint64 block, qsizetype maxBytes, QString* why)
{
    if (block > maxBytes) {
        *why = QStringLiteral("a block of %1 bytes where at most %2 were asked for").arg(block).arg(maxBytes);
        return true;
    }
    if (block <= 0 && data.size() > maxBytes) {
        *why = QStringLiteral("more than %1 bytes").arg(maxBytes);
        return true;
    }
    return false;
}

// How a read of a block reply that stopped with `data` ended: the block whole by its header (End), a reply
// line at its line feed, or neither (`otherwise`).
ReadEnd BlockReadEnd(const QByteArray& data, ReadEnd otherwise)
{
    const qint64 block = DefiniteBlockSize(data);
    if (block > 0 && data.size() >= block) return ReadEnd::End;
    if (block < 0 && data.contains('\n')) return ReadEnd::LineFeed;
    return otherwise;
}
} // namespace

ReadPiece StreamTransport::ReceiveBounded(int timeoutMs, qsizetype maxBytes, QString* tooLong)
{
    QIODevice* d = Device();
    if (!d || !d->isOpen()) return NotOpenPiece();
    ReadPiece piece;
    QByteArray& data = piece.data;
    qint64 blockDoneAt = -1;
    bool broken = false;
    // Done when a block is whole (with the line feed that normally follows it, when it comes within a
    // few milliseconds), when a plain reply has reached its line feed, or when the reply breaks its bound.
    auto done = [&] {
        // Never more than the bound and a line feed: what follows stays on the line.
        data += d->read(qMax<qint64>(0, maxBytes + 2 - data.size()));
        const qint64 block = DefiniteBlockSize(data);
        if (BreaksBound(data, block, maxBytes, tooLong)) return broken = true;
        if (block < 0) return data.endsWith('\n');
        if (block == 0 || data.size() < block) return false;
        if (data.size() > block) return true;
        if (blockDoneAt < 0) blockDoneAt = Clock::NowMs();
        const qint64 lingered = Clock::NowMs() - blockDoneAt;
        if (lingered < kBlockLineFeedMs) WaitRecheckIn(double(kBlockLineFeedMs - lingered));
        return lingered >= kBlockLineFeedMs;
    };
    WaitFor(done, timeoutMs);
    piece.end = broken ? ReadEnd::Full : BlockReadEnd(data, ReadEnd::TimedOut);
    return piece;
}

ReadPiece StreamTransport::ReceiveWhileArriving(int idleMs, int maxMs, qsizetype maxBytes,
                                                const std::function<bool()>& aborted, QString* tooLong)
{
    QIODevice* d = Device();
    if (!d || !d->isOpen()) return NotOpenPiece();
    ReadPiece piece;
    QByteArray& data = piece.data;
    qint64 lastByteAt = Clock::NowMs();
    bool broken = false;
    auto done = [&] {
        const QByteArray more = d->read(qMax<qint64>(0, maxBytes + 2 - data.size()));
        if (!more.isEmpty()) {
            data += more;
            lastByteAt = Clock::NowMs();
        }
        const qint64 block = DefiniteBlockSize(data);
        if (BreaksBound(data, block, maxBytes, tooLong)) return broken = true;
        if (BlockReadEnd(data, ReadEnd::TimedOut) != ReadEnd::TimedOut || (aborted && aborted())) return true;
        const qint64 idle = Clock::NowMs() - lastByteAt;
        if (idle < idleMs) WaitRecheckIn(double(idleMs - idle));
        return idle >= idleMs;
    };
    // Each new byte restarts the idle time; `maxMs` ends a reply that trickles on.
    WaitFor(done, maxMs);
    piece.end = broken ? ReadEnd::Full : BlockReadEnd(data, ReadEnd::TimedOut);
    return piece;
}

QByteArray StreamTransport::DiscardInput()
{
    QIODevice* d = Device();
    if (!d || !d->isOpen() || InputHeld()) return {};
    DoEvents();
    const QByteArray dropped = d->readAll();
    ShowInputDropped(dropped);
    // The source sent what nobody asked for: what comes next may be more of it.
    NoteInputDropped(*this, dropped);
    return dropped;
}

QByteArray StreamTransport::TakeInput()
{
    QIODevice* d = Device();
    if (!d || !d->isOpen()) return {};
    DoEvents();
    return d->readAll();
}

bool StreamTransport::DrainUntilQuiet(int quietMs, int maxMs, const std::function<void(const QByteArray&)>& take,
                                      const DrainBound& bound)
{
    QIODevice* d = Device();
    if (!d || !d->isOpen()) return true;
    const qint64 start = Clock::NowMs();
    qint64 lastByteAt = start;
    qint64 dropped = 0;
    // The time-out: `maxMs`, and the time the bytes read earn while they come as a flood does.
    const auto deadline = [&] {
        return start + maxMs + (bound.floodBytesPerSecond > 0 ? dropped * 1000 / bound.floodBytesPerSecond : 0);
    };
    bool wentQuiet = false;
    bool tooMuch = false;
    auto look = [&] {
        // A slice at a time, the event loop turning between two, so that the windows answer meanwhile however
        // slowly a busy machine takes each in.
        const QByteArray more = d->read(kDrainSliceBytes);
        if (!more.isEmpty()) {
            dropped += more.size();
            take(more);
        }
        const bool moreWaits = d->bytesAvailable() > 0;
        // Bytes the socket or port holds that the device has not taken in yet came too: the line is not quiet;
        // nor is it while the other end is known to owe bytes already due (SetTimeOutHold: a loaded machine that
        // holds a test's source back).
        if (!more.isEmpty() || moreWaits || WaitingAtDescriptor() > 0 || (tTimeOutHold && tTimeOutHold()))
            lastByteAt = Clock::NowMs();
        if (bound.maxBytes > 0 && dropped > bound.maxBytes) tooMuch = true;
        const qint64 now = Clock::NowMs();
        const qint64 still = now - lastByteAt;
        wentQuiet = still >= quietMs || !IsOpen();
        if (tooMuch || wentQuiet || now >= deadline()) return true;
        WaitRecheckIn(moreWaits ? 0.0 : double(qMin<qint64>(quietMs - still, deadline() - now)));
        return false;
    };
    // Each wait ends at the time-out as it stands; bytes that came meanwhile have moved it on.
    bool ended = false;
    while (!ended && Clock::NowMs() < deadline()) ended = WaitFor(look, int(qMin<qint64>(deadline() - Clock::NowMs(), INT_MAX)));
    const QByteArray rest = d->isOpen() ? d->readAll() : QByteArray();
    if (!rest.isEmpty()) take(rest);
    return (wentQuiet && !tooMuch) || !IsOpen();
}

bool StreamTransport::ReadUntil(qint64* deadlineMs, const std::function<bool(const QByteArray&)>& take)
{
    QIODevice* d = Device();
    if (!d || !d->isOpen()) return false;
    bool hit = false;
    // Each pass of the wait takes what came and waits again for the deadline as `take` left it.
    while (!hit && Clock::NowMs() < *deadlineMs) {
        auto arrived = [&] {
            const QByteArray more = d->readAll();
            if (!more.isEmpty()) {
                hit = take(more);
                return true;
            }
            return !IsOpen();
        };
        if (!WaitFor(arrived, int(qMin<qint64>(*deadlineMs - Clock::NowMs(), INT_MAX)))) break;
        if (!IsOpen()) break;
    }
    if (!hit && d->isOpen()) {
        const QByteArray more = d->readAll();
        if (!more.isEmpty()) hit = take(more);
    }
    return hit;
}
