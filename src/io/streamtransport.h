#pragma once
// The part shared by the byte-stream interfaces (serial port and TCP socket): reply framing over a
// QIODevice, with every wait on the program's clock.
#include "io/transport.h"

class QIODevice;

// The longest reply line taken: far above any reply of the source (a harmonic list is a few kilobytes).
inline constexpr qsizetype kMaxReplyLine = 64 * 1024;
// The most a raw reply may hold when its reader names no bound (a whole capture record fits many times).
inline constexpr qsizetype kMaxRawReply = 1024 * 1024;
// What the device holds received and unread: never more than this, whatever the peer sends.
inline constexpr qint64 kReadBufferBytes = 256 * 1024;

class StreamTransport : public Transport {
public:
    bool Send(const QByteArray& bytes) override;
    QByteArray ReceiveLine(int timeoutMs, bool* complete = nullptr) override;
    QByteArray ReceiveRaw(int timeoutMs, bool* complete = nullptr) override;
    QByteArray DiscardInput() override;

    // Bytes received and waiting to be read.
    qint64 InputCount();
    // Bytes queued and not yet handed to the operating system.
    qint64 OutputCount() const;
    // Waits until the queued output has left, at most `timeoutMs`; true when it has.
    bool WaitOutputDrained(int timeoutMs);
    // Waits until input is waiting, at most `timeoutMs`; true when some is. A set `*abort` ends the wait
    // early (the caller looks at it).
    bool WaitForInput(int timeoutMs, const bool* abort = nullptr);

    // For bringing the link back in step: adds what comes to `buffer` while bytes keep coming, until
    // `found(buffer)` holds, nothing came for `idleMs`, or `maxMs` have passed in all. True when found.
    bool ReadUntil(QByteArray& buffer, int idleMs, int maxMs, const std::function<bool(const QByteArray&)>& found);
    // Writes `bytes` and a line feed as they are, without dropping the input that waits (a reply owed is
    // read after it); false when the interface reports the write failed.
    virtual bool WriteLineKeepingInput(const QByteArray& bytes) = 0;

protected:

    // ReceiveRaw with its bound: a block announcing more than `maxBytes` in all, or another reply running
    // past `maxBytes` without its line feed, raises ProgramError (ErrReplyTooLong).
    QByteArray ReceiveBounded(int timeoutMs, qsizetype maxBytes, bool* complete);

    // Reads a block reply (or a reply line) while bytes keep coming: ends when it is whole, when no new
    // byte came for `idleMs`, when `aborted()` says so, or when `maxMs` have passed in all. *complete
    // tells whether it is whole. Bounded by `maxBytes` as ReceiveBounded is.
    QByteArray ReceiveWhileArriving(int idleMs, int maxMs, qsizetype maxBytes, const std::function<bool()>& aborted,
                                    bool* complete);

    // Raises the failure of a reply that broke its bound, after dropping what is waiting of it.
    [[noreturn]] void FailTooLong(const QString& what);

    // Runs the event loop until `done()` holds or `timeoutMs` (program clock) has passed, waking at once
    // when the device has read or written data. Returns whether `done()` held.
    template <typename Pred> bool WaitFor(Pred done, int timeoutMs)
    {
        return WaitForImpl([](void* p) { return (*static_cast<Pred*>(p))(); }, &done, timeoutMs);
    }
    bool WaitForImpl(bool (*done)(void*), void* context, int timeoutMs);

    virtual QIODevice* Device() const = 0;
    // The description of the device's last error.
    virtual QString LastErrorText() const = 0;
    virtual QString SourceName() const = 0;
};

// Holds a wait's time-out while `owes()` says the other end still owes work that is already due (a byte it
// has not read, a reply it has not sent), at most 5 real seconds: a test's simulated source, held back by a
// loaded machine, is not taken for a silent one. The program sets none; nullptr removes it.
void SetTimeOutHold(bool (*owes)());

// Where a definite-length block ("#<n><length>") ends in `data`: the byte count of header and payload,
// 0 when `data` does not start with a complete block header, -1 when it is not a block at all.
qint64 DefiniteBlockSize(const QByteArray& data);
