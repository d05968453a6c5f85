#include "calrig.h"

#include "calibration/calaccess.h"
#include "calibration/frmCalOutputuQS2.h"
#include "calibration/windows.h"
#include "common/privatefolders.h"
#include "common/entryfocus.h"
#include "common/windowcheck.h"
#include "io/exchange.h"
#include "shell/forms.h"

#include <QDir>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

const QString kUnlock = QStringLiteral("cal:pass \"5174\"");

class CalOutputTest : public CalRig {
protected:
    frmCalOutputuQS2* Load()
    {
        w = std::make_unique<frmCalOutputuQS2>();
        w->Form_Load();
        return w.get();
    }
    // A single-phase source on GPIB with the new syntax and the output off; the window loaded with the
    // factory settings chosen (its gain boxes open for entry).
    void LoadWithFactoryGains()
    {
        UseGpib(1, PhaseSingle);
        gFirmwareRevNum = 4.4f;
        gOutputOn = 0;
        Load();
        w->optFactorySet[1]->setChecked(true);
        w->optFactorySet_Click(1);
    }
    std::unique_ptr<frmCalOutputuQS2> w;
};

QStringList PhaseReads(int phase, bool select)
{
    QStringList out;
    if (select) out << QStringLiteral("inst:coup none;nsel %1").arg(phase);
    out << "cal:volt:hran?" << "cal:volt:hran:zero?" << "cal:phase?" << "cal:volt? max";
    return out;
}

} // namespace

