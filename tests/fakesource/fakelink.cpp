#include "fakesource/fakelink.h"

#include "core/globals.h"
#include "io/exchange.h"
#include "io/lantransport.h"
#include "io/serialtransport.h"
#include "io/streamtransport.h"
#include "io/interfaceobjects.h"
#include "platform/events/clock.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sys/ioctl.h>

void MapSerialPort(int port, const QString& path)
{
    static QTemporaryDir settingsDir;
    static const bool pointed = [] {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        return true;
    }();
    (void)pointed;
    const QString app = QCoreApplication::applicationName();
    QSettings store(QSettings::IniFormat, QSettings::UserScope, app, app);
    store.setValue(SerialDevicePathKey(port), path);
    store.sync();
}

namespace {
// The links alive, each a source whose work holds a reply's time-out.
QList<FakeLink*>& LiveFakeLinks()
{
    static QList<FakeLink*> links;
    return links;
}

bool AnyFakeLinkOwesWork()
{
    for (FakeLink* link : LiveFakeLinks())
        if (link->OwesWork()) return true;
    return false;
}
} // namespace

FakeLink::FakeLink(const FakeProfile& profile) : mSource(profile), mServer(mSource)
{
    mSource.SetLogBarrier([this] { WaitForWritten(); });
    LiveFakeLinks() << this;
    SetTimeOutHold(&AnyFakeLinkOwesWork);
}

FakeLink::~FakeLink()
{
    LiveFakeLinks().removeAll(this);
    if (LiveFakeLinks().isEmpty()) SetTimeOutHold(nullptr);
    mSource.SetLogBarrier(nullptr);
    ResetInterfaceObjects();
    if (mGpibInstalled) SetGpibBackend(nullptr);
    mServer.Stop();
}

bool FakeLink::UseLan()
{
    mTcpPort = mServer.StartTcp(0);
    if (!mTcpPort) return false;
    gInterfaceType = InterfaceLan;
    gIpAddress = QStringLiteral("127.0.0.1");
    gSocketPort = mTcpPort;
    Winsock1().SetRemote(gIpAddress, gSocketPort);
    if (!Winsock1().Connect(3000)) return false;
    // Connected on the program's side is not yet taken on the server's: what the source sends before then
    // would reach no connection.
    const quint16 peer = Winsock1().ConnectionPort();
    return WaitUntil([&] { return mServer.FromConnection(peer).taken; }, 3000.0 * Clock::Speed(), 10);
}

FakeLink::Written FakeLink::WrittenNow()
{
    Written w;
    if (mTcpPort) {
        LanTransport& socket = Winsock1();
        // Also a connection the program has closed since: what it handed on before may still be on its way.
        if (socket.RemotePort() == mTcpPort && socket.ConnectionPort()) {
            w.peerPort = socket.ConnectionPort();
            w.onConnection = socket.HandedOnThisConnection();
        }
    }
    if (!mPtyPath.isEmpty()) w.onPty = SerialBytesHandedOnTo(mPtyPath) - mPtyBase;
    return w;
}

qint64 FakeLink::StillToCome(const Written& written, const FakeServer::Snapshot& look)
{
    qint64 owed = qMax<qint64>(0, written.onPty - look.fromPty);
    // A connection the source has ended brings nothing more.
    if (written.peerPort && !look.connection.ended) owed += qMax<qint64>(0, written.onConnection - look.connection.bytes);
    return owed;
}

qint64 FakeLink::WrittenUpTo()
{
    const Written written = WrittenNow();
    const FakeServer::Snapshot look = mServer.Look(written.peerPort);
    return look.sourceReceived + StillToCome(written, look);
}

bool FakeLink::OwesWork()
{
    if (gInterfaceType == InterfaceLan && Winsock1().OutputCount() > 0) return true;
    if (gInterfaceType == InterfaceRs232 && Comm1().OutputCount() > 0) return true;
    return mServer.OwesWork() || mSource.OwesOutput(Clock::NowMs());
}

bool FakeLink::WaitForWritten(int timeoutMs)
{
    // What was written before now: a program that goes on writing does not move the mark. The server wakes
    // the wait as it hands the source bytes; the look every few milliseconds is a second line of defence.
    const Written written = WrittenNow();
    // Nothing on its way: no turn of the event loop (a read of the log is no wait).
    if (StillToCome(written, mServer.Look(written.peerPort)) == 0) return true;
    constexpr int kLookEveryMs = 10;
    return WaitUntil([&] { return StillToCome(written, mServer.Look(written.peerPort)) == 0; },
                     double(timeoutMs) * Clock::Speed(), kLookEveryMs);
}

bool FakeLink::WaitForProgramToHold(qint64 bytes, int timeoutMs)
{
    const auto held = [this] {
        qint64 n = 0;
        if (mTcpPort) {
            LanTransport& socket = Winsock1();
            if (socket.RemotePort() == mTcpPort && socket.IsOpen()) {
                int queued = 0;
                n += socket.InputCount();
                if (::ioctl(int(socket.Socket().socketDescriptor()), FIONREAD, &queued) == 0) n += queued;
            }
        }
        if (!mPtyPath.isEmpty()) {
            n += mServer.WaitingAtDeviceEnd();
            if (Comm1().IsOpen() && Comm1().LinkName() == QStringLiteral("serial ") + mPtyPath) n += Comm1().InputCount();
        }
        return n;
    };
    constexpr int kLookEveryMs = 10;   // the system's queues change with no event of this thread
    return WaitUntil([&] { return held() >= bytes; }, double(timeoutMs) * Clock::Speed(), kLookEveryMs);
}

bool FakeLink::CloseTakenConnection()
{
    SendCommandNoCheck(0, QStringLiteral("*cls"));
    if (!WaitForWritten()) return false;
    mServer.DropConnections();
    return WaitUntil([] { return SourceConnectionClosed(); }, 3000.0 * Clock::Speed());
}

bool FakeLink::UseSerial(int port)
{
    mPtyPath = mServer.StartPty();
    if (mPtyPath.isEmpty()) return false;
    MapSerialPort(port, mPtyPath);
    // A terminal's path is given again once the one before is closed: what went to that one is not this one's.
    mPtyBase = SerialBytesHandedOnTo(mPtyPath);
    gInterfaceType = InterfaceRs232;
    gCommPort = port;
    Comm1().SetPortNumber(port);
    return true;
}

void FakeLink::UseNiGpib(int address, int board)
{
    mGpib.Attach(address, &mSource);
    SetGpibBackend(&mGpib);
    mGpibInstalled = true;
    gInterfaceType = InterfaceNiGpib;
    gGpibBoard = board;
    gSourceAddress = address;
}

void FakeLink::UseSicl(int address)
{
    mGpib.Attach(address, &mSource);
    SetGpibBackend(&mGpib);
    mGpibInstalled = true;
    gInterfaceType = InterfaceSiclGpib;
    gSourceAddress = address;
    gSiclSession = iopen(gSiclInterface + QLatin1Char(',') + QString::number(address));
}
