#pragma once
// The two GPIB interfaces as transports: NI-488.2 board calls to one bus address, and a SICL session.
#include "io/transport.h"

#include <QString>

// What the two GPIB interfaces share: a reply is read into a buffer of `bufferSize` bytes, and read on while a
// read fills it (ReadWholeReply decides when it came whole); nothing waits unread on a bus; a reply owed is
// read on within its query's time-out, and one that does not come is ended by the device clear.
class BusTransport : public Transport {
public:
    BusTransport(const TransportTraits& traits, int bufferSize) : Transport(traits, bufferSize) {}
    // The time-out is the bus's (ibtmo, itimeout); `timeoutMs` is not used.
    QByteArray ReceiveLine(int timeoutMs, bool* complete = nullptr) override;
    QByteArray ReceiveRaw(int timeoutMs, bool* complete = nullptr) override;
    QByteArray DiscardInput() override { return {}; }
};

// NI-488.2: `Send` with NLend to board/address; a reply is read with `Receive` into a buffer of blanks, and
// read on while a read fills the buffer without END. Failures are read from `ibsta` (Send returns false, a
// read ends TimedOut or Failed).
class NiGpibTransport final : public BusTransport {
public:
    NiGpibTransport(int board, int address, int bufferSize = 2048, int termination = 1)
        : BusTransport(kNiGpibTraits, bufferSize), mBoard(board), mAddress(address), mTermination(termination)
    {
    }
    void Open() override {}
    bool IsOpen() const override { return true; }
    void Close() override {}
    bool Send(const QByteArray& bytes) override;
    QString LinkName() const override;

    QString WriteChecked(const QString& command) override;
    void WritePlain(const QString& command) override;
    // The long time-out classes (above 2 s) set the board's time-out for the read and restore 1 s after it.
    bool WriteQuery(const QString& query) override;
    ReplyWait AwaitReply(const QString& query, int timeoutSeconds) override;
    ReadPiece ReadReply(const ReplyWait& wait, qsizetype room, bool first) override;
    void BeginRead(const ReplyWait& wait) override;
    void EndRead(const ReplyWait& wait) override;
    void WriteMeasurement(const QString& command) override;
    void WriteTransfer(const QString& command) override;
    bool LastWriteFailed() const override { return mLastWriteFailed; }
    void PrepareBlockRead() override;
    BlockAnswer ReadBlock(const BlockRead& read) override;
    void WriteTransferPiece(const QString& piece) override;
    // The last piece gets a blank before its newline and EOI.
    void WriteTransferLastPiece(const QString& piece) override;
    QStringList LockFrontPanel(bool furtherUnits, bool* stop) override;
    QStringList UnlockFrontPanel(bool* stop) override;
    void ReturnToLocal() override;

    // The device clear (`DevClear`).
    bool ClearDevice() override;

private:
    int mBoard;
    int mAddress;
    int mTermination;
    bool mLastWriteFailed = false;
};

// SICL: `iwrite` with END on a session; a reply is read with `iread` into a buffer of blanks, and read on
// while a read fills the buffer. Failures raise SiclError. Each write of the exchange sets gWriteCount and is
// retried once. `address` is the session's ("gpib0,4"): each session to one address is one link.
class SiclTransport final : public BusTransport {
public:
    explicit SiclTransport(int session, const QString& address = QString(), int bufferSize = 1024)
        : BusTransport(kSiclTraits, bufferSize), mSession(session), mAddress(address)
    {
    }
    void Open() override {}
    bool IsOpen() const override { return true; }
    void Close() override {}
    bool Send(const QByteArray& bytes) override;
    QString LinkName() const override;

    QString WriteChecked(const QString& command) override;
    void WritePlain(const QString& command) override;
    // The long time-out classes (above 2 s) set the session's time-out for the read and restore 1 s after
    // it, also when the read fails. The first read of a reply is retried once.
    bool WriteQuery(const QString& query) override;
    ReplyWait AwaitReply(const QString& query, int timeoutSeconds) override;
    ReadPiece ReadReply(const ReplyWait& wait, qsizetype room, bool first) override;
    void BeginRead(const ReplyWait& wait) override;
    void EndRead(const ReplyWait& wait) override;
    void WriteTransfer(const QString& command) override;
    void PrepareBlockRead() override;
    BlockAnswer ReadBlock(const BlockRead& read) override;
    void WriteTransferPiece(const QString& piece) override;
    QStringList LockFrontPanel(bool furtherUnits, bool* stop) override;
    QStringList UnlockFrontPanel(bool* stop) override;
    void ReturnToLocal() override;
    // The session's device clear (`iclear`). A read that fails is retried once.
    bool ClearDevice() override;

private:
    int mSession;
    QString mAddress;
};
