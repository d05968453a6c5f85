#include "link/lantransport.h"

#include "platform/clock.h"
#include "platform/programerror.h"

#include <QTcpSocket>

LanTransport::LanTransport() : mSocket(std::make_unique<QTcpSocket>())
{
    QObject::connect(mSocket.get(), &QAbstractSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
        mFailed = true;
    });
}

LanTransport::~LanTransport() = default;

bool LanTransport::Connect(int timeoutMs)
{
    Close();
    mFailed = false;
    mSocket->connectToHost(mHost, quint16(mPort));
    const bool ok = WaitUntil(
        [&] { return mSocket->state() == QAbstractSocket::ConnectedState || mFailed; }, timeoutMs, 1);
    if (ok && mSocket->state() == QAbstractSocket::ConnectedState) {
        mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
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
    if (mSocket->state() != QAbstractSocket::UnconnectedState) mSocket->abort();
    mFailed = false;
}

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
QString LanTransport::LastErrorText() const { return mSocket->errorString(); }
