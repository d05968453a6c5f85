#include "calrig.h"
#include "when.h"

#include "calibration/calocis_logic.h"
#include "calibration/frmOcis.h"
#include "common/privatefolders.h"
#include "common/testutil.h"
#include "common/windowqueue.h"
#include "common/windowcheck.h"
#include "io/lostlink.h"
#include "platform/events/clock.h"

#include <QDir>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <functional>
#include <memory>

namespace {

const QString kOcisUnlock = QStringLiteral("CAL:PASS \"5174\"");
const QString kAcZeroSetup = QStringLiteral("SOURCE:MODE AC;VOLT:RANG 150.0;:VOLT 0;:FREQ 60;:OUTP 1");
const QString kDcFullSetup = QStringLiteral("SOURCE:MODE DC;VOLT:RANG 200.0;:VOLT:DC 160;:OUTP 1;:VOLT:ALC ON");

class OcisTest : public CalRig {
protected:
    // An old-syntax source (or multi-unit system) with 150 and 300 V ranges.
    void Old(int units, int phaseMode = PhaseThree, bool split = false)
    {
        UseGpib(units, phaseMode, split);
        gFirmwareRevNum = 3.1f;
        gVacLowMax = 150;
        gVacHighMax = 300;
    }
    frmOcis* Load()
    {
        w = std::make_unique<frmOcis>();
        w->Form_Load();
        return w.get();
    }
    void Choose(int range, int param, int phase = 0)
    {
        w->optRange[size_t(range)]->setChecked(true);
        w->optParam[size_t(param)]->setChecked(true);
        w->optPhs[size_t(phase)]->setChecked(true);
    }
    // Presses Calibrate; once the step waits for Done, runs `during` and presses Done.
    void Step(const std::function<void()>& during = {})
    {
        When(w.get(), [this] { return w->WaitingForDone(); }, [this, during] {
            if (during) during();
            w->cmdDone_Click();
        });
        w->cmdCal_Click();
    }
    std::unique_ptr<frmOcis> w;
};

TEST_F(OcisTest, AnOffsetStepUnlocksFirstAdjustsAndCommits)
{
    Old(1);
    Load();
    Choose(0, 0, 1);
    QStringList stepLines;
    bool adjusting = false;
    Step([&] {
        stepLines = Lines();
        adjusting = w->Adjusting;
        ClearLogs();
        w->hscAdjust->setValue(5);
        w->hscAdjust->triggerAction(QAbstractSlider::SliderPageStepSub);
    });
    EXPECT_EQ(stepLines, QStringList({kOcisUnlock, "INST:COUP NONE;NSEL 2", "outp?", kAcZeroSetup, "*OPC?",
                                      "CAL:VOLT:AC:LRAN:ZERO?"}));
    EXPECT_TRUE(adjusting);
    EXPECT_EQ(Lines(), QStringList({"CAL:VOLT:AC:LRAN:ZERO 5", "CAL:VOLT:AC:LRAN:ZERO -5", "CAL:SAVE"}));
    EXPECT_EQ(w->txtAdjust->text(), QStringLiteral("-5"));
    EXPECT_EQ(link.Source().PhaseValue(QStringLiteral("CAL:VOLT:AC:LRAN:ZERO"), 2), QStringLiteral("-5"));
    EXPECT_EQ(w->StatusText(), QLatin1String(kOcisReady));
    EXPECT_FALSE(w->Adjusting);
    EXPECT_TRUE(w->cmdCal->isEnabled());
    EXPECT_TRUE(w->cmdOk->isEnabled());
    EXPECT_TRUE(w->cmdDone->isHidden());
}

// Calibrate, an adjustment and Done clicked as the operator clicks them (through the window system's
// queue): the step's wait for Done takes the adjustment and Done at once, and the step commits.
TEST_F(OcisTest, AnAdjustmentAndDoneClickedWhileTheStepWaitsAreTakenAtOnce)
{
    Old(1);
    Load();
    Choose(0, 0, 1);
    w->show();
    bool clicked = false;
    When(w.get(), [this] { return w->WaitingForDone() && w->hscAdjust->isEnabled(); }, [&] {
        ClearLogs();
        // The slider's groove right of its handle: one page up.
        const QRect groove = w->hscAdjust->rect();
        WindowQueue::Click(w->hscAdjust, QPoint(groove.right() - 2, groove.center().y()));
        WindowQueue::Click(w->cmdDone);
        clicked = true;
    });
    WindowQueue::Click(w->cmdCal);
    ASSERT_TRUE(ServeEventsUntil([&] { return clicked && Lines().contains(QStringLiteral("CAL:SAVE")); }, 15000))
        << Lines().join(" | ").toStdString();
    const QStringList lines = Lines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.front().startsWith(QLatin1String("CAL:VOLT:AC:LRAN:ZERO "))) << lines.join(" | ").toStdString();
    EXPECT_EQ(lines.back(), QStringLiteral("CAL:SAVE"));
    EXPECT_TRUE(w->cmdDone->isHidden());
}

