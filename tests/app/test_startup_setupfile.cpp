// A setup file named on the command line is loaded and applied to the source at start-up.
#include "shell/forms.h"
#include "io/programreset.h"
#include "app/frmMain.h"
#include "setup/setupforms.h"
#include "app/settingsstore.h"
#include "common/testutil.h"
#include "fakesource/fakelink.h"
#include "core/globals.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

TEST(StartupSetupFile, CommandLineFileIsAppliedToTheSourceAndBecomesCurrent)
{
    TempDir config, runtime, program, files;
    ResetProgramState();
    Forms::Clear();
    Forms::ResetSetupForms();
    SetMsgBoxResponder({});
    Clock::SetSpeed(20);
    FakeProfile profile;
    profile.identity = QStringLiteral("KORVANTH,KQ45-3Ze,KZ1234,REV 4.40");
    FakeLink link(profile);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const quint16 port = link.Server().StartTcp();
    ASSERT_NE(port, 0);
    {
        const QString app = SettingsStore::ApplicationName();
        QSettings s(QSettings::IniFormat, QSettings::UserScope, app, app);
        s.setValue(QStringLiteral("Interface/Bus"), 4);
        s.setValue(QStringLiteral("Interface/IPAdress"), QStringLiteral("127.0.0.1"));
        s.setValue(QStringLiteral("Interface/SocketPort"), port);
    }
    const QString path = files.file(QStringLiteral("start.stp"));
    ASSERT_TRUE(WriteText(path, QStringLiteral("5\r\n50,0,1,1,0,0,0,2.5,0,0\r\n28,4,0,0,0\r\n0,0,240,0,0\r\n0,0,120,0,0\r\n")));

    auto w = std::make_unique<frmMain>();
    w->EndProgramOnClose = false;
    w->ProgramFolder = program.path();
    w->CommandLineArgs = QStringList{path};
    ASSERT_TRUE(w->Form_Load());
    ASSERT_EQ(gModelIndex, 5);
    EXPECT_EQ(w->SetupFileName, path);
    QStringList lines;
    for (const QString& l : link.Source().Lines()) lines << l.trimmed().toLower();
    const int mode = lines.indexOf(QStringLiteral("source:mode dc"));
    ASSERT_GE(mode, 0) << lines.join(QStringLiteral(" | ")).toStdString();
    EXPECT_GT(lines.indexOf(QStringLiteral("volt:dc 28.0"), mode), mode);
    EXPECT_GT(lines.indexOf(QStringLiteral("curr:prot:del 2.50"), mode), mode);
    EXPECT_EQ(lines.count(QStringLiteral("source:mode dc")), 1);   // applied once
    w->close();
    ResetInterfaceObjects();
    Clock::SetSpeed(1);
}
