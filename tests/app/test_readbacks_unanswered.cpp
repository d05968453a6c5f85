// The main window's read-backs ("Upload Settings", the lock, a Recall, a range change) on a source that answers
// nothing, and under another window's run: no control shows a state the source did not give (the relay, the
// protection, the ALC, the sense, the frequency stay as shown), and status-bar panel 1 names what was not
// read or why nothing was done.
#include "panelrig.h"

#include "core/globals.h"
#include "io/exchange.h"
#include "link/readbackhelpers.h"
#include "shell/runregistry.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "platform/events/windowlifetime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace readbacks_unanswered {

enum class By { Upload, Lock, Recall, Range };

// The operator's click on a control.
void ClickOn(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

// The panel shows a closed relay, current protection, ALC on and internal sense, as the source has them.
void HoldPanel(PanelRig& rig)
{
    gRangeLow = 150;
    gRangeHigh = 300;
    gNvmMaxRegister = 7;
    rig.w->ShowNvmRegister();
    rig.w->cmbNvm->setCurrentIndex(2);
    rig.Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("1"));
    gOutputOn = 1;
    gCurrProt = 1;
    gSenseExt = 0;
    gAlcState = AlcOn;
    gFreq = 400;
    gVoltRange = RangeLow;
    rig.w->mEventsEnabled = false;
    rig.w->ShowSettings();
    rig.w->mEventsEnabled = true;
    SetQuietly(rig.w->chkFront, false);
}

void ExpectPanelHeld(PanelRig& rig)
{
    EXPECT_TRUE(rig.w->optRelay[1]->isChecked());
    EXPECT_EQ(gOutputOn, 1);
    EXPECT_EQ(rig.w->StatusText(4), QStringLiteral("Output On"));
    // A read cut short keeps the overload mode the panel had and shows it not read (no button chosen).
    if (readback::SourceSettingsRead()) EXPECT_TRUE(rig.w->optProt[1]->isChecked());
    else EXPECT_FALSE(rig.w->optProt[0]->isChecked() || rig.w->optProt[1]->isChecked());
    EXPECT_EQ(gCurrProt, 1);
    EXPECT_EQ(gSenseExt, 0);
    EXPECT_EQ(gAlcState, AlcOn);
    EXPECT_TRUE(rig.w->chkALC->isChecked());
    EXPECT_EQ(gFreq, 400.0f);
}

void Act(PanelRig& rig, By by)
{
    switch (by) {
    case By::Upload: ClickOn(rig.w->RefreshScreen); break;
    case By::Lock: ClickOn(rig.w->chkFront); break;
    case By::Recall: ClickOn(rig.w->cmdRecall); break;
    case By::Range: {
        // Selected as a handler of the main window, as the operator's choice is.
        const WindowHandlerScope handler(rig.w.get());
        rig.w->optRange[1]->setChecked(true);
        break;
    }
    }
    ASSERT_TRUE(WaitUntil([] { return !ExchangeInUse() && StepEndActionsWaiting() == 0; }, 20000));
}

class ReadBacksUnanswered : public ::testing::Test {
protected:
    void SetUp() override { ClearMsgBoxLog(); }
    void TearDown() override
    {
        SetMsgBoxResponder(nullptr);
        Clock::SetSpeed(1);
    }
};

} // namespace readbacks_unanswered

namespace rbu = readbacks_unanswered;
using readbacks_unanswered::ReadBacksUnanswered;

TEST_F(ReadBacksUnanswered, OnASilentSourceNoControlChangesAndWhatWasNotReadIsNamed)
{
    for (const rbu::By by : {rbu::By::Upload, rbu::By::Lock, rbu::By::Recall, rbu::By::Range}) {
        SCOPED_TRACE(int(by));
        PanelRig rig;
        rig.w->show();
        rbu::HoldPanel(rig);
        FakeFaults silent;
        silent.silent = true;
        rig.Source().SetFaults(silent);
        Clock::SetSpeed(40);   // the lost queries' time-outs
        rig.Clear();
        rbu::Act(rig, by);
        rbu::ExpectPanelHeld(rig);
        // Nothing that would move the relay went out on the read-backs' account.
        for (const QString& c : rig.Commands()) EXPECT_FALSE(c.contains(QLatin1String("outp"), Qt::CaseInsensitive)) << c.toStdString();
        const QString said = rig.w->StatusText(1);
        // What was not read ("Not taken: no reply to ...", "... the rest was not read."), or why the read-back
        // was not done.
        EXPECT_TRUE(said.startsWith(QLatin1String("Not taken: ")) || said.startsWith(QLatin1String("Not done")) ||
                    said.contains(QLatin1String("not read")))
            << said.toStdString();
    }
}

TEST_F(ReadBacksUnanswered, UnderAnotherWindowsRunNothingIsWrittenNoControlChangesAndTheRunIsNamed)
{
    QWidget runWindow;
    runWindow.setWindowTitle(QStringLiteral("Output Sequencer"));
    bool running = false;
    const RunRegistration registration{&runWindow, RunKind::Run, [&running] { return running; }, [] {}};
    for (const rbu::By by : {rbu::By::Upload, rbu::By::Lock, rbu::By::Recall, rbu::By::Range}) {
        SCOPED_TRACE(int(by));
        PanelRig rig;
        rig.w->show();
        rbu::HoldPanel(rig);
        rig.Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("0"));   // a read-back would show it open
        running = true;
        rig.Clear();
        rbu::Act(rig, by);
        running = false;
        rig.link.WaitForWritten();
        EXPECT_EQ(rig.Log(), QStringList());
        rbu::ExpectPanelHeld(rig);
        EXPECT_EQ(gVoltRange, RangeLow);
        EXPECT_FALSE(rig.w->chkFront->isChecked());
        EXPECT_TRUE(rig.w->StatusText(1).contains(QLatin1String("Output Sequencer"))) << rig.w->StatusText(1).toStdString();
    }
}