TEST_F(CalOutputTest, LoadingReadsEveryServedPhaseThenUnlocksTheSingleSource)
{
    struct Case { const char* name; int phaseMode; bool split; QList<int> phases; };
    const Case cases[] = {
        {"single", PhaseSingle, false, {1}},
        {"three", PhaseThree, false, {1, 2, 3}},
        {"split", PhaseThree, true, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        extra.clear();
        UseGpib(1, c.phaseMode, c.split);
        link.Source().SelectPhase(2);
        link.Source().SetPhaseValue(QStringLiteral("cal:gain"), QStringLiteral("27500"));
        link.Source().SetPhaseValue(QStringLiteral("cal:phase"), QStringLiteral("-0.4"));
        Load();
        QStringList expected;
        for (int p : c.phases) expected << PhaseReads(p, true);
        for (int p : c.phases) expected << QStringLiteral("inst:coup none;nsel %1").arg(p) << "meas:phas?";
        expected << kUnlock;
        EXPECT_EQ(Lines(), expected);
        EXPECT_EQ(link.Source().Value(QStringLiteral("calUnlocked")), QStringLiteral("1"));
        EXPECT_EQ(w->txtGainSetting[0]->text(), QStringLiteral("28000"));
        EXPECT_EQ(w->hscDCAdjust[0]->maximum(), 2000);
        EXPECT_EQ(w->hscDCAdjust[0]->minimum(), -2000);
        if (c.phases.contains(2)) {
            EXPECT_EQ(w->txtGainSetting[1]->text(), QStringLiteral("27500"));
            EXPECT_EQ(w->txtPhaseOffset[1]->text(), QStringLiteral("-0.4"));
            EXPECT_EQ(w->hscPhaseAdjust[1]->value(), -4);
        }
        EXPECT_EQ(w->txtDCOffsetSetting[1]->isEnabled(), c.phases.contains(2));
        EXPECT_EQ(w->txtPhaseOffset[2]->isEnabled(), c.phases.contains(3));
        EXPECT_FALSE(w->Changed);
        EXPECT_EQ(w->StatusText(), QStringLiteral("Output calibration screen ready..."));
        w.reset();
    }
}

TEST_F(CalOutputTest, MultiUnitReadsEachPhaseFromItsUnitAndUnlocksOnlyTheFirst)
{
    UseGpib(3, PhaseThree);
    Load();
    EXPECT_EQ(Lines(0), QStringList({"cal:volt:hran?", "cal:volt:hran:zero?", "cal:phase?", "cal:volt? max",
                                     "cal:volt? max", "cal:volt? max", "meas:phas?", kUnlock}));
    for (int u : {1, 2})
        EXPECT_EQ(Lines(u), QStringList({"cal:volt:hran?", "cal:volt:hran:zero?", "cal:phase?", "meas:phas?"}));
    EXPECT_TRUE(Unit(1).Value(QStringLiteral("calUnlocked")).isEmpty());
}

TEST_F(CalOutputTest, DcModeReadsTheDcZeroAndDisablesThePhaseFrame)
{
    UseGpib(1, PhaseSingle);
    gOutputMode = ModeDc;
    Load();
    EXPECT_TRUE(Lines().contains(QStringLiteral("cal:volt:dc:hran:zero?")));
    EXPECT_FALSE(w->fraPhaseAngles->isEnabled());
    EXPECT_EQ(w->txtFreq->text(), QStringLiteral("DC"));
    EXPECT_FALSE(w->txtFreq->isEnabled());
}

TEST_F(CalOutputTest, RefusedUnlockGoesToTheStatusBar)
{
    UseGpib(1, PhaseSingle);
    link.Source().SetValue(QStringLiteral("calCode"), QStringLiteral("\"9999\""));
    Load();
    EXPECT_TRUE(w->StatusText().contains(QStringLiteral("Illegal parameter value"))) << w->StatusText().toStdString();
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(CalOutputTest, ANonNumericMaximumLeavesTheDcSlidersAt127)
{
    UseGpib(1, PhaseSingle);
    link.Source().SetValue(QStringLiteral("calVoltMax"), QStringLiteral("OFF"));
    Load();
    EXPECT_EQ(w->hscDCAdjust[0]->minimum(), -127);
    EXPECT_EQ(w->hscDCAdjust[0]->maximum(), 127);
}

TEST_F(CalOutputTest, EntriesAreLimitedSelectedAndSent)
{
    UseGpib(1, PhaseThree);
    gFirmwareRevNum = 4.4f;
    gFreq = 60;
    Load();
    w->optFactorySet[1]->setChecked(true);
    w->optFactorySet_Click(1);
    struct Case { const char* box; int phase; const char* typed; const char* shown; const char* command; const char* status; };
    const Case cases[] = {
        {"dc", 0, "200", "127", "cal:volt:lran:zero 127", "maximum"},
        {"dc", 1, "-300", "-127", "cal:volt:lran:zero -127", "minimum"},
        {"gain", 2, "-5", "0", "cal:volt:hran 0", "minimum"},
        {"gain", 0, "27999.6", "28000", "cal:volt:hran 28000", nullptr},
        {"gain", 1, "40000", "32767", "cal:volt:hran 32767", "maximum"},
        {"phase", 2, "200", "180.0", "cal:phas 180.0", "maximum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed);
        const QString box = QLatin1String(c.box);
        QLineEdit* edit = box == QLatin1String("dc")     ? w->txtDCOffsetSetting[c.phase]
                          : box == QLatin1String("gain") ? w->txtGainSetting[c.phase]
                                                         : w->txtPhaseOffset[c.phase];
        w->StatusBar1->clearMessage();
        const int beeps = w->BeepCount;
        ClearLogs();
        w->Control_GotFocus(c.phase);
        edit->setText(QLatin1String(c.typed));
        if (box == QLatin1String("dc")) w->txtDCOffsetSetting_Commit(c.phase);
        else if (box == QLatin1String("gain")) w->txtGainSetting_Commit(c.phase);
        else w->txtPhaseOffset_Commit(c.phase);
        EXPECT_EQ(edit->text(), QLatin1String(c.shown));
        EXPECT_EQ(Lines(), QStringList({QStringLiteral("inst:coup none;:inst:nsel %1").arg(c.phase + 1),
                                        QLatin1String(c.command)}));
        EXPECT_EQ(w->BeepCount - beeps, c.status ? 1 : 0);
        if (c.status) EXPECT_TRUE(w->StatusText().contains(QLatin1String(c.status)));
        else EXPECT_TRUE(w->StatusText().isEmpty());
    }
    EXPECT_EQ(w->hscDCAdjust[0]->value(), 127);
    EXPECT_EQ(w->hscPhaseAdjust[2]->value(), 1800);
    EXPECT_TRUE(w->Changed);
    // The values reached the unlocked source.
    EXPECT_EQ(link.Source().PhaseValue(QStringLiteral("cal:phase"), 3), QStringLiteral("180.0"));
    EXPECT_TRUE(link.Source().ErrorQueue().isEmpty());
}

// A box the operator empties, or fills with a text that is no number, sends nothing and sets no flag:
// the empty one quietly, the other with a beep and a status text naming it.
TEST_F(CalOutputTest, AnEmptiedOrNonNumericBoxSendsNothing)
{
    UseGpib(1, PhaseSingle);
    Load();
    w->optFactorySet[1]->setChecked(true);
    struct Case { const char* box; const char* typed; bool beep; };
    const Case cases[] = {{"gain", "", false}, {"dc", " ", false}, {"phase", "", false},
                          {"gain", "abc", true}, {"dc", "1.2.3", true}, {"phase", "5 deg", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " \"" + c.typed + "\"");
        const QString box = QLatin1String(c.box);
        QLineEdit* edit = box == QLatin1String("dc")     ? w->txtDCOffsetSetting[0]
                          : box == QLatin1String("gain") ? w->txtGainSetting[0]
                                                         : w->txtPhaseOffset[0];
        w->StatusBar1->clearMessage();
        const int beeps = w->BeepCount;
        const int slider = w->hscDCAdjust[0]->value() + w->hscPhaseAdjust[0]->value();
        ClearLogs();
        edit->setText(QLatin1String(c.typed));
        if (box == QLatin1String("dc")) w->txtDCOffsetSetting_Commit(0);
        else if (box == QLatin1String("gain")) w->txtGainSetting_Commit(0);
        else w->txtPhaseOffset_Commit(0);
        EXPECT_TRUE(Lines().isEmpty()) << Lines().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(w->Changed);
        EXPECT_EQ(edit->text(), QLatin1String(c.typed));
        EXPECT_EQ(w->hscDCAdjust[0]->value() + w->hscPhaseAdjust[0]->value(), slider);
        EXPECT_EQ(w->BeepCount - beeps, c.beep ? 1 : 0);
        EXPECT_EQ(w->StatusText().contains(QStringLiteral("is not a number: nothing was sent")), c.beep)
            << w->StatusText().toStdString();
    }
    ClearLogs();
    ClearMsgBoxLog();
    w->reject();
    EXPECT_EQ(Lines(), QStringList({"cal:pass 0"}));
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

TEST_F(CalOutputTest, DcOffsetFollowsFirmwareAndFrequency)
{
    struct Case { float firmware; float freq; const char* prefix; };
    const Case cases[] = {{4.23f, 1000, "cal:volt:hran:zero "}, {4.22f, 1000, "cal:volt:lran:zero "},
                          {4.23f, 400, "cal:volt:lran:zero "}};
    UseGpib(1, PhaseSingle);
    Load();
    for (const Case& c : cases) {
        gFirmwareRevNum = c.firmware;
        gFreq = c.freq;
        ClearLogs();
        w->txtDCOffsetSetting[0]->setText(QStringLiteral("3"));
        w->txtDCOffsetSetting_Commit(0);
        EXPECT_EQ(Lines(), QStringList({QLatin1String(c.prefix) + QStringLiteral("3")})) << c.firmware << " " << c.freq;
    }
}

TEST_F(CalOutputTest, SlidersSendWhenReleasedAndOnSteps)
{
    UseGpib(1, PhaseSingle);
    Load();
    QSlider* s = w->hscDCAdjust[0];
    s->setValue(0);
    ClearLogs();
    s->setSliderDown(true);
    for (int v = 1; v <= 20; ++v) s->setValue(v);
    EXPECT_TRUE(Lines().isEmpty());
    s->setSliderDown(false);   // released
    EXPECT_EQ(Lines(), QStringList({QStringLiteral("cal:volt:lran:zero 20")}));
    EXPECT_EQ(w->txtDCOffsetSetting[0]->text(), QStringLiteral("20"));
    ClearLogs();
    w->hscPhaseAdjust[0]->setValue(0);
    ClearLogs();
    w->hscPhaseAdjust[0]->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    w->hscPhaseAdjust[0]->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(Lines(), QStringList({QStringLiteral("cal:phas 0.1"), QStringLiteral("cal:phas -0.9")}));
    EXPECT_EQ(w->txtPhaseOffset[0]->text(), QStringLiteral("-0.9"));
}

TEST_F(CalOutputTest, ProgramOutputs)
{
    UseGpib(1, PhaseSingle);
    gVacLowMax = 150;
    gVacHighMax = 300;
    Load();

    // A frequency of 0 or text: beep, "60.0", nothing after "inst:coup all".
    for (const char* bad : {"0", "abc"}) {
        ClearLogs();
        w->txtFreq->setText(QLatin1String(bad));
        const int beeps = w->BeepCount;
        w->cmdUpdate_Click();
        EXPECT_EQ(Lines(), QStringList({QStringLiteral("inst:coup all")}));
        EXPECT_EQ(w->txtFreq->text(), QStringLiteral("60.0"));
        EXPECT_EQ(w->BeepCount, beeps + 1);
    }

    // Low to High Range with the output on.
    gOutputOn = 1;
    gVoltRange = RangeLow;
    ClearLogs();
    w->optCalRange[1]->setChecked(true);
    w->txtVolt->setText(QStringLiteral("230"));
    w->cmdUpdate_Click();
    EXPECT_EQ(Lines(), QStringList({"inst:coup all", "freq 60.0", "outp 0", "volt:rang 300.0", "volt 230.0", "outp 1"}));
    EXPECT_EQ(gVoltRange, int(RangeHigh));
    EXPECT_EQ(gOutputOn, 1);
    EXPECT_EQ(w->lblOutput->text(), QStringLiteral("Output ON"));

    // An error after the set point opens the output and says so.
    FakeFaults f;
    f.errorAfter = QStringLiteral("volt 999");
    link.Source().SetFaults(f);
    ClearLogs();
    ClearMsgBoxLog();
    w->txtVolt->setText(QStringLiteral("999"));
    w->cmdUpdate_Click();
    EXPECT_EQ(Lines().last(), QStringLiteral("outp 0"));
    EXPECT_EQ(gOutputOn, 0);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt,
              QStringLiteral("Error occured programming output.\r\nCheck settings and try again."));
    EXPECT_EQ(MsgBoxLog()[0].style & vbCritical, vbCritical);
    EXPECT_EQ(w->lblOutput->text(), QStringLiteral("Output OFF"));
}

// Enter in a gain box sends that gain and nothing else: the key never reaches "Program Output(s)",
// so the output relay stays as it was.
TEST_F(CalOutputTest, EnterInAGainBoxSendsTheGainOnly)
{
    LoadWithFactoryGains();
    w->show();
    QApplication::setActiveWindow(w.get());
    w->txtGainSetting[0]->setFocus();
    w->txtGainSetting[0]->setText(QStringLiteral("28000"));
    ClearLogs();
    QTest::keyClick(w->txtGainSetting[0], Qt::Key_Return);
    const QStringList sent = Lines();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last(), QStringLiteral("cal:volt:hran 28000"));
    for (const QString& line : sent)
        for (const char* output : {"outp", "freq", "volt:rang", "volt ", "inst:coup all"})
            EXPECT_FALSE(line.contains(QLatin1String(output))) << line.toStdString();
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_EQ(w->lblOutput->text(), QStringLiteral("Output OFF"));
    EXPECT_FALSE(w->isHidden());
}

// The status bar speaks of the last entry: after a refused text or a limited value, a value sent as it
// stands (typed with Enter, or from a slider) leaves no word of the earlier entry; a failure of another kind
// stays in view.
TEST_F(CalOutputTest, TheStatusFollowsTheLastEntry)
{
    LoadWithFactoryGains();
    w->show();
    QApplication::setActiveWindow(w.get());
    const auto enter = [&](QLineEdit* box, const char* typed) {
        box->setFocus();
        box->setText(QLatin1String(typed));
        QTest::keyClick(box, Qt::Key_Return);
    };
    enter(w->txtGainSetting[0], "abc");
    EXPECT_EQ(w->StatusText(), QStringLiteral("Data entry error. \"abc\" is not a number: nothing was sent."));
    ClearLogs();
    enter(w->txtGainSetting[0], "28000");
    EXPECT_EQ(Lines().value(Lines().size() - 1), QStringLiteral("cal:volt:hran 28000"));
    EXPECT_TRUE(w->StatusText().isEmpty()) << w->StatusText().toStdString();

    enter(w->txtDCOffsetSetting[0], "200");
    EXPECT_EQ(w->StatusText(), QStringLiteral("Data entry error. Value set to maximum allowed"));
    enter(w->txtDCOffsetSetting[0], "5");
    EXPECT_TRUE(w->StatusText().isEmpty()) << w->StatusText().toStdString();

    enter(w->txtPhaseOffset[0], "x");
    EXPECT_FALSE(w->StatusText().isEmpty());
    w->hscPhaseAdjust[0]->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_TRUE(w->StatusText().isEmpty()) << w->StatusText().toStdString();

    // A text of another kind (a refused unlock) is not the entry's to clear.
    w->StatusBar1->showMessage(QStringLiteral("Calibration access refused"));
    enter(w->txtGainSetting[0], "27000");
    EXPECT_EQ(w->StatusText(), QStringLiteral("Calibration access refused"));
}

// Destroyed while shown, with an edited gain box in focus: the box's handler does not run on the window
// being destroyed, and nothing goes to the source.
TEST_F(CalOutputTest, DestroyingTheShownWindowWithAnEditedGainBoxSendsNothing)
{
    LoadWithFactoryGains();
    QLineEdit* box = w->txtGainSetting[0];
    ASSERT_TRUE(TypeIntoFocusedBox(w.get(), box, QStringLiteral("28100")));
    ClearLogs();
    EXPECT_EQ(EditingFinishedDuring(box, [this] { w.reset(); }), 0);
    EXPECT_TRUE(Lines().isEmpty()) << Lines().join(QLatin1Char('|')).toStdString();
}

TEST_F(CalOutputTest, MeasureWithTheOutputOffRefuses)
{
    UseGpib(1, PhaseSingle);
    Load();
    gOutputOn = 0;
    ClearLogs();
    w->cmdMeasPhase_Click();
    EXPECT_TRUE(Lines().isEmpty());
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt.split(QStringLiteral("\r\n")).size(), 4);
}

TEST_F(CalOutputTest, ClosingSavesWhileOpenThenLocks)
{
    struct Case { bool change; int answer; QStringList tail; bool asked; };
    const Case cases[] = {
        {false, vbYes, {"cal:pass 0"}, false},
        {true, vbNo, {"cal:pass 0"}, true},
        {true, vbYes, {"cal:save", "cal:pass 0"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change ? (c.answer == vbYes ? "yes" : "no") : "unchanged");
        extra.clear();
        UseGpib(1, PhaseSingle);
        Load();
        if (c.change) {
            w->txtGainSetting[0]->setText(QStringLiteral("27000"));
            w->txtGainSetting_Commit(0);
        }
        answer = c.answer;
        ClearLogs();
        ClearMsgBoxLog();
        w->reject();
        EXPECT_EQ(Lines(), c.tail);
        EXPECT_EQ(MsgBoxLog().size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(MsgBoxLog()[0].prompt, QStringLiteral("New calibration coefficients have not been saved yet.\r\n"
                                                             "Do you want to save this data to non-volatile memory?"));
            EXPECT_EQ(MsgBoxLog()[0].style, vbYesNo | vbQuestion | vbDefaultButton2);
        }
        EXPECT_TRUE(link.Source().Value(QStringLiteral("calUnlocked")).isEmpty());
        EXPECT_TRUE(link.Source().ErrorQueue().isEmpty());
        EXPECT_EQ(link.Source().PhaseValue(QStringLiteral("nv:cal:gain"), 1),
                  c.answer == vbYes && c.change ? QStringLiteral("27000") : QString());
        w.reset();
    }
}

TEST_F(CalOutputTest, SimulationShowsFactoryAndRandomValues)
{
    gInterfaceType = InterfaceSimulation;
    gPhaseMode = PhaseThree;
    gPhase[0].PhaseAngle = 0;
    gPhase[1].PhaseAngle = 240;
    gPhase[2].PhaseAngle = 120;
    for (int round = 0; round < 5; ++round) {
        Load();
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(w->txtGainSetting[p]->text(), QStringLiteral("28000"));
            const int dc = w->txtDCOffsetSetting[p]->text().toInt();
            EXPECT_GE(dc, -127);
            EXPECT_LE(dc, 127);
            EXPECT_EQ(w->hscDCAdjust[p]->value(), dc);
            EXPECT_EQ(w->hscDCAdjust[p]->maximum(), 2000);
            const double ph = w->txtPhaseOffset[p]->text().toDouble();
            EXPECT_GE(ph, -0.5);
            EXPECT_LE(ph, 0.5);
        }
        EXPECT_EQ(w->lblPhaseMeas[1]->text(), QStringLiteral("240.0"));
        EXPECT_EQ(w->lblPhaseMeas[2]->text(), QStringLiteral("120.0"));
        EXPECT_TRUE(w->optFactorySet[0]->isChecked());
        w->reject();   // nothing reaches a source
        w.reset();
    }
}

TEST_F(CalOutputTest, OpenerIsRegistered)
{
    Forms::Clear();
    RegisterCalibrationWindows();
    EXPECT_TRUE(Forms::Has(QStringLiteral("frmCalOutputuQS2")));
}

TEST_F(CalOutputTest, WindowCheckAndRendering)
{
    struct Case { const char* name; int phaseMode; int mode; };
    const Case cases[] = {{"single", PhaseSingle, ModeAc}, {"three", PhaseThree, ModeAc}, {"dc", PhaseThree, ModeDc}};
    for (const Case& c : cases) {
        gInterfaceType = InterfaceSimulation;
        gPhaseMode = c.phaseMode;
        gOutputMode = c.mode;
        gOutputOn = 1;
        Load();
        EXPECT_WINDOW_OK(w.get()) << c.name;
        SaveWindowImage(w.get(), QDir(RenderingFolder()).filePath(QStringLiteral("frmCalOutputuQS2-%1.png")).arg(QLatin1String(c.name)));
        w->reject();
        w.reset();
    }
}

// A source that stops answering at the set point: the lost error check is said once, the output is
// shown off, "outp 1" never goes out, and "outp 0" (the restore) does.
TEST_F(CalOutputTest, ProgramOutputsToASilentSourceShowsTheOutputOff)
{
    UseGpib(1, PhaseSingle);
    gVacLowMax = 150;
    gVacHighMax = 300;
    Load();
    gOutputOn = 0;
    gVoltRange = RangeLow;
    FakeFaults f;
    f.silentAt = QStringLiteral("inst:coup all");
    link.Source().SetFaults(f);
    ClearLogs();
    ClearMsgBoxLog();
    w->optCalRange[1]->setChecked(true);
    w->txtVolt->setText(QStringLiteral("230"));
    w->cmdUpdate_Click();
    EXPECT_EQ(Lines(), QStringList({"inst:coup all", "freq 60.0", "volt:rang 300.0", "volt 230.0", "outp 0"}));
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_EQ(w->lblOutput->text(), QStringLiteral("Output OFF"));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt,
              QStringLiteral("Error occured programming output.\r\nERROR: the source did not answer the program's check after \"volt 230.0\""));
}

