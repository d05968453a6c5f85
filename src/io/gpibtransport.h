#pragma once
// The two GPIB interfaces as transports: NI-488.2 board calls to one bus address, and a SICL session.
#include "io/transport.h"

#include <QString>

// NI-488.2: `Send` with NLend to board/address; a reply is read with `Receive` into a buffer of blanks.
// Failures are read from `ibsta` (Send returns false, ReceiveLine returns empty and incomplete).
class NiGpibTransport final : public Transport {
public:
    NiGpibTransport(int board, int address, int bufferSize = 2048, int termination = 1)
        : mBoard(board), mAddress(address), mBufferSize(bufferSize), mTermination(termination)
    {
    }
    void Open() override {}
    bool IsOpen() const override { return true; }
    void Close() override {}
    bool Send(const QByteArray& bytes) override;
    // The time-out is the board's (ibtmo); `timeoutMs` is not used.
    QByteArray ReceiveLine(int timeoutMs, bool* complete = nullptr) override;
    QByteArray ReceiveRaw(int timeoutMs, bool* complete = nullptr) override;
    QByteArray DiscardInput() override { return {}; }

    int InterfaceCode() const override;
    QString WriteChecked(const QString& command) override;
    void WritePlain(const QString& command) override;
    // The long time-out classes (above 2 s) set the board's time-out for the read and restore 1 s after it.
    QueryAnswer Query(const QString& query, int timeoutSeconds) override;
    void WriteMeasurement(const QString& command) override;
    void WriteTransfer(const QString& command) override;
    bool SharesBusWithInstruments() const override { return true; }
    bool LastWriteFailed() const override { return mLastWriteFailed; }
    bool AddressesUnits() const override { return true; }
    bool WaitsForArmedCapture() const override { return true; }
    void PrepareBlockRead() override;
    BlockAnswer ReadBlock(const BlockRead& read) override;
    void WriteTransferPiece(const QString& piece) override;
    // The last piece gets a blank before its newline and EOI.
    void WriteTransferLastPiece(const QString& piece) override;
    QStringList LockFrontPanel(bool furtherUnits, bool* stop) override;
    QStringList UnlockFrontPanel(bool* stop) override;
    bool NeedsRemoteBeforeTraffic() const override { return true; }
    void ReturnToLocal() override;

    // The rest of an owed reply is read with `Receive` up to the device's end of message, with the board's
    // time-out of the query; a reply that does not come is ended by the device clear (`DevClear`).
    bool ClearsByDevice() const override { return true; }
    bool ReadOwedRest(OwedReply& owed) override;
    bool ClearDevice() override;

private:
    int mBoard;
    int mAddress;
    int mBufferSize;
    int mTermination;
    bool mLastWriteFailed = false;
};

// SICL: `iwrite` with END on a session; a reply is read with `iread` into a buffer of blanks. Failures
// raise SiclError. Each write of the exchange sets gWriteCount and is retried once.
class SiclTransport final : public Transport {
public:
    explicit SiclTransport(int session, int bufferSize = 1024) : mSession(session), mBufferSize(bufferSize) {}
    void Open() override {}
    bool DownloadsWaveformInOneCommand() const override { return true; }
    bool IsOpen() const override { return true; }
    void Close() override {}
    bool Send(const QByteArray& bytes) override;
    // The time-out is the session's (itimeout); `timeoutMs` is not used.
    QByteArray ReceiveLine(int timeoutMs, bool* complete = nullptr) override;
    QByteArray ReceiveRaw(int timeoutMs, bool* complete = nullptr) override;
    QByteArray DiscardInput() override { return {}; }

    int InterfaceCode() const override;
    QString WriteChecked(const QString& command) override;
    void WritePlain(const QString& command) override;
    // The long time-out classes (above 2 s) set the session's time-out for the read and restore 1 s after
    // it, also when the read fails.
    QueryAnswer Query(const QString& query, int timeoutSeconds) override;
    void WriteTransfer(const QString& command) override;
    void PrepareBlockRead() override;
    BlockAnswer ReadBlock(const BlockRead& read) override;
    void WriteTransferPiece(const QString& piece) override;
    QStringList LockFrontPanel(bool furtherUnits, bool* stop) override;
    QStringList UnlockFrontPanel(bool* stop) override;
    bool NeedsRemoteBeforeTraffic() const override { return true; }
    void ReturnToLocal() override;

    // As NiGpibTransport's, with `iread` and the session's device clear (`iclear`).
    bool ClearsByDevice() const override { return true; }
    // A read that fails is retried once.
    int ReadsPerQuery() const override { return 2; }
    bool ReadOwedRest(OwedReply& owed) override;
    bool ClearDevice() override;

private:
    int mSession;
    int mBufferSize;
};
