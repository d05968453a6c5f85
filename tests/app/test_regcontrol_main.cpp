// The regenerative-control windows driving the main window's relay, current-limit and ALC controls, and
// the splash window during a start-up with an interface configured.
#include "panelrig.h"
#include "shellfixture.h"

#include "fakesource/fakelink.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "setup/frmRegControl.h"
#include "setup/frmSplash.h"
#include "setup/state.h"
#include "setup/windows.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

qsizetype IndexOf(const QStringList& lines, const QString& text)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].compare(text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

} // namespace

TEST(RegControlMain, DcRegenerateOnLeavesAlcOffAndCcBeforeTheStateGoesOn)
{
    PanelRig rig(InterfaceLan, 5);
    SetQuietly(rig.w->chkALC);
    gAlcState = AlcOn;
    SetQuietly(rig.w->optProt[1]);
    gCurrProt = 1;
    rig.Source().SetValue(QStringLiteral("outp"), QStringLiteral("0"));
    frmRegControl w(DCRegControlProfile());
    w.Form_Load();
    w.Form_Activate();
    rig.Clear();
    w.cmdRegenModeState_Click();
    const QStringList log = rig.Commands();
    const qsizetype alc = IndexOf(log, QStringLiteral("0 volt:alc off"));
    const qsizetype cv = IndexOf(log, QStringLiteral("0 curr:prot:stat on"));
    const qsizetype cc = IndexOf(log, QStringLiteral("0 curr:prot:stat off"));
    const qsizetype on = IndexOf(log, QStringLiteral("0 REG:STAT ON"));
    ASSERT_GE(alc, 0) << log.join(" | ").toStdString();
    EXPECT_LT(alc, cv);
    EXPECT_LT(cv, cc);
    EXPECT_LT(cc, on);
    EXPECT_FALSE(rig.w->chkALC->isChecked());
    EXPECT_TRUE(rig.w->optProt[0]->isChecked());
    EXPECT_TRUE(gRegenModeFlag);
    w.Form_QueryUnload();
}

TEST(RegControlMain, TheRelayFollowsOnlyAPlainAnswerAtLoad)
{
    PanelRig rig(InterfaceLan, 5);
    rig.Source().SetValue(QStringLiteral("outp"), QStringLiteral("0"));
    for (const char* reply : {"<none>", "1"}) {
        SCOPED_TRACE(reply);
        rig.Source().SetValue(QStringLiteral("OUTP:IMM:REPLY"), QString::fromLatin1(reply));
        rig.Clear();
        frmRegControl w(RegControlProfile());
        w.Form_Load();
        const bool closes = QLatin1String(reply) == QLatin1String("1");
        EXPECT_EQ(IndexOf(rig.Commands(), QStringLiteral("0 abort;:outp on")) >= 0, closes) << rig.Commands().join(" | ").toStdString();
        EXPECT_EQ(rig.w->optRelay[1]->isChecked(), closes);
        EXPECT_EQ(rig.Source().Value(QStringLiteral("outp")), QLatin1String(closes ? "1" : "0"));
        rig.Source().SetValue(QStringLiteral("OUTP:IMM:REPLY"), QString());
        w.reject();
    }
}

class SplashStartup : public ShellFixture {};

TEST_F(SplashStartup, ShowsWhileAConfiguredInterfaceIsReadAndIsGoneWhenTheWindowIsReady)
{
    Clock::SetSpeed(2);
    FakeProfile profile;
    profile.identity = QStringLiteral("KORVANTH,KQ45-3Ze,KZ1234,REV 4.40");
    FakeLink link(profile);
    PointStoreHere();
    RegisterSetupWindows();
    const quint16 port = link.Server().StartTcp();
    ASSERT_NE(port, 0);
    Store(QStringLiteral("Interface/Bus"), 4);
    Store(QStringLiteral("Interface/IPAdress"), QStringLiteral("127.0.0.1"));
    Store(QStringLiteral("Interface/SocketPort"), port);

    bool seen = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (frmSplash* s = Forms::frmSplashShown(); s && !s->isHidden()) seen = true;
    });
    probe.start(1);
    auto w = Window();
    ASSERT_TRUE(w->Form_Load());
    probe.stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(Forms::frmSplashShown(), nullptr);
    w.reset();
    ResetInterfaceObjects();
}

TEST_F(SplashStartup, NoSplashInSimulation)
{
    RegisterSetupWindows();
    bool seen = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { seen = seen || Forms::frmSplashShown(); });
    probe.start(1);
    auto w = Window();
    ASSERT_TRUE(w->Form_Load());
    probe.stop();
    EXPECT_FALSE(seen);
}
