#pragma once
// The socket object `Winsock1`: a QTcpSocket with a bounded connect and the state codes the program
// shows (0 closed .. 7 connected .. 9 error).
#include "io/streamtransport.h"

#include <QString>
#include <memory>

class QTcpSocket;

enum LanState : int {
    LanClosed = 0, LanOpen = 1, LanListening = 2, LanConnectionPending = 3, LanResolvingHost = 4,
    LanHostResolved = 5, LanConnecting = 6, LanConnected = 7, LanClosing = 8, LanError = 9,
};

class LanTransport final : public StreamTransport {
public:
    LanTransport();
    ~LanTransport() override;

    // The remote the next Connect() reaches. Another remote is another link: what the connection to the
    // last one owed is forgotten (its replies go to that connection).
    void SetRemote(const QString& host, int port);
    QString RemoteHost() const { return mHost; }
    int RemotePort() const { return mPort; }

    // Connects to the remote host and port, waiting at most `timeoutMs` on the program's clock.
    // Returns true when connected; on failure the socket is left closed with state 9 (error).
    bool Connect(int timeoutMs = 5000);
    // Connect(); raises ProgramError when it fails.
    void Open() override;
    bool IsOpen() const override;
    void Close() override;

    // The state code 0..9.
    int State() const;

    QTcpSocket& Socket() { return *mSocket; }
    // The present, or last, connection: its local port (0: none made yet) and the bytes handed on
    // (BytesHandedOn) since it was made.
    quint16 ConnectionPort() const { return mConnectionPort; }
    qint64 HandedOnThisConnection() const { return BytesHandedOn() - mHandedOnAtConnect; }

    QString LinkName() const override;

protected:
    QIODevice* Device() const override;
    qintptr Descriptor() const override;
    QString LastErrorText() const override;

private:
    std::unique_ptr<QTcpSocket> mSocket;
    QString mHost;
    int mPort = 5025;
    bool mFailed = false;
    qint64 mHandedOnAtConnect = 0;
    quint16 mConnectionPort = 0;
};
