#include "io/streamtransport.h"

#include "platform/clock.h"
#include "platform/programerror.h"

#include <QElapsedTimer>
#include <QIODevice>

namespace {
// How long a whole block waits for the line feed that normally follows it.
constexpr qint64 kBlockLineFeedMs = 20;
// A held time-out (SetTimeOutHold): its longest hold, and how often the other end is asked meanwhile.
constexpr qint64 kMaxHoldRealMs = 5000;
constexpr double kHoldLookRealMs = 5;
bool (*tTimeOutHold)() = nullptr;

QByteArray CleanLine(QByteArray line)
{
    if (line.endsWith('\n')) line.chop(1);
    if (line.endsWith('\r')) line.chop(1);
    while (line.startsWith('\0')) line.remove(0, 1);
    return line;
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

bool StreamTransport::Send(const QByteArray& bytes)
{
    QIODevice* d = Device();
    if (!d || !d->isOpen())
        throw ProgramError(40006, QStringLiteral("Wrong protocol or connection state for the requested transaction"),
                           SourceName());
    if (d->write(bytes) != bytes.size()) throw ProgramError(1, LastErrorText(), SourceName());
    return true;
}

qint64 StreamTransport::InputCount()
{
    QIODevice* d = Device();
    return d && d->isOpen() ? d->bytesAvailable() : 0;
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

QByteArray StreamTransport::ReceiveLine(int timeoutMs, bool* complete)
{
    QIODevice* d = Device();
    if (complete) *complete = false;
    if (!d || !d->isOpen()) return {};
    const bool got = WaitFor([&] { return d->canReadLine() || d->bytesAvailable() > kMaxReplyLine; }, timeoutMs);
    if (!got) return CleanLine(d->readAll().left(kMaxReplyLine));
    // At most the bound and its line feed: a longer line is no reply.
    const QByteArray line = d->readLine(kMaxReplyLine + 2);
    if (!line.endsWith('\n'))
        FailTooLong(QStringLiteral("no line feed within %1 bytes").arg(kMaxReplyLine));
    if (complete) *complete = true;
    return CleanLine(line);
}

QByteArray StreamTransport::ReceiveRaw(int timeoutMs, bool* complete)
{
    return ReceiveBounded(timeoutMs, kMaxRawReply, complete);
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
} // namespace

QByteArray StreamTransport::ReceiveBounded(int timeoutMs, qsizetype maxBytes, bool* complete)
{
    QIODevice* d = Device();
    if (complete) *complete = false;
    if (!d || !d->isOpen()) return {};
    QByteArray data;
    qint64 blockDoneAt = -1;
    QString tooLong;
    // Done when a block is whole (with the line feed that normally follows it, when it comes within a
    // few milliseconds), when a plain reply has reached its line feed, or when the reply breaks its bound.
    auto done = [&] {
        data += d->readAll();
        const qint64 block = DefiniteBlockSize(data);
        if (BreaksBound(data, block, maxBytes, &tooLong)) return true;
        if (block < 0) return data.endsWith('\n');
        if (block == 0 || data.size() < block) return false;
        if (data.size() > block) return true;
        if (blockDoneAt < 0) blockDoneAt = Clock::NowMs();
        const qint64 lingered = Clock::NowMs() - blockDoneAt;
        if (lingered < kBlockLineFeedMs) WaitRecheckIn(double(kBlockLineFeedMs - lingered));
        return lingered >= kBlockLineFeedMs;
    };
    const bool ok = WaitFor(done, timeoutMs) || (blockDoneAt >= 0);
    if (!tooLong.isEmpty()) FailTooLong(tooLong);
    if (complete) *complete = ok;
    return data;
}

QByteArray StreamTransport::ReceiveWhileArriving(int idleMs, int maxMs, qsizetype maxBytes,
                                                 const std::function<bool()>& aborted, bool* complete)
{
    QIODevice* d = Device();
    if (complete) *complete = false;
    if (!d || !d->isOpen()) return {};
    QByteArray data;
    qint64 lastByteAt = Clock::NowMs();
    bool whole = false;
    QString tooLong;
    auto done = [&] {
        const QByteArray more = d->readAll();
        if (!more.isEmpty()) {
            data += more;
            lastByteAt = Clock::NowMs();
        }
        const qint64 block = DefiniteBlockSize(data);
        if (BreaksBound(data, block, maxBytes, &tooLong)) return true;
        whole = block < 0 ? data.contains('\n') : (block > 0 && data.size() >= block);
        if (whole || (aborted && aborted())) return true;
        const qint64 idle = Clock::NowMs() - lastByteAt;
        if (idle < idleMs) WaitRecheckIn(double(idleMs - idle));
        return idle >= idleMs;
    };
    // Each new byte restarts the idle time; `maxMs` ends a reply that trickles on.
    WaitFor(done, maxMs);
    if (!tooLong.isEmpty()) FailTooLong(tooLong);
    if (complete) *complete = whole;
    return data;
}

void StreamTransport::FailTooLong(const QString& what)
{
    DiscardInput();
    throw ProgramError(ErrReplyTooLong, QStringLiteral("Reply too long: ") + what, SourceName());
}

QByteArray StreamTransport::DiscardInput()
{
    QIODevice* d = Device();
    if (!d || !d->isOpen() || InputHeld()) return {};
    DoEvents();
    return d->readAll();
}

bool StreamTransport::ReadUntil(QByteArray& buffer, int idleMs, int maxMs,
                                const std::function<bool(const QByteArray&)>& found)
{
    QIODevice* d = Device();
    if (!d || !d->isOpen()) return found(buffer);
    qint64 lastByteAt = Clock::NowMs();
    bool hit = found(buffer);
    auto done = [&] {
        if (hit) return true;
        const QByteArray more = d->readAll();
        if (!more.isEmpty()) {
            buffer += more;
            lastByteAt = Clock::NowMs();
            hit = found(buffer);
            if (hit) return true;
        }
        const qint64 quiet = Clock::NowMs() - lastByteAt;
        if (quiet < idleMs) WaitRecheckIn(double(idleMs - quiet));
        return quiet >= idleMs;
    };
    WaitFor(done, maxMs);
    return hit;
}
