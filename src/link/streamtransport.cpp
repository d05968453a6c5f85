/*
 * Frames replies out of a byte stream that arrives in arbitrary pieces, and keeps the event loop
 * running while it waits for them. The receive methods each hand WaitFor a condition, and
 * WaitForImpl retests it on device signals and a short poll until it holds or time runs out.
 * ReceiveRaw and ReceiveWhileArriving drain the device inside that condition and use
 * DefiniteBlockSize to tell whether the bytes collected so far form a whole reply. The subclass
 * supplies the device, which is asked for afresh on each call; when it is missing or closed, Send
 * throws and the receive methods return empty data.
 */
#include "link/streamtransport.h"

#include "platform/clock.h"
#include "platform/programerror.h"

#include <QEventLoop>
#include <QIODevice>
#include <QTimer>

namespace {
QByteArray CleanLine(QByteArray line)
{
    // The line feed goes first because the carriage return sits before it: "5.0\r\n" becomes
    // "5.0".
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
    // 0 tells the caller to keep collecting, since some length digits have yet to arrive.
    if (i + 2 + digits > data.size()) return 0;
    bool ok = false;
    const qint64 length = data.mid(i + 2, digits).toLongLong(&ok);
    if (!ok) return -1;
    // Leading NULs count towards the size, so callers can compare it with data.size() directly:
    // "#15hello" gives 0 + 2 + 1 + 5 = 8.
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
    // Pending events run first, and the condition is then tested once even with a zero time-out.
    DoEvents();
    if (done(context)) return true;
    QIODevice* d = Device();
    if (timeoutMs <= 0 || !d) return false;
    const qint64 deadline = Clock::NowMs() + timeoutMs;
    QEventLoop loop;
    bool result = false;
    auto check = [&] {
        if (done(context)) {
            result = true;
            loop.quit();
        } else if (Clock::NowMs() >= deadline) {
            loop.quit();
        }
    };
    QObject::connect(d, &QIODevice::readyRead, &loop, check);
    QObject::connect(d, &QIODevice::bytesWritten, &loop, check);
    QTimer poll;   // the deadline, and states that raise no signal (a closed peer)
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    poll.start();
    loop.exec();
    return result;
}

bool StreamTransport::WaitOutputDrained(int timeoutMs)
{
    return WaitFor([&] { return OutputCount() == 0; }, timeoutMs);
}

bool StreamTransport::WaitForInput(int timeoutMs)
{
    return WaitFor([&] { return InputCount() > 0; }, timeoutMs);
}

QByteArray StreamTransport::ReceiveLine(int timeoutMs, bool* complete)
{
    QIODevice* d = Device();
    if (complete) *complete = false;
    if (!d || !d->isOpen()) return {};
    const bool got = WaitFor([&] { return d->canReadLine(); }, timeoutMs);
    // On time-out the partial line is taken out of the device, so these bytes cannot lead the next
    // reply.
    if (!got) return CleanLine(d->readAll());
    if (complete) *complete = true;
    return CleanLine(d->readLine());
}

QByteArray StreamTransport::ReceiveRaw(int timeoutMs, bool* complete)
{
    QIODevice* d = Device();
    if (complete) *complete = false;
    if (!d || !d->isOpen()) return {};
    QByteArray data;
    qint64 blockDoneAt = -1;
    // Done when a block is whole (with the line feed that normally follows it, when it comes within a
    // few milliseconds) or when a plain reply has reached its line feed.
    auto done = [&] {
        data += d->readAll();
        const qint64 block = DefiniteBlockSize(data);
        if (block < 0) return data.endsWith('\n');
        if (block == 0 || data.size() < block) return false;
        // A byte beyond the block is taken as its terminator, so no further wait is needed.
        if (data.size() > block) return true;
        if (blockDoneAt < 0) blockDoneAt = Clock::NowMs();
        return Clock::NowMs() - blockDoneAt >= 20;
    };
    // A block that was already whole when time ran out during the 20 ms grace still counts as
    // complete.
    const bool ok = WaitFor(done, timeoutMs) || (blockDoneAt >= 0);
    if (complete) *complete = ok;
    return data;
}

QByteArray StreamTransport::ReceiveWhileArriving(int idleMs, const std::function<bool()>& aborted, bool* complete)
{
    QIODevice* d = Device();
    if (complete) *complete = false;
    if (!d || !d->isOpen()) return {};
    QByteArray data;
    qint64 lastByteAt = Clock::NowMs();
    // Kept outside the condition because idle time and abort also end the wait, and only this flag
    // tells them from a whole reply.
    bool whole = false;
    auto done = [&] {
        const QByteArray more = d->readAll();
        if (!more.isEmpty()) {
            data += more;
            lastByteAt = Clock::NowMs();
        }
        const qint64 block = DefiniteBlockSize(data);
        whole = block < 0 ? data.contains('\n') : (block > 0 && data.size() >= block);
        return whole || (aborted && aborted()) || Clock::NowMs() - lastByteAt >= idleMs;
    };
    // Each new byte restarts the idle time; the outer bound only keeps the loop finite.
    WaitFor(done, 3600 * 1000);
    if (complete) *complete = whole;
    return data;
}

void StreamTransport::DiscardInput()
{
    QIODevice* d = Device();
    if (!d || !d->isOpen()) return;
    DoEvents();
    d->readAll();
}