TEST_F(OcisTest, AFullScaleStepUnlocksAfterTheAlcSetUpAndTakesTypedReadings)
{
    Old(1, PhaseSingle);
    Load();
    Choose(0, 4);
    QStringList stepLines;
    QString shown;
    bool scrollEnabled = true;
    qint64 start = Clock::NowMs(), unlockAt = 0;
    Step([&] {
        for (const FakeLogEntry& e : link.Source().Log())
            if (e.text().startsWith(kOcisUnlock)) unlockAt = e.timeMs;
        stepLines = Lines();
        shown = w->txtAdjust->text();
        scrollEnabled = w->hscAdjust->isEnabled();
        ClearLogs();
        w->txtAdjust->setText(QStringLiteral("160"));
        w->txtAdjust_Enter();
    });
    EXPECT_EQ(stepLines, QStringList({"INST:COUP NONE;NSEL 1", "outp?", kDcFullSetup, "*OPC?", kOcisUnlock,
                                      "CAL:VOLT:DC:LRAN?"}));
    EXPECT_GE(unlockAt - start, 5000);   // the ALC settles first
    EXPECT_EQ(shown, QStringLiteral("159.5"));
    EXPECT_FALSE(scrollEnabled);
    EXPECT_EQ(Lines(), QStringList({kOcisUnlock, "CAL:VOLT:DC:LRAN 160.0", "CAL:SAVE"}));
    EXPECT_EQ(link.Source().PhaseValue(QStringLiteral("CAL:VOLT:DC:LRAN"), 1), QStringLiteral("160.0"));

    // After Done the entry sends nothing.
    ClearLogs();
    w->txtAdjust->setText(QStringLiteral("161"));
    w->txtAdjust_Enter();
    EXPECT_TRUE(Lines().isEmpty());
}

TEST_F(OcisTest, TheRelayIsOpenedAroundTheSetUpOnlyWhenItWasClosed)
{
    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed);
        Old(1, PhaseSingle);
        link.Source().SetValue(QStringLiteral("outp"), closed ? QStringLiteral("1") : QStringLiteral("0"));
        Load();
        Choose(0, 0);
        Step();
        const QStringList lines = Lines();
        const qsizetype setup = lines.indexOf(kAcZeroSetup);
        ASSERT_GE(setup, 1);
        EXPECT_EQ(lines.contains(QStringLiteral("OUTP OFF")), closed);
        EXPECT_EQ(lines.contains(QStringLiteral("OUTP ON")), closed);
        if (closed) {
            EXPECT_EQ(lines[setup - 1], QStringLiteral("OUTP OFF"));
            EXPECT_EQ(lines[setup + 2], QStringLiteral("OUTP ON"));   // after the settle poll
        }
        w.reset();
    }
}

