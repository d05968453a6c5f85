#pragma once
// The two GPIB interfaces as transports: NI-488.2 board calls to one bus address, and a SICL session. A reply is
// read into a buffer of blanks of the transport's read room, and read on while a read fills it (ReadWholeReply
// decides when it came whole); nothing waits unread on a bus; a reply owed is read on within its query's
// time-out, and one that does not come is ended by the device clear.
#include "io/transport.h"

#include <QString>

// NI-488.2: `Send` to board/address (NLend: a line feed with END; NULLend: none); `Receive` into a buffer of
// blanks. Failures are read from `ibsta` (Write returns false, a read ends TimedOut or Failed).
class NiGpibTransport final : public Transport {
public:
    // `termination`: how a read to a line feed ends (the Receive termination).
    NiGpibTransport(int board, int address, int bufferSize = 2048, int termination = 1)
        : Transport(kNiGpibTraits, bufferSize), mBoard(board), mAddress(address), mTermination(termination)
    {
    }
    void Open() override {}
    bool IsOpen() const override { return true; }
    void Close() override {}
    QString LinkName() const override;
    bool Write(const QByteArray& bytes, bool end) override;
    ReadPiece Read(const ReadRequest& request) override;
    // The device clear (`DevClear`).
    bool ClearDevice() override;
    // REN with the device's address (`EnableRemote`, `EnableLocal`).
    bool SetRemoteState(bool remote) override;
    // `ibtmo` with the class of `ms` (1, 3, 10 or 30 s).
    void SetBusTimeout(int ms) override;

private:
    int mBoard;
    int mAddress;
    int mTermination;
};

// SICL: `iwrite` (with END or not) on a session; `iread` into a buffer of blanks. Failures raise SiclError.
// Each write sets gWriteCount. `address` is the session's ("gpib0,4"): each session to one address is one link.
class SiclTransport final : public Transport {
public:
    explicit SiclTransport(int session, const QString& address = QString(), int bufferSize = 1024)
        : Transport(kSiclTraits, bufferSize), mSession(session), mAddress(address)
    {
    }
    void Open() override {}
    bool IsOpen() const override { return true; }
    void Close() override {}
    QString LinkName() const override;
    bool Write(const QByteArray& bytes, bool end) override;
    ReadPiece Read(const ReadRequest& request) override;
    // The session's device clear (`iclear`); false for a library without it.
    bool ClearDevice() override;
    // `iremote`, `ilocal`.
    bool SetRemoteState(bool remote) override;
    // `itimeout`; raises when the library refuses it.
    void SetBusTimeout(int ms) override;

private:
    int mSession;
    QString mAddress;
};
