#pragma once
// The part shared by the byte-stream interfaces (serial port and TCP socket): reply framing over a
// QIODevice, with every wait on the program's clock.
#include "io/transport.h"

class QIODevice;

// The most a raw reply may hold when its reader names no bound (a whole capture record fits many times).
inline constexpr qsizetype kMaxRawReply = 1024 * 1024;
// What the device holds received and unread: never more than this, whatever the peer sends.
inline constexpr qint64 kReadBufferBytes = 256 * 1024;

// What bounds a drain (StreamTransport::DrainUntilQuiet) besides its time-out: at most `maxBytes` read (0: no
// such bound); and each `floodBytesPerSecond` bytes read move the time-out on by a second (0: never), so that
// a line that floods is read to its end however slowly a busy machine reads it, and one that only trickles is
// given up.
struct DrainBound {
    qint64 maxBytes = 0;
    qint64 floodBytesPerSecond = 0;
};

class StreamTransport : public Transport {
public:
    using Transport::Transport;
    // The bytes as they are (a byte stream has no END).
    bool Write(const QByteArray& bytes, bool end) override;
    // A line feed: a reply line (ReadLinePiece); a count: a block whole by its header, else a line
    // (ReceiveBounded, or ReceiveWhileArriving).
    ReadPiece Read(const ReadRequest& request) override;
    bool Drain(int timeoutMs) override { return WaitOutputDrained(timeoutMs); }
    QByteArray DiscardInput() override;
    // Takes what has come and waits unread, without waiting for more (what a link owed before a marker was
    // written).
    QByteArray TakeInput();
    // Bytes the socket or port holds received that the device has not taken in yet (0 when it cannot tell).
    qint64 WaitingAtDescriptor() const;
    // Reads what comes until nothing came for `quietMs`, or `maxMs` have passed (and what `bound` adds), handing
    // each piece to `take` as it is read and keeping none of it (what waits on a line that owed replies, dropped
    // before the identification); the event loop runs meanwhile. False when the line never went quiet within
    // those bounds.
    bool DrainUntilQuiet(int quietMs, int maxMs, const std::function<void(const QByteArray&)>& take,
                         const DrainBound& bound = {});

    // Bytes received and waiting to be read.
    qint64 InputCount();
    // Bytes queued and not yet handed to the operating system.
    qint64 OutputCount() const;
    // Every byte this object has written since it was made, handed to the operating system or queued for
    // it, less those a close dropped unsent: what the other end of the line will have received of them, once
    // it has taken in what is on its way (a test's fake source compares the two).
    qint64 BytesHandedOn() const { return mHandedOn; }
    // Waits until the queued output has left, at most `timeoutMs`; true when it has.
    bool WaitOutputDrained(int timeoutMs);
    // Waits until input is waiting, at most `timeoutMs`; true when some is. A set `*abort` ends the wait
    // early (the caller looks at it).
    bool WaitForInput(int timeoutMs, const bool* abort = nullptr);

    // For bringing the link back in step: hands what comes to `take` as it is read (keeping none of it), until
    // `take` says done (true) or the clock reaches `*deadlineMs`, which `take` may move; the event loop runs
    // meanwhile. True when done.
    bool ReadUntil(qint64* deadlineMs, const std::function<bool(const QByteArray&)>& take);

protected:
    // Counts `bytes` handed on (negative: dropped unsent).
    virtual void CountHandedOn(qint64 bytes) { mHandedOn += bytes; }
    // A close drops what is still queued: it never leaves.
    void CountQueuedAsDropped() { CountHandedOn(-OutputCount()); }
    // One read of a reply line: waits `firstByteMs` for its first byte (0: no such wait), then up to
    // `waitMs` for a line feed; takes the line with its line feed (LineFeed), `room` bytes without one (Full),
    // or what came by the time-out (TimedOut; Failed once the connection has closed).
    ReadPiece ReadLinePiece(int firstByteMs, int waitMs, qsizetype room);

    // A block reply (or a reply line) read with the bound `maxBytes`: a block whole by its header (End), a
    // reply line up to its line feed (LineFeed), or a reply that breaks the bound (Full: a block announcing
    // more, or a reply running past it; the bound in words in `tooLong`, and what is left of it stays on
    // the line). Waits at most `timeoutMs` (TimedOut).
    ReadPiece ReceiveBounded(int timeoutMs, qsizetype maxBytes, QString* tooLong);

    // As above, while bytes keep coming: ends when the reply is whole, when no new byte came for `idleMs`,
    // when `aborted()` says so, or when `maxMs` have passed in all (TimedOut).
    ReadPiece ReceiveWhileArriving(int idleMs, int maxMs, qsizetype maxBytes, const std::function<bool()>& aborted,
                                   QString* tooLong);

    // Runs the event loop until `done()` holds or `timeoutMs` (program clock) has passed, waking at once
    // when the device has read or written data. Returns whether `done()` held.
    template <typename Pred> bool WaitFor(Pred done, int timeoutMs)
    {
        return WaitForImpl([](void* p) { return (*static_cast<Pred*>(p))(); }, &done, timeoutMs);
    }
    bool WaitForImpl(bool (*done)(void*), void* context, int timeoutMs);

    virtual QIODevice* Device() const = 0;
    // The descriptor of the open socket or port (-1: none), for what it holds received and not yet taken in.
    virtual qintptr Descriptor() const = 0;
    // The description of the device's last error.
    virtual QString LastErrorText() const = 0;
    QString SourceName() const { return QString::fromLatin1(Traits().objectName); }

private:
    qint64 mHandedOn = 0;
};

// Holds a wait's time-out while `owes()` says the other end still owes work that is already due (a byte it
// has not read, a reply it has not sent), at most 5 real seconds: a test's simulated source, held back by a
// loaded machine, is not taken for a silent one. The program sets none; nullptr removes it.
void SetTimeOutHold(bool (*owes)());

// Where a definite-length block ("#<n><length>") ends in `data`: the byte count of header and payload,
// 0 when `data` does not start with a complete block header, -1 when it is not a block at all.
qint64 DefiniteBlockSize(const QByteArray& data);