TEST_F(OcisTest, TheSettleWaitPollsOnceASecondForAtMostTenSeconds)
{
    Old(1, PhaseSingle);
    link.Source().SetValue(QStringLiteral("opcBusy"), QStringLiteral("3"));
    Load();
    Choose(0, 0);
    Step();
    EXPECT_EQ(Lines().count(QStringLiteral("*OPC?")), 4);
    ClearLogs();
    link.Source().SetValue(QStringLiteral("opcBusy"), QStringLiteral("100"));
    const qint64 start = Clock::NowMs();
    Step();
    EXPECT_EQ(Lines().count(QStringLiteral("*OPC?")), kOcisSettlePolls);
    EXPECT_GE(Clock::NowMs() - start, 10000);
    EXPECT_TRUE(Lines().contains(QStringLiteral("CAL:VOLT:AC:LRAN:ZERO?")));   // read all the same
}

TEST_F(OcisTest, TypedEntriesAreLimitedAndSent)
{
    Old(1, PhaseSingle);
    Load();
    Choose(0, 0);
    struct Shown { QString box; int scroll; };
    std::vector<Shown> shown;
    Step([&] {
        ClearLogs();
        for (const char* typed : {"200", "-500"}) {
            w->txtAdjust->setText(QLatin1String(typed));
            w->txtAdjust_Enter();
            shown.push_back({w->txtAdjust->text(), w->hscAdjust->value()});
        }
    });
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].box, QStringLiteral("128"));
    EXPECT_EQ(shown[0].scroll, 128);
    EXPECT_EQ(shown[1].box, QStringLiteral("-127"));
    EXPECT_EQ(shown[1].scroll, -127);
    EXPECT_EQ(Lines(), QStringList({"CAL:VOLT:AC:LRAN:ZERO 128", "CAL:VOLT:AC:LRAN:ZERO -127", "CAL:SAVE"}));

    // Engage: degrees, limited to 360, the scroll bar in tenths.
    w->chkSyncPhase->setChecked(true);
    EXPECT_EQ(w->hscAdjust->minimum(), -3600);
    EXPECT_EQ(w->lblMax->text(), QStringLiteral("360.0"));
    EXPECT_FALSE(w->fraRange->isEnabled());
    EXPECT_FALSE(w->fraParameter->isEnabled());
    EXPECT_TRUE(w->txtSyncVolt->isEnabled());
    ClearLogs();
    QStringList stepLines;
    Step([&] {
        stepLines = Lines();
        ClearLogs();
        w->txtAdjust->setText(QStringLiteral("500"));
        w->txtAdjust_Enter();
    });
    EXPECT_TRUE(stepLines.contains(QStringLiteral("SOURCE:MODE AC;VOLT:RANG 150.0;:VOLT 120.00;:FREQ 50.00;:OUTP 1")));
    EXPECT_TRUE(stepLines.contains(QStringLiteral("CAL:PHASE?")));
    EXPECT_EQ(w->hscAdjust->value(), 3600);
    EXPECT_EQ(w->txtAdjust->text(), QStringLiteral("360.0"));
    EXPECT_EQ(Lines(), QStringList({"CAL:PHASE 360.0", "CAL:SAVE"}));
    w->chkSyncPhase->setChecked(false);
    EXPECT_EQ(w->hscAdjust->maximum(), 128);
    EXPECT_EQ(w->lblMin->text(), QStringLiteral("-127"));
    EXPECT_TRUE(w->fraRange->isEnabled());
}

TEST_F(OcisTest, ReadBacksOutOfRangeStartAtZeroAndAFailedReadArmsNothing)
{
    Old(1, PhaseSingle);
    link.Source().SetPhaseValue(QStringLiteral("CAL:VOLT:AC:LRAN:ZERO"), QStringLiteral("200"));
    link.Source().SetPhaseValue(QStringLiteral("cal:phase"), QStringLiteral("2.6"));
    Load();
    Choose(0, 0);
    int value = -1;
    Step([&] { value = w->hscAdjust->value(); });
    EXPECT_EQ(value, 0);

    w->chkSyncPhase->setChecked(true);
    QString box;
    Step([&] {
        value = w->hscAdjust->value();
        box = w->txtAdjust->text();
    });
    EXPECT_EQ(value, 30);
    EXPECT_EQ(box, QStringLiteral("3.0"));
    w->chkSyncPhase->setChecked(false);

    // An empty read-back: said so, and the scroll bar sends nothing.
    link.Source().Register(QStringLiteral("CAL:VOLT:AC:LRAN:ZERO?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(QString());
    });
    ClearLogs();
    QString status;
    bool adjusting = true;
    Step([&] {
        status = w->StatusText();
        adjusting = w->Adjusting;
        ClearLogs();
        w->hscAdjust->setValue(7);
    });
    EXPECT_EQ(status, QLatin1String(kOcisReadFailed));
    EXPECT_FALSE(adjusting);
    EXPECT_EQ(Lines(), QStringList({"CAL:SAVE"}));
}

