#pragma once
// The part shared by the byte-stream interfaces (serial port and TCP socket): reply framing over a
// QIODevice, with every wait on the program's clock.
#include "link/transport.h"

class QIODevice;

class StreamTransport : public Transport {
public:
    bool Send(const QByteArray& bytes) override;
    QByteArray ReceiveLine(int timeoutMs, bool* complete = nullptr) override;
    QByteArray ReceiveRaw(int timeoutMs, bool* complete = nullptr) override;
    void DiscardInput() override;

    // Bytes received and waiting to be read.
    qint64 InputCount();
    // Bytes queued and not yet handed to the operating system.
    qint64 OutputCount() const;
    // Waits until the queued output has left, at most `timeoutMs`; true when it has.
    bool WaitOutputDrained(int timeoutMs);
    // Waits until input is waiting, at most `timeoutMs`; true when some is.
    bool WaitForInput(int timeoutMs);

protected:
    // Reads a block reply (or a reply line) while bytes keep coming: ends when it is whole, when no new
    // byte came for `idleMs`, or when `aborted()` says so. *complete tells whether it is whole.
    QByteArray ReceiveWhileArriving(int idleMs, const std::function<bool()>& aborted, bool* complete);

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

// Where a definite-length block ("#<n><length>") ends in `data`: the byte count of header and payload,
// 0 when `data` does not start with a complete block header, -1 when it is not a block at all.
qint64 DefiniteBlockSize(const QByteArray& data);
