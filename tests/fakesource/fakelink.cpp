#include "fakesource/fakelink.h"

#include "link/globals.h"
#include "link/lantransport.h"
#include "link/serialtransport.h"
#include "link/transports.h"

#include <QCoreApplication>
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

FakeLink::FakeLink(const FakeProfile& profile) : mSource(profile), mServer(mSource) {}

FakeLink::~FakeLink()
{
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
