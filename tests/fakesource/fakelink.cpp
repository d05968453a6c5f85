#include "fakesource/fakelink.h"

#include "core/globals.h"
#include "io/exchange.h"
#include "io/lantransport.h"
#include "io/serialtransport.h"
#include "io/streamtransport.h"
#include "io/interfaceobjects.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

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
    return Winsock1().Connect(3000);
}

qint64 FakeLink::WrittenUpTo()
{
    qint64 queued = 0;
    if (gInterfaceType == InterfaceLan) queued = Winsock1().OutputCount();
    else if (gInterfaceType == InterfaceRs232) queued = Comm1().OutputCount();
    return mServer.ReceivedUpTo() + queued;
}

bool FakeLink::OwesWork()
{
    if (gInterfaceType == InterfaceLan && Winsock1().OutputCount() > 0) return true;
    if (gInterfaceType == InterfaceRs232 && Comm1().OutputCount() > 0) return true;
    return mServer.OwesWork() || mSource.OwesOutput(Clock::NowMs());
}

bool FakeLink::WaitForWritten(int timeoutMs)
{
    // What was written before now: a program that goes on writing does not move the mark.
    const qint64 target = WrittenUpTo();
    qint64 received = mSource.BytesReceived();
    if (received >= target) return true;
    // Bytes that make no headway for a while are not on their way (a connection the source closed).
    constexpr qint64 kStalledRealMs = 1000;
    constexpr int kLookEveryMs = 10;   // real ms: the headway is looked at also when no event comes
    QElapsedTimer headway;
    headway.start();
    return WaitUntil(
        [&] {
            const qint64 now = mSource.BytesReceived();
            if (now >= target) return true;
            if (now != received) {
                received = now;
                headway.restart();
            }
            return headway.elapsed() >= kStalledRealMs;
        },
        double(timeoutMs) * Clock::Speed(), kLookEveryMs) && mSource.BytesReceived() >= target;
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
