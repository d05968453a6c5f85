/*
 * Drives the frmMcuqs calibration window through its click handlers and checks two sides of it:
 * the command lines a simulated power source received, and the labels, buttons and globals the
 * window left behind. A typical test connects the source, sets globals such as gOutputMode, loads
 * the window, sets a calibration point, clears the logs and then presses Calibrate, Abort or OK.
 * That order matters, because the window takes its starting state from the globals at load, and
 * clearing the logs keeps the set-up traffic out of the lines compared later. Calibrate blocks
 * until its wait ends, so anything that has to happen during the wait is armed beforehand with
 * When.
 */
#include "calrig.h"
#include "when.h"

#include "calibration/calmeas_logic.h"
#include "calibration/frmMcuqs.h"
#include "calibration/windows.h"
#include "common/privatefolders.h"
#include "common/timescale.h"
#include "common/windowcheck.h"
#include "shell/forms.h"
#include "platform/events/clock.h"

#include <QDir>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <clocale>
#include <memory>

namespace {

// The inner quotes are part of the command as the source receives it.
const QString kMcuqsUnlock = QStringLiteral("cal:pass \"5174\"");
// Both set-ups switch the output off before they touch mode, range and voltage, and switch it on
// again as the last step. The tests compare the whole string, so a change of order within it fails
// them.
const QString kDcCurrSetup = QStringLiteral("outp 0;:source:mode dc;:volt:rang min;:volt:dc 135.0;:outp 1");
const QString kAcVoltSetup = QStringLiteral("outp 0;:source:mode ac;:volt:rang max;:volt 240.0;:freq 60;:outp 1");

class McuqsTest : public CalRig {
protected:
    // Calls Form_Load directly, without showing the window. The fixture keeps ownership, so the
    // returned pointer is good only until w is reset or Load runs again.
    frmMcuqs* Load()
    {
        w = std::make_unique<frmMcuqs>();
        w->Form_Load();
        return w.get();
    }
    // Old command syntax (firmware below 4.0).
    void OldSyntax() { gFirmwareRevNum = 3.1f; }
    // Selects a point and presses Set Output.
    void SetOutput(int mode, int param, int phase = 0)
    {
        // Mode goes first because a change to AC can move the parameter selection from an offset
        // to a full scale. Mode 0 is AC and 1 is DC; parameters 0 and 2 are the voltage and
        // current full scales, 1 and 3 the offsets. Phases count from 0.
        w->optMode[size_t(mode)]->setChecked(true);
        w->optParam[size_t(param)]->setChecked(true);
        w->optPhs[size_t(phase)]->setChecked(true);
        w->cmdCal_Click();
    }
    int Count(const QStringList& lines, const QString& line) { return int(lines.count(line)); }
    std::unique_ptr<frmMcuqs> w;
};

TEST_F(McuqsTest, SetOutputReadsTemperatureSelectsPhaseSetsUpUnlocksAndReadsTheCoefficient)
{
    UseGpib(1, PhaseThree);
    gOutputMode = ModeDc;
    Load();
    SetOutput(1, 2, 2);
    // Phase index 2 goes out as "nsel 3", since the source counts its phases from 1. The
    // temperature is read first because it decides between the "amb" and "temp" word in the last
    // query.
    EXPECT_EQ(Lines(), QStringList({"syst:temp?", "inst:coup none;nsel 3", kDcCurrSetup, kMcuqsUnlock, "cal:meas:curr:amb:dc?"}));
    EXPECT_EQ(w->lblHSTemp->text(), QStringLiteral("25.80"));
    EXPECT_TRUE(w->optTemp[0]->isChecked());
    EXPECT_EQ(w->lblCoef->text(), QStringLiteral("28000.0"));
    // This is the temperature that belongs to the stored coefficient, not the 25.80 just measured
    // inside the source.
    EXPECT_EQ(w->lblTemp->text(), QStringLiteral("25.0"));
    EXPECT_EQ(w->txtCur->text(), QStringLiteral("56.25"));
    EXPECT_TRUE(w->txtCur->isEnabled());
    EXPECT_FALSE(w->txtVolt->isEnabled());
    EXPECT_TRUE(w->txtVolt->text().isEmpty());
    EXPECT_EQ(w->StatusText(),
              QStringLiteral("Apply 2.4 Ohm (KQ-45, KQ-15) or 3.5 Ohm (KQ-30) load. Enter DC current reading"));
    EXPECT_EQ(w->calPoint, 6);
    // Kept without the question mark because Calibrate appends the reading to it, giving for
    // example "cal:meas:curr:amb:dc 56.25".
    EXPECT_EQ(w->calCommand, QStringLiteral("cal:meas:curr:amb:dc"));
    EXPECT_EQ(gOutputOn, 1);
    EXPECT_EQ(w->lblOutput->text(), QStringLiteral("Output ON"));
    // While a point is set, Set Output and OK are locked and Calibrate and Abort take their place,
    // so the user has to finish or abort the point first.
    EXPECT_FALSE(w->cmdCal->isEnabled());
    EXPECT_FALSE(w->cmdOk->isEnabled());
    // isHidden() reports the control's own flag. isVisible() would be false here whatever the
    // window did, because the window itself is never shown.
    EXPECT_FALSE(w->cmdDone->isHidden());
    EXPECT_TRUE(w->cmdDone->isEnabled());
    EXPECT_FALSE(w->cmdAbort->isHidden());
    EXPECT_TRUE(link.Source().ErrorQueue().isEmpty());
}

TEST_F(McuqsTest, CalibrateSendsTheReadingPollsUntilDoneAndShowsTheNewCoefficient)
{
    struct Case { bool oldSyntax; const char* poll; const char* query; };
    // The two syntaxes differ in how completion is polled and in the "*wai" that the old one adds
    // to the coefficient query.
    const Case cases[] = {
        {false, "*opc?", "cal:meas:curr:amb:dc?"},
        {true, "stat:oper:even?", "cal:meas:curr:amb:dc?;*wai"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.poll);
        extra.clear();
        UseGpib(1, PhaseSingle);
        if (c.oldSyntax) OldSyntax();
        gOutputMode = ModeDc;
        // Planted so that the old-syntax poll would see a finished calibration at once if the
        // window did not first read, and thereby clear, the event register.
        link.Source().SetValue(QStringLiteral("operEvent"), QStringLiteral("1"));   // an old completion
        Load();
        SetOutput(1, 2);
        // Set only after the point is set up, so that the first coefficient read still gives the
        // stored value and the new one can be told apart from it.
        link.Source().SetValue(QStringLiteral("calMeasMs"), QStringLiteral("2200"));
        link.Source().SetValue(QStringLiteral("calMeasResult"), QStringLiteral("1.02"));
        ClearLogs();
        const qint64 start = Clock::NowMs();
        w->cmdDone_Click();
        const QStringList lines = Lines();
        // Guards the indexing below: one event read, one calibration command, at least two polls
        // and one query make five lines.
        ASSERT_GE(lines.size(), 5);
        EXPECT_EQ(lines[0], QStringLiteral("stat:oper:even?"));
        EXPECT_EQ(lines[1], QStringLiteral("cal:meas:curr:amb:dc 56.25"));
        // Three lines are not polls: the event read, the calibration command and the closing
        // coefficient query. Six lines in total would therefore mean three polls.
        const int polls = int(lines.size()) - 3;
        EXPECT_GE(polls, 3);
        for (int i = 2; i < 2 + polls; ++i) EXPECT_EQ(lines[i], QLatin1String(c.poll));
        EXPECT_EQ(lines.last(), QLatin1String(c.query));
        // Shows that the planted completion was not taken for the new one: the window stayed in
        // its wait for the full 2200 ms of the simulated calibration.
        EXPECT_GE(Clock::NowMs() - start, 2200);
        // The reply 1.02 is shown with one decimal, hence 1.0.
        EXPECT_EQ(w->lblCoef->text(), QStringLiteral("1.0"));
        // The temperature has moved from the stored 25.0 to the source's present 25.8, as the
        // coefficient was just renewed.
        EXPECT_EQ(w->lblTemp->text(), QStringLiteral("25.8"));
        EXPECT_EQ(w->StatusText(), QLatin1String(kMeasCalReady));
        EXPECT_TRUE(w->cmdCal->isEnabled());
        EXPECT_TRUE(w->cmdOk->isEnabled());
        EXPECT_TRUE(w->cmdDone->isHidden());
        EXPECT_TRUE(w->cmdAbort->isHidden());
        EXPECT_EQ(gOutputOn, 1);   // the output stays as the set-up left it
        // The window goes before the next pass sets up the connection again.
        w.reset();
    }
}

TEST_F(McuqsTest, TheWaitTellsWhatItWaitsFor)
{
    UseGpib(1, PhaseSingle);
    Load();
    SetOutput(0, 0);
    link.Source().SetValue(QStringLiteral("calMeasMs"), QStringLiteral("1500"));
    QString during;
    // Armed before the click because cmdDone_Click returns only when the wait is over, and by then
    // the status text has been replaced.
    When(w.get(), [this] { return w->Waiting(); }, [this, &during] { during = w->StatusText(); });
    w->txtVolt->setText(QStringLiteral("240.004"));
    ClearLogs();
    w->cmdDone_Click();
    EXPECT_EQ(during, QStringLiteral("AC voltage meas cal takes 2.5 mins, please wait..."));
    EXPECT_EQ(Lines().value(1), QStringLiteral("cal:meas:volt:amb:ac 240.0"));
}

TEST_F(McuqsTest, ReadingsGoOutWithAPointInAGermanLocale)
{
    // Both the C locale and Qt's default are switched, so a comma would show up whichever of the
    // two a conversion relied on. The assertion comes before QLocale is changed, so a machine
    // without the locale leaves Qt's default untouched.
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) << "de_DE.UTF-8 is not installed";
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    UseGpib(1, PhaseSingle);
    gOutputMode = ModeDc;
    Load();
    SetOutput(1, 2);
    EXPECT_EQ(w->txtCur->text(), QStringLiteral("56,25"));
    // Read with a decimal comma as 56.256, then rounded to the two decimals used for current:
    // 56.26 on the wire, with a point.
    w->txtCur->setText(QStringLiteral("56,256"));
    link.Source().SetValue(QStringLiteral("calMeasResult"), QStringLiteral("1234"));
    ClearLogs();
    w->cmdDone_Click();
    EXPECT_EQ(Lines().value(1), QStringLiteral("cal:meas:curr:amb:dc 56.26"));
    // The display follows the locale with a decimal comma but puts no group separator in the
    // thousands.
    EXPECT_EQ(w->lblCoef->text(), QStringLiteral("1234,0"));
    // Both settings hold for the whole process and would leak into later tests. The checks above
    // are EXPECTs, which do not leave the test, so a failed one still gets here.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

TEST_F(McuqsTest, AReadingThatIsNoNumberIsRefusedAndNothingIsSent)
{
    UseGpib(1, PhaseSingle);
    Load();
    SetOutput(0, 0);
    // "240 V" starts with a valid number but is refused as a whole; the trailing text is not
    // dropped.
    for (const char* typed : {"", "abc", "240 V"}) {
        SCOPED_TRACE(typed);
        ClearLogs();
        // The counter keeps running over the passes, so each pass compares against its own
        // starting value.
        const int beeps = w->BeepCount;
        w->txtVolt->setText(QLatin1String(typed));
        w->cmdDone_Click();
        EXPECT_TRUE(Lines().isEmpty());
        EXPECT_EQ(w->BeepCount, beeps + 1);
        EXPECT_EQ(w->StatusText(), QLatin1String(kMeasCalNotANumber));
        EXPECT_TRUE(w->cmdDone->isEnabled());   // the point stays set: type again
        EXPECT_FALSE(w->cmdCal->isEnabled());
    }
}

TEST_F(McuqsTest, AnAcknowledgementThatNeverComesEndsAfterTenMinutes)
{
    UseGpib(1, PhaseSingle);
    Load();
    SetOutput(0, 0);
    // An hour, far past the ten-minute limit, so the wait can end only by its timeout.
    link.Source().SetValue(QStringLiteral("calMeasMs"), QStringLiteral("3600000"));
    // Speeds up the clock so that the ten minutes do not have to be sat through.
    Clock::SetSpeed(1000);
    ClearLogs();
    const qint64 start = Clock::NowMs();
    w->cmdDone_Click();
    const qint64 waited = Clock::NowMs() - start;
    // 600000 ms is ten minutes on the window's clock.
    EXPECT_GE(waited, 600000);
    EXPECT_LT(waited, ScaledMs(900000));   // bounded (the margin absorbs a loaded machine)
    EXPECT_EQ(w->StatusText(), QLatin1String(kMeasCalAckTimedOut));
    // After a timeout the coefficient is not read back, yet the buttons return to idle so that the
    // user can try again.
    EXPECT_FALSE(Lines().contains(QStringLiteral("cal:meas:volt:amb:ac?")));
    EXPECT_TRUE(w->cmdCal->isEnabled());
    EXPECT_TRUE(w->cmdOk->isEnabled());
    EXPECT_TRUE(w->cmdAbort->isHidden());
}

TEST_F(McuqsTest, AbortBeforeCalibrateStopsTheSourceAndOpensTheOutput)
{
    UseGpib(1, PhaseSingle);
    Load();
    SetOutput(0, 0);
    ClearLogs();
    // The source's abort and the relay's Open go out back to back, no pause between them.
    Clock::SetSpeed(1);
    w->cmdAbort_Click();
    // The log is examined only once the pending lines have been written.
    link.WaitForWritten();
    EXPECT_EQ(Lines(), QStringList({"abort", "outp 0"}));
    const QList<FakeLogEntry> log = link.Source().Log();
    // The position found in Lines() is used in Log() as well, which relies on both lists running
    // entry for entry.
    const qsizetype abortAt = link.Source().Lines().indexOf(QStringLiteral("abort"));
    ASSERT_GE(abortAt, 0);
    // An assertion, because the next line reads the entry after "abort" and must not run past the
    // end of the log.
    ASSERT_EQ(link.Source().Lines().value(abortAt + 1), QStringLiteral("outp 0"));
    EXPECT_LT(log[abortAt + 1].timeMs - log[abortAt].timeMs, 200);
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_EQ(w->lblOutput->text(), QStringLiteral("Output OFF"));
    EXPECT_TRUE(w->cmdCal->isEnabled());
    EXPECT_TRUE(w->cmdOk->isEnabled());
    EXPECT_TRUE(w->cmdDone->isHidden());
    EXPECT_FALSE(w->cmdDone->isEnabled());
    EXPECT_TRUE(w->cmdAbort->isHidden());
}

TEST_F(McuqsTest, MultiUnitPhaseBTalksToItsUnitWhileAbortAndResetGoToTheFirst)
{
    UseGpib(3, PhaseThree);
    gOutputMode = ModeAc;
    Load();
    SetOutput(0, 0, 1);
    // No "inst:coup" line here: with several units the phase is chosen by addressing unit 1, not
    // by a selection command.
    EXPECT_EQ(Lines(1), QStringList({"syst:temp?", kAcVoltSetup, kMcuqsUnlock, "cal:meas:volt:amb:ac?"}));
    EXPECT_TRUE(Lines(0).isEmpty());   // only its error queue was read
    EXPECT_EQ(w->unitOffset, 1);
    EXPECT_EQ(Unit(1).Value(QStringLiteral("calUnlocked")), QStringLiteral("1"));

    // Abort while Calibrate waits: only "outp 0", then the loop reads the coefficient itself.
    Unit(1).SetValue(QStringLiteral("calMeasMs"), QStringLiteral("600000"));
    ClearLogs();
    // Waiting for the first "*opc?" as well makes the abort land among the polls rather than
    // before the calibration command has gone out.
    When(w.get(), [this] { return w->Waiting() && Unit(1).Lines().contains(QStringLiteral("*opc?")); },
         [this] { w->cmdAbort_Click(); });
    w->cmdDone_Click();
    // The first unit's line may arrive a little after the click returns, so it gets up to a
    // second.
    WaitUntil([this] { return !Lines(0).isEmpty(); }, 1000);
    EXPECT_EQ(Lines(0), QStringList({"outp 0"}));
    const QStringList unit1 = Lines(1);
    ASSERT_GE(unit1.size(), 3);
    EXPECT_EQ(unit1[0], QStringLiteral("stat:oper:even?"));
    EXPECT_EQ(unit1[1], QStringLiteral("cal:meas:volt:amb:ac 240.0"));
    // The abort cuts the 600000 ms wait short, but the loop leaves by its normal path and so still
    // queries the coefficient.
    EXPECT_EQ(unit1.last(), QStringLiteral("cal:meas:volt:amb:ac?"));
    EXPECT_EQ(w->StatusText(), QLatin1String(kMeasCalReady));
    EXPECT_TRUE(w->cmdCal->isEnabled());
    EXPECT_TRUE(w->cmdOk->isEnabled());
    EXPECT_EQ(gOutputOn, 0);

    // Abort with the point set: "abort" and "outp 0" to the first unit.
    SetOutput(0, 0, 1);
    ClearLogs();
    w->cmdAbort_Click();
    EXPECT_EQ(Lines(0), QStringList({"abort", "outp 0"}));
    EXPECT_TRUE(Lines(1).isEmpty());

    ClearLogs();
    w->cmdOK_Click();
    // The reset goes to the first unit alone, even though the last point was set on the second.
    EXPECT_EQ(Lines(0), QStringList({"*rst"}));
    EXPECT_TRUE(Lines(1).isEmpty());
    EXPECT_TRUE(Lines(2).isEmpty());
}

TEST_F(McuqsTest, CloseResetsWaitsAndReportsTheErrors)
{
    struct Case { bool oldSyntax; qint64 wait; };
    // The old syntax gets three times the wait after a reset, 15 seconds instead of 5.
    for (const Case& c : {Case{false, 5000}, Case{true, 15000}}) {
        SCOPED_TRACE(c.wait);
        extra.clear();
        UseGpib(1, PhaseSingle);
        if (c.oldSyntax) OldSyntax();
        Load();
        FakeFaults f;
        // The simulated source raises this error once it has seen the reset, so the window can
        // find it only if it reads the error queue afterwards.
        f.errorAfter = QStringLiteral("*rst");
        f.errorCode = -300;
        f.errorText = QStringLiteral("Device-specific error");
        link.Source().SetFaults(f);
        // Both globals start at the opposite of the expected outcome, so the checks prove that
        // closing changed them.
        gDialogResult = 0;
        gOutputOn = 1;
        ClearMsgBoxLog();
        QString during;
        // The override cursor is up only during the reset wait, which makes it the signal for
        // sampling the status text.
        When(w.get(), [] { return QApplication::overrideCursor() != nullptr; }, [this, &during] { during = w->StatusText(); });
        const qint64 start = Clock::NowMs();
        w->cmdOK_Click();
        EXPECT_GE(Clock::NowMs() - start, c.wait);
        EXPECT_EQ(Lines().value(0), QStringLiteral("*rst"));
        EXPECT_EQ(during, QLatin1String(kMeasCalResetWait));
        EXPECT_EQ(gDialogResult, 1);
        EXPECT_EQ(gOutputOn, 0);
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_TRUE(MsgBoxLog()[0].prompt.contains(QStringLiteral("Device-specific error")));
        EXPECT_EQ(MsgBoxLog()[0].style, int(vbInformation));
        EXPECT_EQ(w->result(), int(QDialog::Accepted));
        w.reset();
    }
}

TEST_F(McuqsTest, ClosingByTheTitleBarSendsNothing)
{
    UseGpib(1, PhaseSingle);
    Load();
    SetOutput(0, 0);
    ClearLogs();
    // The window has to be visible here: QDialog turns a close into reject() only while it is
    // shown.
    w->show();
    w->close();
    // Looks at the source's own list, so that even an error queue read, which Lines() leaves out,
    // would fail the test.
    EXPECT_TRUE(link.Source().Lines().isEmpty());
    EXPECT_EQ(w->result(), int(QDialog::Rejected));
}

TEST_F(McuqsTest, TitleBarDuringTheWaitEndsItWithoutAnotherQuery)
{
    UseGpib(1, PhaseSingle);
    Load();
    SetOutput(0, 0);
    link.Source().SetValue(QStringLiteral("calMeasMs"), QStringLiteral("600000"));
    // reject() runs while cmdDone_Click is still inside its wait. The loop has to notice that the
    // window is closing and leave without the coefficient query that an abort would let through.
    When(w.get(), [this] { return w->Waiting(); }, [this] { w->reject(); });
    ClearLogs();
    w->cmdDone_Click();
    const QStringList lines = Lines();
    EXPECT_FALSE(lines.contains(QStringLiteral("cal:meas:volt:amb:ac?")));
    EXPECT_FALSE(lines.contains(QStringLiteral("outp 0")));
    EXPECT_FALSE(w->Waiting());
}

TEST_F(McuqsTest, TemperatureWordBySyntaxAndInternalTemperature)
{
    struct Case { bool oldSyntax; const char* temp; bool elevated; const char* query; };
    // Under the old syntax 37.00 is the first value that counts as elevated and 36.99 is still
    // ambient. The new syntax has no elevated choice, so even 45.00 stays "amb".
    const Case cases[] = {
        {true, "37.00", true, "cal:meas:volt:temp:ac?;*wai"},
        {true, "36.99", false, "cal:meas:volt:amb:ac?;*wai"},
        {false, "45.00", false, "cal:meas:volt:amb:ac?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.temp);
        extra.clear();
        UseGpib(1, PhaseSingle);
        if (c.oldSyntax) OldSyntax();
        // The value is picked up by the "syst:temp?" that Set Output sends, which then selects the
        // temperature option.
        link.Source().SetValue(QStringLiteral("sysTemp"), QLatin1String(c.temp));
        Load();
        EXPECT_EQ(w->optTemp[1]->isEnabled(), c.oldSyntax);
        SetOutput(0, 0);
        EXPECT_EQ(w->optTemp[1]->isChecked(), c.elevated);
        EXPECT_EQ(w->lblHSTemp->text(), QLatin1String(c.temp));
        EXPECT_EQ(Lines().last(), QLatin1String(c.query));
        w.reset();
    }
}

TEST_F(McuqsTest, CoefficientRepliesWithAndWithoutTemperature)
{
    UseGpib(1, PhaseSingle);
    Load();
    // A reply may carry the coefficient and its temperature, separated by a comma.
    link.Source().SetPhaseValue(QStringLiteral("CAL:MEAS:VOLT:AMB:AC"), QStringLiteral("1.02,31.5"));
    SetOutput(0, 0);
    EXPECT_EQ(w->lblCoef->text(), QStringLiteral("1.0"));
    EXPECT_EQ(w->lblTemp->text(), QStringLiteral("31.5"));
    // Returns the window to idle, the state in which Set Output is available.
    w->cmdAbort_Click();
    link.Source().SetPhaseValue(QStringLiteral("CAL:MEAS:VOLT:AMB:AC"), QStringLiteral("28000"));
    SetOutput(0, 0);
    EXPECT_EQ(w->lblCoef->text(), QStringLiteral("28000.0"));
    // A reply without a temperature leaves the earlier 31.5 standing instead of clearing the
    // label.
    EXPECT_EQ(w->lblTemp->text(), QStringLiteral("31.5"));
}

TEST_F(McuqsTest, ParametersByModeAndSyntax)
{
    struct Case { bool oldSyntax; int outputMode; bool offsets; bool dcSelected; const char* vdim; };
    // Offsets are offered only when the old syntax and DC output come together. The AC+DC output
    // mode starts on AC.
    const Case cases[] = {
        {false, ModeDc, false, true, "Vdc"},
        {true, ModeDc, true, true, "Vdc"},
        {true, ModeAc, false, false, "Vac"},
        {true, ModeAcDc, false, false, "Vac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oldSyntax << " " << c.outputMode);
        UseGpib(1, PhaseSingle);
        if (c.oldSyntax) OldSyntax();
        gOutputMode = c.outputMode;
        Load();
        EXPECT_EQ(w->optMode[1]->isChecked(), c.dcSelected);
        EXPECT_EQ(!w->optParam[1]->isHidden(), c.offsets);
        EXPECT_EQ(!w->optParam[3]->isHidden(), c.offsets);
        EXPECT_EQ(w->lblVDim->text(), QLatin1String(c.vdim));
        w.reset();
    }
    // From DC with a DC offset chosen to AC: the matching full scale.
    OldSyntax();
    gOutputMode = ModeDc;
    Load();
    // Offsets exist for DC only, so a change to AC has to move the choice: current offset 3
    // becomes current full scale 2, and further down voltage offset 1 becomes voltage full scale
    // 0.
    w->optParam[3]->setChecked(true);
    w->optMode[0]->setChecked(true);
    EXPECT_TRUE(w->optParam[2]->isChecked());
    EXPECT_EQ(w->lblCDim->text(), QStringLiteral("Aac"));
    w->optMode[1]->setChecked(true);
    w->optParam[1]->setChecked(true);
    w->optMode[0]->setChecked(true);
    EXPECT_TRUE(w->optParam[0]->isChecked());
}

TEST_F(McuqsTest, PhasesByPhaseModeAndModel)
{
    UseGpib(1, PhaseSingle);
    Load();
    EXPECT_FALSE(w->fraPhase->isEnabled());
    // Loaded afresh because the phase controls are set from the globals when the window loads.
    w.reset();
    gPhaseMode = PhaseThree;
    // At 180 degrees phase B cannot be chosen, while phase C can.
    gModelPhaseAngle = 180;
    Load();
    EXPECT_TRUE(w->fraPhase->isEnabled());
    EXPECT_FALSE(w->optPhs[1]->isEnabled());
    EXPECT_TRUE(w->optPhs[2]->isEnabled());
}

TEST_F(McuqsTest, ErrorsBeforeTheSetUpStopTheExchange)
{
    UseGpib(1, PhaseSingle);
    Load();
    // Queued after loading, so the window meets it during the point's set-up.
    link.Source().PushError(-222, QStringLiteral("Data out of range"));
    ClearMsgBoxLog();
    SetOutput(0, 0);
    // The exchange ends after the phase selection, so neither the command that switches the output
    // on nor the unlock is sent.
    EXPECT_EQ(Lines(), QStringList({"syst:temp?", "inst:coup none;nsel 1"}));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.contains(QStringLiteral("Data out of range")));
    EXPECT_EQ(w->txtVolt->text(), QStringLiteral("240.0"));   // the entry is prepared all the same
    EXPECT_TRUE(w->txtVolt->isEnabled());
}

TEST_F(McuqsTest, ARefusedUnlockSkipsTheCoefficientRead)
{
    UseGpib(1, PhaseSingle);
    // Gives the source a different code from the one the window sends, so the unlock is refused.
    link.Source().SetValue(QStringLiteral("calCode"), QStringLiteral("\"0000\""));
    Load();
    ClearMsgBoxLog();
    SetOutput(0, 0);
    EXPECT_EQ(Lines(), QStringList({"syst:temp?", "inst:coup none;nsel 1", kAcVoltSetup, kMcuqsUnlock}));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.contains(QStringLiteral("Illegal parameter value")));
    // With the query skipped there is no coefficient to show, and the label says so instead of
    // keeping a number.
    EXPECT_EQ(w->lblCoef->text(), QStringLiteral("n/a"));
}

TEST_F(McuqsTest, ARefusedCalibrationCommandReturnsToIdleWithoutWaiting)
{
    UseGpib(1, PhaseSingle);
    Load();
    SetOutput(0, 0);
    link.Source().SetValue(QStringLiteral("calUnlocked"), QString());   // locked again behind the window's back
    ClearLogs();
    ClearMsgBoxLog();
    w->cmdDone_Click();
    // No poll follows the command. Without the error check after sending, the window would wait
    // for a completion that a refused command never brings.
    EXPECT_EQ(Lines(), QStringList({"stat:oper:even?", "cal:meas:volt:amb:ac 240.0"}));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    // The message names the command without the reading that was sent along with it.
    EXPECT_TRUE(MsgBoxLog()[0].prompt.endsWith(QStringLiteral(" Sending cal:meas:volt:amb:ac")));
    EXPECT_TRUE(w->cmdCal->isEnabled());
    EXPECT_TRUE(w->cmdDone->isHidden());
}

TEST_F(McuqsTest, SimulationChangesOnlyTheWindow)
{
    // No connection is set up here, so the window runs in simulation and fills in its values
    // itself.
    gPhaseMode = PhaseSingle;
    gImax = 30;
    Load();
    w->optParam[2]->setChecked(true);
    // Pressed directly instead of through SetOutput, so mode and phase stay as loading chose them;
    // the "ac" in the command below comes from there.
    w->cmdCal_Click();
    EXPECT_EQ(w->lblHSTemp->text(), QStringLiteral("25.80"));
    EXPECT_TRUE(w->optTemp[0]->isChecked());
    EXPECT_EQ(w->calCommand, QStringLiteral("cal:meas:curr:amb:ac"));
    EXPECT_EQ(w->txtCur->text(), QStringLiteral("10.000"));
    EXPECT_EQ(gOutputOn, 1);
    EXPECT_EQ(w->lblOutput->text(), QStringLiteral("Output ON"));
    w->cmdDone_Click();
    EXPECT_EQ(w->StatusText(), QLatin1String(kMeasCalReady));
    EXPECT_TRUE(w->cmdCal->isEnabled());
    w->cmdOK_Click();
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_TRUE(link.Source().Lines().isEmpty());
}

TEST_F(McuqsTest, WindowShowsEveryControlWhole)
{
    // Both syntaxes are laid out because the old one with DC shows the two offset parameters as
    // well, and so needs more room.
    for (bool oldSyntax : {false, true}) {
        UseGpib(1, PhaseThree);
        if (oldSyntax) OldSyntax();
        gOutputMode = ModeDc;
        Load();
        EXPECT_EQ(w->windowTitle(), QStringLiteral("KQ Series Measurement Calibration"));
        EXPECT_EQ(w->optParam[2]->text(), QStringLiteral("Current: Full Scale"));
        EXPECT_EQ(w->cmdCal->toolTip(), QStringLiteral("WARNING: This action will engage output of power source"));
        // Checked once idle and again with a point set, since the set of visible controls differs.
        EXPECT_WINDOW_OK(w.get());
        w->cmdCal_Click();   // Calibrate and Abort shown, the longest instruction
        EXPECT_WINDOW_OK(w.get());
        // The suffix keeps the second pass from overwriting the first image.
        SaveWindowImage(w.get(), QDir(RenderingFolder()).filePath(QStringLiteral("frmMcuqs_%1.png")).arg(oldSyntax ? "old" : "new"));
        w.reset();
        extra.clear();
    }
}

TEST_F(McuqsTest, OpenedByName)
{
    // Names can be looked up only after registration, and this one call covers both windows.
    RegisterCalibrationWindows();
    EXPECT_TRUE(Forms::Has(QStringLiteral("frmMcuqs")));
    EXPECT_TRUE(Forms::Has(QStringLiteral("frmOcis")));
}

} // namespace
