#include "io/lantransport.h"

#include "io/owedreply.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/system/programerror.h"

#include <QTcpSocket>

LanTransport::LanTransport() : StreamTransport(kLanTraits), mSocket(std::make_unique<QTcpSocket>())
{
    // A connection the source closed leaves the socket closed, not in its error state: the next connect
    // tries at once.
    QObject::connect(mSocket.get(), &QAbstractSocket::errorOccurred, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError) mFailed = true;
    });
}

LanTransport::~LanTransport() = default;

bool LanTransport::Connect(int timeoutMs)
{
    Close();
    mFailed = false;
    mHandedOnAtConnect = BytesHandedOn();
    mConnectionPort = 0;
    // Whatever the source sends, no more than this waits in memory unread.
    mSocket->setReadBufferSize(kReadBufferBytes);
    mSocket->connectToHost(mHost, quint16(mPort));
    const bool ok = WaitUntil(
        [&] { return mSocket->state() == QAbstractSocket::ConnectedState || mFailed; }, timeoutMs);
    if (ok && mSocket->state() == QAbstractSocket::ConnectedState) {
        mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        mConnectionPort = mSocket->localPort();
        return true;
    }
    mSocket->abort();
    mFailed = true;
    return false;
}

void LanTransport::Open()
{
    if (IsOpen()) return;
    if (!Connect())
        throw ProgramError(10061, QStringLiteral("Connection to %1:%2 failed: %3").arg(mHost).arg(mPort).arg(LastErrorText()),
                           SourceName());
}

bool LanTransport::IsOpen() const { return mSocket->state() == QAbstractSocket::ConnectedState; }

void LanTransport::Close()
{
    if (mSocket->state() != QAbstractSocket::UnconnectedState) {
        CountQueuedAsDropped();
        mSocket->abort();
    }
    mFailed = false;
    // What the connection owed goes to it, and it is gone.
    ForgetOwedOfClosedConnection(*this);
}

void LanTransport::SetRemote(const QString& host, int port)
{
    if (host != mHost || port != mPort) ForgetOwedOfClosedConnection(*this);
    mHost = host;
    mPort = port;
}

QString LanTransport::LinkName() const { return QStringLiteral("lan %1:%2").arg(mHost).arg(mPort); }

int LanTransport::State() const
{
    switch (mSocket->state()) {
    case QAbstractSocket::UnconnectedState: return mFailed ? LanError : LanClosed;
    case QAbstractSocket::HostLookupState: return LanResolvingHost;
    case QAbstractSocket::ConnectingState: return LanConnecting;
    case QAbstractSocket::ConnectedState: return LanConnected;
    case QAbstractSocket::BoundState: return LanOpen;
    case QAbstractSocket::ListeningState: return LanListening;
    case QAbstractSocket::ClosingState: return LanClosing;
    }
    return LanError;
}

QIODevice* LanTransport::Device() const { return mSocket.get(); }
qintptr LanTransport::Descriptor() const { return mSocket->socketDescriptor(); }
QString LanTransport::LastErrorText() const { return mSocket->errorString(); }
