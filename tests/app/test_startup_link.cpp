// Start-up and closing of the main window against the fake source: loopback TCP, a pseudo-terminal, and
// nothing listening.
#include "app/forms.h"
#include "app/frmMain.h"
#include "app/hiddenwindows.h"
#include "app/settingsstore.h"
#include "common/testutil.h"
#include "fakesource/fakelink.h"
#include "link/globals.h"
#include "link/serialtransport.h"
#include "link/transports.h"
#include "platform/clock.h"
#include "platform/msgbox.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <gtest/gtest.h>
#include <memory>

namespace {

class StartupLink : public ::testing::Test {
protected:
    TempDir config, runtime, program;
    std::unique_ptr<FakeLink> link;

    void SetUp() override
    {
        ResetProgramState();
        Forms::Clear();
        HiddenWindows::Reset();
        ClearMsgBoxLog();
        SetMsgBoxResponder({});
        Clock::SetSpeed(20);   // the read-backs' fixed pauses
        FakeProfile profile;
        profile.identity = QStringLiteral("KORVANTH,KQ45-3Ze,KZ1234,REV 4.40");
        link = std::make_unique<FakeLink>(profile);
        // The link points the store at a folder of its own; the window's store is this test's.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    void TearDown() override
    {
        ResetInterfaceObjects();
        link.reset();
    }

    void Store(const QString& key, const QVariant& value)
    {
        const QString app = SettingsStore::ApplicationName();
        QSettings s(QSettings::IniFormat, QSettings::UserScope, app, app);
        s.setValue(key, value);
    }
    QString Stored(const QString& key)
    {
        const QString app = SettingsStore::ApplicationName();
        QSettings s(QSettings::IniFormat, QSettings::UserScope, app, app);
        return s.value(key).toString();
    }
    std::unique_ptr<frmMain> Window()
    {
        auto w = std::make_unique<frmMain>();
        w->EndProgramOnClose = false;
        w->ProgramFolder = program.path();
        return w;
    }
    // The fake's log lines, lower case.
    QStringList Lines() const
    {
        QStringList l;
        for (const QString& line : link->Source().Lines()) l << line.trimmed().toLower();
        return l;
    }
};

// True when `expected` appears in `lines` in this order (other lines may stand between).
bool InOrder(const QStringList& lines, const QStringList& expected)
{
    int at = 0;
    for (const QString& line : lines)
        if (at < expected.size() && line == expected[at]) ++at;
    return at == expected.size();
}

} // namespace

TEST_F(StartupLink, OverLoopbackTcpIdentifiesAndReadsTheSourceInOrder)
{
    const quint16 port = link->Server().StartTcp();
    ASSERT_NE(port, 0);
    Store(QStringLiteral("Interface/Bus"), 4);
    Store(QStringLiteral("Interface/IPAdress"), QStringLiteral("127.0.0.1"));
    Store(QStringLiteral("Interface/SocketPort"), port);

    auto w = Window();
    ASSERT_TRUE(w->Form_Load());
    EXPECT_EQ(gInterfaceType, InterfaceLan);
    EXPECT_EQ(gModelIndex, 5);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("test_app - KQ45-3Ze S/N: KZ1234 [FW rev = ") + gFirmwareRev
                                    + QStringLiteral("] "));
    EXPECT_TRUE(gFirmwareRev.trimmed() == QLatin1String("4.40")) << gFirmwareRev.toStdString();
    EXPECT_EQ(w->StatusText(5), QStringLiteral("IP# 127.0.0.1"));
    EXPECT_TRUE(w->lblDemoMode->isHidden());
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    const QStringList lines = Lines();
    EXPECT_TRUE(InOrder(lines, {"*cls", "*idn?", "*idn?"})) << lines.join(" | ").toStdString();
}

TEST_F(StartupLink, OverAPseudoTerminalIdentifiesAndSendsRemote)
{
    const QString pty = link->Server().StartPty();
    ASSERT_FALSE(pty.isEmpty());
    Store(SerialDevicePathKey(3), pty);
    Store(QStringLiteral("Interface/Bus"), 1);
    Store(QStringLiteral("Interface/CommPort"), 3);
    Store(QStringLiteral("Interface/CommBaud"), 2);

    auto w = Window();
    ASSERT_TRUE(w->Form_Load());
    EXPECT_EQ(gInterfaceType, InterfaceRs232);
    EXPECT_EQ(gModelName, QStringLiteral("KQ45-3Ze"));
    EXPECT_EQ(w->StatusText(5), QStringLiteral("RS232 COM3"));
    EXPECT_TRUE(Comm1().IsOpen());   // opened again after identification
    EXPECT_TRUE(w->chkFront->isChecked());
    const QStringList lines = Lines();
    EXPECT_TRUE(InOrder(lines, {"*idn?", "*idn?"})) << lines.join(" | ").toStdString();

    w->close();
    EXPECT_EQ(Stored(QStringLiteral("Interface/Bus")), QStringLiteral("1"));
    // The source is returned to local control although saving the settings closed the port.
    EXPECT_TRUE(link->Source().WaitForLines(lines.size() + 1, 2000));
    EXPECT_EQ(Lines().last(), QStringLiteral("syst:loc"));
    EXPECT_FALSE(Comm1().IsOpen());
}

TEST_F(StartupLink, WithNothingListeningStartsInSimulationAndKeepsTheConfiguredInterface)
{
    quint16 port = link->Server().StartTcp();
    link->Server().Stop();
    Store(QStringLiteral("Interface/Bus"), 4);
    Store(QStringLiteral("Interface/IPAdress"), QStringLiteral("127.0.0.1"));
    Store(QStringLiteral("Interface/SocketPort"), port);

    auto w = Window();
    ASSERT_TRUE(w->Form_Load());
    EXPECT_EQ(gInterfaceType, InterfaceSimulation);
    EXPECT_EQ(w->StatusText(5), QStringLiteral("Simulation"));
    EXPECT_FALSE(w->lblDemoMode->isHidden());
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].style, int(vbInformation));
    EXPECT_FALSE(MsgBoxLog()[0].prompt.isEmpty());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("test_app - KQ45-3Ze S/N:  [FW rev = 4.40] "));

    w->close();
    EXPECT_EQ(Stored(QStringLiteral("Interface/Bus")), QStringLiteral("4"));   // the next start tries the source
}