// The window's own "Output Off" clicked while its set point's error read is on the wire (the source slow; its
// queue holding several entries, or none) is the operator's power-off: "outp 0" goes out as soon as the query
// in progress has its answer, before the rest of that read, which then goes on; the set point closes the relay
// no more, and the window shows it off.
TEST_F(CalOutputTest, OutputOffDuringASlowQueryGoesOutWithinOneQuerysTime)
{
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused);
        UseGpib(1, PhaseSingle);
        gVacLowMax = 150;
        gVacHighMax = 300;
        gOutputOn = 1;
        Load();
        FakeFaults f;
        f.replyDelayMs = 500;
        if (refused) {
            f.errorAfter = QStringLiteral("SYST:ERR?");
            f.errorRepeat = 3;   // each entry read queues another, three times
            f.refuseAt = QStringLiteral("volt 120.0");
        }
        link.Source().SetFaults(f);
        ClearLogs();
        w->txtVolt->setText(QStringLiteral("120"));
        QTimer poll;
        poll.setInterval(1);
        qsizetype handedAt = -1;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ExchangeWaitingQuery() != QLatin1String("*esr?")) return;
            poll.stop();
            handedAt = link.Source().Lines().size();
            w->cmdOutputOff->click();
        });
        poll.start();
        w->cmdUpdate_Click();
        link.WaitForWritten();
        const QStringList lines = link.Source().Lines();
        const QString all = lines.join(QLatin1String(" | "));
        ASSERT_GE(handedAt, 1) << all.toStdString();
        EXPECT_EQ(lines.value(handedAt - 1), QStringLiteral("*esr?")) << all.toStdString();
        EXPECT_EQ(lines.value(handedAt), QStringLiteral("outp 0")) << all.toStdString();
        EXPECT_EQ(lines.mid(handedAt + 1).count(QStringLiteral("SYST:ERR?")), refused ? 5 : 0) << all.toStdString();
        EXPECT_FALSE(lines.mid(handedAt).contains(QStringLiteral("outp 1"))) << all.toStdString();
        EXPECT_EQ(gOutputOn, 0);
        EXPECT_EQ(w->lblOutput->text(), QStringLiteral("Output OFF"));
        link.Source().SetFaults({});
    }
}