TEST_F(OcisTest, MultiUnitStepsTalkToThePhaseUnitAndCommitToTheFirst)
{
    Old(3);
    Load();
    Choose(1, 2, 2);
    Step([&] { w->hscAdjust->setValue(9); });
    EXPECT_EQ(Lines(0), QStringList({"outp?", "CAL:SAVE"}));
    // The 400 Hz set-up holds "ALC": the unlock follows it.
    EXPECT_EQ(Lines(2), QStringList({"SOURCE:MODE AC;VOLT:RANG 300.0;:VOLT:ALC OFF;:VOLT 240;:FREQ 400;:OUTP 1",
                                     "*OPC?", kOcisUnlock, "CAL:VOLT:AC:HRAN:HFR?", "CAL:VOLT:AC:HRAN:HFR 9"}));
    EXPECT_TRUE(Lines(1).isEmpty());
    EXPECT_EQ(w->unitOffset, 2);
}

TEST_F(OcisTest, UnloadingResetsEveryUnitAndShowsTheErrors)
{
    struct Case { int units; bool split; QList<int> reset; };
    const Case cases[] = {{1, false, {0}}, {3, false, {0, 1, 2}}, {3, true, {0, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.units << " " << c.split);
        extra.clear();
        Old(c.units, PhaseThree, c.split);
        Load();
        FakeFaults f;
        f.errorAfter = QStringLiteral("*RST");
        f.errorCode = -300;
        f.errorText = QStringLiteral("Device-specific error");
        link.Source().SetFaults(f);
        ClearMsgBoxLog();
        gDialogResult = 0;
        const qint64 start = Clock::NowMs();
        w->cmdOK_Click();
        EXPECT_GE(Clock::NowMs() - start, 3000);
        for (int u = 0; u < c.units; ++u)
            EXPECT_EQ(Lines(u), c.reset.contains(u) ? QStringList({"*RST"}) : QStringList()) << u;
        EXPECT_EQ(gDialogResult, 1);
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_TRUE(MsgBoxLog()[0].prompt.contains(QStringLiteral("Device-specific error")));
        // Unloading once: the title bar afterwards sends nothing more.
        ClearLogs();
        w->reject();
        EXPECT_TRUE(Lines(0).isEmpty());
        w.reset();
    }
}

TEST_F(OcisTest, ClosingByTheTitleBarDuringAStepResetsWithoutCommitting)
{
    Old(1, PhaseSingle);
    Load();
    Choose(0, 0);
    When(w.get(), [this] { return w->WaitingForDone(); }, [this] {
        ClearLogs();
        w->reject();
    });
    w->cmdCal_Click();
    EXPECT_EQ(Lines(), QStringList({"*RST"}));
    EXPECT_FALSE(w->StepRunning());
    EXPECT_EQ(w->result(), int(QDialog::Rejected));
}

TEST_F(OcisTest, ErrorsOfTheSetUpAreShownAndNothingIsRead)
{
    Old(1, PhaseSingle);
    FakeFaults f;
    f.errorAfter = QStringLiteral("SOURCE:MODE");
    link.Source().SetFaults(f);
    Load();
    Choose(0, 0);
    ClearMsgBoxLog();
    bool adjusting = true;
    Step([&] { adjusting = w->Adjusting; });
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.contains(QStringLiteral("Data out of range")));
    EXPECT_FALSE(adjusting);
    EXPECT_FALSE(Lines().contains(QStringLiteral("CAL:VOLT:AC:LRAN:ZERO?")));
    EXPECT_EQ(Lines().last(), QStringLiteral("CAL:SAVE"));   // Done still commits
}

