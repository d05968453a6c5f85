#include "transients/frmTrans.h"

#include "sourcelog.h"
#include "transfixture.h"

#include "common/qtprinters.h"
#include "common/windowcheck.h"
#include "fakesource/fakelink.h"
#include "link/transports.h"
#include "platform/clock.h"
#include "platform/grid.h"
#include "platform/msgbox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class TransWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        SetTransientSourceLimits();
        gSeries = "KQ";
        gOutputOn = 1;
        Clock::SetSpeed(20);
        SetMsgBoxResponder([](const MsgBoxRequest&) { return MsgBoxAnswer{}; });
    }
    void TearDown() override
    {
        SetMsgBoxResponder({});
        ResetInterfaceObjects();
        Clock::SetSpeed(1);
    }
    FakeLink link;
};

TEST_F(TransWindow, WindowCheck)
{
    for (int mode : {ModeAc, ModeDc}) {
        gOutputMode = mode;
        frmTrans w;
        EXPECT_WINDOW_OK(&w) << mode;
        SaveWindowImage(&w, QStringLiteral("/tmp/frmTrans_%1.png").arg(mode));
    }
}

// Closing during a run: the stop, the run's closing commands and end of run, then the window goes; Start
// stays disabled until the run has ended.
TEST_F(TransWindow, CloseDuringARun)
{
    ASSERT_TRUE(link.UseLan());
    auto* w = new frmTrans;
    QPointer<frmTrans> guard(w);
    w->grdRegs->setText(1, ColType, "V Step");
    w->RowEventType()[1] = EvVoltStep;
    w->grdRegs->setText(1, ColDuration, "60");
    w->grdRegs->setText(1, ColVoltage, "100");
    w->optMode[0]->setChecked(true);
    link.Source().ClearLog();
    bool startHeldBack = false;
    QTimer::singleShot(400, w, [&] {
        w->cmdStop_Click();
        startHeldBack = !w->cmdStart->isEnabled() && w->Running();
        w->close();
    });
    w->cmdStart->click();
    QElapsedTimer t;
    t.start();
    while (!guard.isNull() && t.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(startHeldBack);
    EXPECT_TRUE(guard.isNull());
    const QStringList c = SettledSourceCommands(link.Source());
    EXPECT_TRUE(c.contains(":init")) << c.join(" | ").toStdString();
    EXPECT_TRUE(c.contains("LIST:MODE EOT"));
    EXPECT_TRUE(c.contains("OUTP:TTLT:MODE FSTR"));
}

} // namespace
