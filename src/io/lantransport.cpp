#include "io/lantransport.h"

#include "core/globals.h"
#include "io/owedreply.h"
#include "io/retry.h"
#include "io/interfaceobjects.h"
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

// ---- The exchange's steps ------------------------------------------------------------------------------

namespace {
bool HasArrayKeyword(const QString& command)
{
    return command.contains(QLatin1String(":arr")) || command.contains(QLatin1String(":ARR"));
}
} // namespace

QString LanTransport::WriteChecked(const QString& command)
{
    WritePlain(command);
    return {};
}

void LanTransport::WritePlain(const QString& command)
{
    RunWithRetry([&] { LanSend(*this, command); });
    Delay(float(gCmdDelay));
    if (HasArrayKeyword(command)) Delay(500);
}

bool LanTransport::WriteQuery(const QString& query)
{
    RunWithRetry([&] { LanSend(*this, query); });
    return true;
}

ReplyWait LanTransport::AwaitReply(const QString& query, int timeoutSeconds)
{
    if (HasArrayKeyword(query)) Delay(500);
    if (gCmdDelay > 0) Delay(float(gCmdDelay));
    if (timeoutSeconds > 1) SetLanTimeout(timeoutSeconds * 1000);
    if (gLanTimeout == 0) gLanTimeout = 10000;
    ReplyWait wait;
    wait.waitMs = gLanTimeout;
    return wait;
}

ReadPiece LanTransport::ReadReply(const ReplyWait& wait, qsizetype room, bool first)
{
    if (first && State() == LanConnected) WaitSeconds(float(gLanRecDelay) / 1000.0f);
    return ReadLinePiece(0, wait.waitMs, room);
}

bool LanTransport::WriteLineKeepingInput(const QByteArray& bytes)
{
    Send(bytes + '\n');
    DoEvents();
    return true;
}

void LanTransport::WriteMeasurement(const QString& command) { LanSend(*this, command); }
void LanTransport::WriteTransfer(const QString& command) { LanSend(*this, command); }

void LanTransport::WriteTransferPiece(const QString& piece)
{
    Send(piece.toLatin1());
    DoEvents();
}

QStringList LanTransport::LockFrontPanel(bool, bool* stop)
{
    *stop = false;
    LanSend(*this, QStringLiteral("syst:rem"));
    return {};
}

QStringList LanTransport::UnlockFrontPanel(bool* stop)
{
    *stop = false;
    LanSend(*this, QStringLiteral("syst:loc"));
    return {};
}

void LanTransport::ReturnToLocal() { LanSend(*this, QStringLiteral("SYST:LOC")); }

BlockAnswer LanTransport::ReadBlock(const BlockRead& read)
{
    BlockAnswer answer;
    if (gLanTimeout == 0) gLanTimeout = 10000;
    if (read.text) WaitSeconds(float(gLanRecDelay) / 1000.0f);
    else if (gCmdDelay > 0) Delay(float(gCmdDelay));
    const qsizetype maxBytes = read.maxBytes > 0 ? read.maxBytes : kMaxRawReply;
    const ReadPiece piece = ReceiveBounded(gLanTimeout, maxBytes, &answer.tooLong);
    answer.data = piece.data;
    answer.end = piece.end;
    answer.waitMs = gLanTimeout;
    if (gCmdDelay > 0) Delay(float(gCmdDelay));
    return answer;
}