// A step that loses its source ends at once, said in one box and the status, which name the way back.
// Shown modal (as its menu item shows it), the window keeps the main menu out of reach: the way back closes
// it first; the long status still shows whole.
TEST_F(OcisTest, ALostSourceNamesTheWayBackPastTheModalWindow)
{
    Old(1, PhaseSingle);
    const QString lost = QStringLiteral("Source lost: no reply from the source to \"CAL:VOLT:AC:LRAN:ZERO?\". ");
    for (const bool modal : {false, true}) {
        SCOPED_TRACE(modal ? "modal" : "modeless");
        Load();
        w->setModal(modal);
        Choose(0, 0);
        FakeFaults f;
        f.silentAt = QStringLiteral("CAL:VOLT:AC:LRAN:ZERO?");
        link.Source().SetFaults(f);
        ClearMsgBoxLog();
        w->cmdCal_Click();
        const QString expected = lost + QLatin1String(modal ? kWayBackFromModalText : kWayBackText);
        EXPECT_EQ(w->StatusText(), expected);
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_EQ(MsgBoxLog()[0].prompt, expected);
        EXPECT_FALSE(w->StepRunning());
        EXPECT_TRUE(w->cmdCal->isEnabled());
        w->show();
        EXPECT_WINDOW_OK(w.get());
        if (modal) SaveWindowImage(w.get(), QDir(RenderingFolder()).filePath(QStringLiteral("frmOcis_lost_modal.png")));
        w->hide();
        link.Source().SetFaults({});
        w.reset();
    }
}

TEST_F(OcisTest, SimulationSendsNothing)
{
    gPhaseMode = PhaseSingle;
    gVacLowMax = 150;
    gVacHighMax = 300;
    Load();
    Choose(0, 4);
    w->txtAdjust->setText(QStringLiteral("160"));
    Step([&] { w->txtAdjust_Enter(); });
    w->cmdOK_Click();
    EXPECT_TRUE(link.Source().Lines().isEmpty());
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

TEST_F(OcisTest, CaptionsAndWindowCheck)
{
    Old(1, PhaseThree, true);
    gVacLowMax = 135;
    gVacHighMax = 270;
    Load();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Output Calibration"));
    EXPECT_EQ(w->optRange[0]->text(), QStringLiteral("135 V"));
    EXPECT_EQ(w->optRange[1]->text(), QStringLiteral("270 V"));
    EXPECT_EQ(w->optParam[2]->text(), QStringLiteral("AC: Full Scale, 400 Hz"));
    EXPECT_FALSE(w->optParam[1]->isEnabled());
    EXPECT_TRUE(w->fraPhase->isEnabled());
    EXPECT_FALSE(w->optPhs[1]->isEnabled());
    EXPECT_FALSE(w->fraSyncPhase->isHidden());
    EXPECT_TRUE(w->cmdDone->isHidden());
    EXPECT_EQ(w->StatusText(), QLatin1String(kOcisReady));
    EXPECT_WINDOW_OK(w.get());
    SaveWindowImage(w.get(), QDir(RenderingFolder()).filePath(QStringLiteral("frmOcis.png")));
    w->optParam[3]->setChecked(true);
    EXPECT_EQ(w->optRange[0]->text(), QStringLiteral("200"));
    EXPECT_EQ(w->optRange[1]->text(), QStringLiteral("400"));
    w->optParam[2]->setChecked(true);
    EXPECT_EQ(w->optRange[0]->text(), QStringLiteral("150"));
    w->chkSyncPhase->setChecked(true);
    EXPECT_WINDOW_OK(w.get());
    w.reset();
    gPhaseMode = PhaseSingle;
    Load();
    EXPECT_FALSE(w->fraPhase->isEnabled());
}

} // namespace
