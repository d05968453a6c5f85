// The measurement window's runs: Once and Cycle, with and without a log, Stop and Close inside a run.
#include "common/privatefolders.h"
#include "common/testutil.h"
#include "common/windowqueue.h"
#include "fakesource/fakelink.h"
#include "io/exchange.h"
#include "shell/forms.h"
#include "fakesource/startinwait.h"
#include "common/windowqueue.h"
#include "measure/frmMeas.h"
#include "measure/measfixture.h"
#include "measure/windows.h"
#include "core/globals.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/windowlifetime.h"
#include "setup/frmWattHour.h"
#include "setup/windows.h"
#include "shell/runregistry.h"
#include "common/timescale.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <utility>

namespace {

class MeasWindow : public MeasFixture {
protected:
    void SetUp() override
    {
        MeasFixture::SetUp();
        gLogSettings[0].Phase = {-1, 0, 0};
        gLogSettings[0].Readout = {};
        gLogSettings[0].Readout[ReadVoltage] = gLogSettings[0].Readout[ReadCurrent] = -1;
        gLogSettings[0].FileName = dir.file(QStringLiteral("meas.txt"));
        gLogSettings[0].Extra = -1;
        gLogSeparator = 9;
    }
    QStringList FileLines() const
    {
        return ReadText(gLogSettings[0].FileName).split(QStringLiteral("\r\n"));
    }
    TempDir dir;
};

// Starts a measurement and returns once the run has ended: a cycle's passes are turns of its timer (at
// most `boundMs` of the clock).
void RunToItsEnd(frmMeas& w, double boundMs = 120000)
{
    w.cmdMeas_Click();
    EXPECT_TRUE(WaitUntil([&w] { return !w.Running(); }, boundMs));
}

// Counts the passes (from "meas:freq?" to "fetc:curr:ac?") and the watt-hour meter's lines in `lines`,
// failing the test for a meter line inside a pass.
std::pair<int, int> PassesAndMeterLines(const QStringList& lines)
{
    int passes = 0, meterLines = 0;
    bool inPass = false;
    for (const QString& l : lines) {
        if (l == QLatin1String("meas:freq?")) { inPass = true; ++passes; }
        if (l.startsWith(QLatin1String("whm:"))) {
            ++meterLines;
            EXPECT_FALSE(inPass) << "a watt-hour line inside a pass";
        }
        if (l == QLatin1String("fetc:curr:ac?")) inPass = false;
    }
    return {passes, meterLines};
}

} // namespace

TEST_F(MeasWindow, OnceInOverwriteModeWritesTheHeaderAndOneRecord)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    link.Source().SetValue(QStringLiteral("measFreq"), QStringLiteral("50.004"));
    WriteText(gLogSettings[0].FileName, QStringLiteral("old contents\r\n"));
    frmMeas w;
    ASSERT_TRUE(w.chkLog->isChecked());
    w.cmdMeas_Click();
    const QStringList lines = FileLines();
    ASSERT_EQ(lines.size(), 4);   // three lines, each ended by CR LF
    EXPECT_TRUE(lines[0].startsWith(QLatin1Char('#')));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("#,\"Korvanth Corporation. KQ GUI\"")));
    EXPECT_EQ(lines[1], QStringLiteral("\"Date\"\t\"Time\"\t\"F (Hz)\"\t\"Vrms (V) [PhA]\"\t\"Irms (A) [PhA]\""));
    const QStringList fields = lines[2].split(QLatin1Char('\t'));
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields.mid(2), (QStringList{"50.00", "120.00", "1.000"}));
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_TRUE(w.cmdMeas->isEnabled());
    EXPECT_FALSE(w.cmdStop->isEnabled());
    EXPECT_FALSE(gMeasLogOpen);

    // Append: one record more, no header; serial stamps and DC mode.
    gLogSettings[0].AppendMode = 1;
    gLogSettings[0].AsciiStamp = 0;
    gOutputMode = ModeDc;
    w.cmdMeas_Click();
    const QStringList more = FileLines();
    ASSERT_EQ(more.size(), 5);
    const QStringList rec = more[3].split(QLatin1Char('\t'));
    ASSERT_EQ(rec.size(), 4);
    EXPECT_TRUE(rec[0].contains(QRegularExpression(QStringLiteral("^\\d{5}\\.\\d{5}$")))) << rec[0].toStdString();
    EXPECT_NEAR(rec[0].toDouble(), SerialDayNumber(QDateTime::currentDateTime()), 0.001);
    EXPECT_EQ(rec[1], QStringLiteral("DC"));
}

TEST_F(MeasWindow, LineToLineColumnsAreAlwaysRecorded)
{
    gShowLineVoltage = 1;
    gPhaseMode = PhaseThree;
    gPhase[1].PhaseAngle = 240;
    gPhase[2].PhaseAngle = 120;
    gLogSettings[0].Phase = {-1, -1, -1};
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    frmMeas w;
    w.MeasData(nullptr);   // the first three-phase pass enables the phase boxes
    w.chkReadout[ReadVab]->setChecked(true);
    w.cmdMeas_Click();
    const QStringList lines = FileLines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\"Vac (V)\"\t\"Vab (V)\"\t\"Vbc (V)\"")));
    const QStringList rec = lines[2].split(QLatin1Char('\t'));
    ASSERT_EQ(rec.size(), 2 + 1 + 6 + 3);
    // Vac and Vbc were not computed: their fields are empty.
    EXPECT_EQ(rec.mid(9), (QStringList{"", "207.85", ""}));

    // A line-to-line voltage is computed only from two phase voltages taken in the same pass, and a box
    // not ticked leaves its field empty (never the value its label kept from an earlier pass).
    link.Source().SetValue(QStringLiteral("voltAc2"), QStringLiteral("x"));
    w.chkReadout[ReadVab]->setChecked(false);
    w.chkReadout[ReadVac]->setChecked(true);
    w.chkReadout[ReadVbc]->setChecked(true);
    w.cmdMeas_Click();
    const QStringList again = FileLines().value(2).split(QLatin1Char('\t'));
    ASSERT_EQ(again.size(), rec.size());
    EXPECT_EQ(again.mid(9), (QStringList{"207.85", "", ""}));
    EXPECT_EQ(again[5], QString());   // phase B's voltage
    EXPECT_EQ(w.amp(1)->text(), QStringLiteral("n/a"));
    EXPECT_EQ(w.lblVAC->text(), QStringLiteral("207.85"));
    EXPECT_EQ(w.lblVBC->text(), QStringLiteral("n/a"));
    EXPECT_EQ(w.lblNote->text(), QStringLiteral("Not read: Vrms B (the source sent \"x\", not a number), Vbc (V)."));
    // Vab, unticked now, shows nothing of the pass before.
    EXPECT_EQ(w.lblVAB->text(), QString());
}

// A label whose readout or phase box is unticked shows nothing of an earlier pass: only what this pass
// read stands in the window.
TEST_F(MeasWindow, AnUntickedLabelShowsNothingOfAnEarlierPass)
{
    gPhaseMode = PhaseThree;
    gLogSettings[0].Phase = {-1, -1, 0};
    gLogSettings[0].Readout[ReadApparent] = -1;
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    link.Source().SetValue(QStringLiteral("currAc"), QStringLiteral("5.000"));
    frmMeas w;
    w.MeasData(nullptr);   // the first three-phase pass enables the phase boxes
    w.chkPhase[1]->setChecked(true);
    w.cmdMeas_Click();
    ASSERT_EQ(w.Readout(0, ReadCurrent), QStringLiteral("5.000"));
    ASSERT_EQ(w.Readout(1, ReadVoltage), QStringLiteral("120.00"));
    const QString apparent = w.Readout(0, ReadApparent);

    link.Source().SetValue(QStringLiteral("currAc"), QStringLiteral("7.000"));
    w.chkReadout[ReadCurrent]->setChecked(false);
    w.chkPhase[1]->setChecked(false);
    w.cmdMeas_Click();
    for (int p : {0, 1}) EXPECT_EQ(w.Readout(p, ReadCurrent), QString()) << p;
    for (int k : {ReadVoltage, ReadApparent}) EXPECT_EQ(w.Readout(1, k), QString()) << k;
    EXPECT_EQ(w.Readout(0, ReadVoltage), QStringLiteral("120.00"));
    EXPECT_NE(w.Readout(0, ReadApparent), apparent);
    EXPECT_NE(w.Readout(0, ReadApparent), QStringLiteral("n/a"));
    w.show();
    w.grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmMeas-unticked-labels.png")));
}

TEST_F(MeasWindow, ALogFileThatCannotBeOpenedStopsTheRunWithAMessage)
{
    gLogSettings[0].FileName = dir.file(QStringLiteral("no/such/folder/x.txt"));
    frmMeas w;
    w.cmdMeas_Click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.contains(QStringLiteral("x.txt")));
    EXPECT_TRUE(w.cmdMeas->isEnabled());
    EXPECT_FALSE(w.Running());
}

// A logging cycle on a full disk: the record that cannot be written stops the cycle, and the note names the
// system's cause in a sentence of its own before the window's.
TEST_F(MeasWindow, ALogOnAFullDiskStopsTheCycleNamingTheCause)
{
    gLogSettings[0].FileName = QStringLiteral("/dev/full");
    gLogSettings[0].AppendMode = 1;
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    frmMeas w;
    w.optMode[1]->setChecked(true);
    w.txtLog->setText(QStringLiteral("5"));
    RunToItsEnd(w, ScaledMs(20000));
    EXPECT_EQ(w.lblNote->text(), QStringLiteral("Error writing to data log file \"/dev/full\": No space left on device. "
                                                "The cycle was stopped."));
    EXPECT_TRUE(w.cmdMeas->isEnabled());
    EXPECT_FALSE(gMeasLogOpen);
}

TEST_F(MeasWindow, StopEndsALongWaitAtOnceAndNoSecondRunStartsInside)
{
    Clock::SetSpeed(1);
    frmMeas w;
    w.optMode[1]->setChecked(true);
    w.txtLog->setText(QStringLiteral("3600"));
    int passesBeforeStop = -1;
    bool boxRefused = false, secondRunRefused = false, measDisabledAfterStop = false;
    // Timers of this test end with its window: none fires into a later test.
    QTimer::singleShot(ScaledMs(1000), &w, [&] {
        // A box change while the log is open is refused.
        w.chkPhase[0]->setChecked(false);
        w.chkReadout[ReadPower]->setChecked(true);
        boxRefused = w.chkPhase[0]->isChecked() && !w.chkReadout[ReadPower]->isChecked();
        const qsizetype lines = FileLines().size();
        w.cmdMeas_Click();   // a second click cannot start a run inside the first
        secondRunRefused = FileLines().size() == lines;
        passesBeforeStop = int(lines) - 3;
        w.cmdStop_Click();
        measDisabledAfterStop = !w.cmdMeas->isEnabled();
    });
    QTimer::singleShot(ScaledMs(20000), &w, [] { gStopMeas = true; });   // a safety net only
    const qint64 start = Clock::NowMs();
    RunToItsEnd(w);
    EXPECT_LT(Clock::NowMs() - start, ScaledMs(5000));
    EXPECT_EQ(passesBeforeStop, 1);
    EXPECT_TRUE(boxRefused);
    EXPECT_TRUE(secondRunRefused);
    EXPECT_TRUE(measDisabledAfterStop);
    EXPECT_TRUE(w.cmdMeas->isEnabled());
    EXPECT_TRUE(w.chkLog->isEnabled());
    EXPECT_FALSE(gMeasLogOpen);
    // The file is closed: it can be removed and the records are whole.
    EXPECT_EQ(FileLines().size(), 4);
    EXPECT_TRUE(QFile::remove(gLogSettings[0].FileName));
    // Once the run is over the boxes can be changed again.
    w.chkPhase[0]->setChecked(false);
    EXPECT_FALSE(w.chkPhase[0]->isChecked());
}

TEST_F(MeasWindow, ClosingDuringARunClosesWhenThePassHasReturned)
{
    Clock::SetSpeed(1);
    QPointer<frmMeas> w = Forms::frmMeas();
    w->optMode[1]->setChecked(true);
    w->txtLog->setText(QStringLiteral("3600"));
    bool stillThere = false;
    QObject scope;   // the timers of this test end with it: none fires into a later test
    QTimer::singleShot(200, &scope, [&] {
        w->cmdCancel_Click();
        stillThere = !w.isNull() && w->Running();
    });
    QTimer::singleShot(ScaledMs(20000), &scope, [] { gStopMeas = true; });
    w->cmdMeas_Click();
    EXPECT_TRUE(WaitUntil([&] { return w.isNull() || !w->Running(); }, 120000));
    EXPECT_TRUE(stillThere);
    EXPECT_TRUE(gStopMeas);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(Forms::frmMeasLoaded());
    EXPECT_EQ(FileLines().size(), 4);
}

TEST_F(MeasWindow, CloseStoresTheChoicesAndCancelDoesNot)
{
    gLogSettings[0].Interval = 5;
    {
        QPointer<frmMeas> w = new frmMeas;
        w->chkReadout[ReadPhase]->setChecked(true);
        w->txtLog->setText(QStringLiteral("12"));
        w->cmdCancel_Click();
        EXPECT_EQ(gLogSettings[0].Readout[ReadPhase], 0);
        EXPECT_EQ(gLogSettings[0].Interval, 5);
        delete w;
    }
    QPointer<frmMeas> w = new frmMeas;
    w->chkReadout[ReadPhase]->setChecked(true);
    w->chkLog->setChecked(false);
    w->txtLog->setText(QStringLiteral("12"));
    w->cmdOK_Click();
    EXPECT_TRUE(gStopMeas);
    EXPECT_EQ(gLogSettings[0].Readout[ReadPhase], -1);
    EXPECT_EQ(gLogSettings[0].Phase, (std::array<int, 3>{-1, 0, 0}));
    EXPECT_EQ(gLogSettings[0].Extra, 0);
    EXPECT_EQ(gLogSettings[0].Interval, 12);
    delete w;
}

TEST_F(MeasWindow, SplitPhaseKeepsPhaseBDisabledOnResizeAndActivation)
{
    gPhaseMode = PhaseThree;
    gModelPhaseAngle = 180;
    gLogSettings[0].Phase = {-1, -1, -1};
    frmMeas w;
    w.resize(w.width() + 10, w.height());
    QCoreApplication::processEvents();
    w.Form_Activate();
    w.MeasData(nullptr);
    EXPECT_FALSE(w.chkPhase[1]->isEnabled());
    EXPECT_TRUE(w.chkPhase[2]->isEnabled());
}

TEST_F(MeasWindow, DcActivationLeavesOnlyVoltageCurrentAndPower)
{
    gLogSettings[0].Readout = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    frmMeas w;
    gOutputMode = ModeDc;
    w.Form_Activate();
    for (int k = 0; k < 9; ++k) {
        const bool can = w.chkReadout[size_t(k)]->isEnabled() && w.chkReadout[size_t(k)]->isChecked();
        EXPECT_EQ(can, k == 0 || k == 1 || k == 3) << k;
    }
    EXPECT_EQ(w.Freq->text(), QStringLiteral("DC"));
    EXPECT_EQ(w.chkReadout[0]->text(), QStringLiteral("Voltage (V dc):"));
}

TEST_F(MeasWindow, TheIntervalBoxAndTheFileName)
{
    gLogSettings[0].FileName = QStringLiteral("C:/measurements/x.txt");   // 21 characters
    frmMeas w;
    EXPECT_EQ(w.lblLog->text(), QStringLiteral("...urements/x.txt"));
    w.txtLog->setText(QString());
    EXPECT_EQ(w.txtLog->text(), QStringLiteral("1"));
    w.txtLog->setText(QStringLiteral("5000"));
    EXPECT_EQ(w.txtLog->text(), QStringLiteral("3600"));
}

TEST_F(MeasWindow, TheMeterAndThePassNeverExchangeAtOnce)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gLogSettings[0].Extra = 0;
    auto* meter = new frmWattHour;
    meter->StartWattHour();
    frmMeas w;
    w.optMode[1]->setChecked(true);
    w.txtLog->setText(QStringLiteral("1"));
    QTimer::singleShot(1500, &w, [&] { w.cmdStop_Click(); });
    RunToItsEnd(w);
    meter->StopWattHour();
    const auto [passes, meterLines] = PassesAndMeterLines(Traffic(link.Source().Lines()));
    EXPECT_GE(passes, 2);
    EXPECT_GE(meterLines, 2);
    delete meter;
}

// Beside a standard cycle whose replies come late, the meter's ticks that come during a pass skip with
// the caption "Waiting for Meas cycle", and the meter and the cycle go on taking turns. Each pass's
// frequency reply takes longer than the meter's period, so that a tick falls within every pass: with
// passes and readings of about the same length the two timers can fall into step, each tick coming just
// after a pass.
TEST_F(MeasWindow, BesideACycleTheMetersTicksDuringAPassSayTheyWaitForIt)
{
    Clock::SetSpeed(5);
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    FakeFaults f;
    f.replyDelayMs = 150;
    f.lateAt = QStringLiteral("meas:freq?");
    f.lateAtMs = 1500;
    link.Source().SetFaults(f);
    gLogSettings[0].Extra = 0;
    auto* meter = new frmWattHour;
    meter->StartWattHour();
    frmMeas w;
    w.optMode[1]->setChecked(true);
    w.txtLog->setText(QStringLiteral("1"));
    bool waitedForPass = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (meter->windowTitle() == QLatin1String("Waiting for Meas cycle")) waitedForPass = true;
    });
    look.start(2);
    w.cmdMeas_Click();
    EXPECT_TRUE(WaitUntil([&] { return waitedForPass; }, 20000));
    w.cmdStop_Click();
    EXPECT_TRUE(WaitUntil([&] { return !w.Running(); }, 20000));
    look.stop();
    meter->StopWattHour();
    const auto [passes, meterLines] = PassesAndMeterLines(Traffic(link.Source().Lines()));
    EXPECT_GE(passes, 1);
    EXPECT_GE(meterLines, 2);
    delete meter;
    Clock::SetSpeed(1);
}

// While another window's run goes on, a cycle's turns skip, the caption naming the run, and nothing of
// the cycle's reaches the source; the cycle measures again once the run has ended. The run's own pass (as
// the transient editor asks it of this window) is taken and logged all the same.
TEST_F(MeasWindow, ACyclesTurnsSkipWhileAnotherWindowsRunGoesOn)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    QWidget runWindow;
    runWindow.setWindowTitle(QStringLiteral("Transient List"));
    bool running = true;
    const RunRegistration run(&runWindow, RunKind::Run, [&running] { return running; }, [&running] { running = false; });
    frmMeas w;
    w.optMode[1]->setChecked(true);
    w.txtLog->setText(QStringLiteral("1"));
    link.Source().ClearLog();
    w.cmdMeas_Click();
    EXPECT_TRUE(w.Running());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Waiting for the run in \"Transient List\""));
    WaitUntil([] { return false; }, 2500);   // two more turns of the cycle
    link.WaitForWritten();
    EXPECT_TRUE(Traffic(link.Source().Lines()).isEmpty()) << link.Source().Lines().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(FileLines().size(), 3);   // the header only
    // The run's own pass.
    const MeasPassOutcome own = w.MeasData(nullptr);
    EXPECT_FALSE(own.skipped);
    link.WaitForWritten();
    EXPECT_TRUE(Traffic(link.Source().Lines()).contains(QStringLiteral("meas:freq?")));
    running = false;
    EXPECT_TRUE(WaitUntil([&] { return FileLines().size() == 4; }, 5000));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("AC Source Measurements"));
    w.cmdStop_Click();
    EXPECT_TRUE(WaitUntil([&] { return !w.Running(); }, 5000));
    EXPECT_FALSE(gMeasLogOpen);
}

// "&Meas." (Cycle) clicked inside a wait of another window's run (a run's waits take the operator's clicks)
// starts at once: its turns skip, the caption naming the run, nothing of it reaches the source, and it logs
// once the run has ended. It does not wait for the run's step as for a meter reading.
TEST_F(MeasWindow, ACycleStartedInsideAnotherWindowsRunsWaitStartsAndSkipsItsTurns)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    QWidget runWindow;
    runWindow.setWindowTitle(QStringLiteral("Mil-Std 704 Test Tables"));
    bool running = true;
    const RunRegistration run(&runWindow, RunKind::Run, [&running] { return running; }, [&running] { running = false; });
    frmMeas w;
    w.optMode[1]->setChecked(true);
    w.txtLog->setText(QStringLiteral("1"));
    link.Source().ClearLog();
    bool startedInWait = false;
    QString captionInWait;
    QTimer::singleShot(int(Clock::ToRealMs(200)), &w, [&] {
        w.cmdMeas_Click();
        startedInWait = w.Running();
        captionInWait = w.windowTitle();
    });
    {
        const WindowHandlerScope handler(&runWindow);   // the run waits between two of its polls
        WaitUntil([] { return false; }, 2500);
    }
    EXPECT_TRUE(startedInWait);
    EXPECT_EQ(captionInWait, QStringLiteral("Waiting for the run in \"Mil-Std 704 Test Tables\""));
    EXPECT_TRUE(w.cmdStop->isEnabled());
    link.WaitForWritten();
    EXPECT_TRUE(Traffic(link.Source().Lines()).isEmpty()) << link.Source().Lines().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(FileLines().size(), 3);   // the header only
    running = false;
    EXPECT_TRUE(WaitUntil([&] { return FileLines().size() == 4; }, 5000));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("AC Source Measurements"));
    w.cmdStop_Click();
    EXPECT_TRUE(WaitUntil([&] { return !w.Running(); }, 5000));
}

// "&Meas." clicked (Cycle, through the window system) while a meter query waits for a late reply: the
// click waits for the meter's reading to return, then the cycle starts, and both go on, never at once.
TEST_F(MeasWindow, MeasClickedWhileTheMeterWaitsForAReplyRunsAndTheMeterGoesOn)
{
    Clock::SetSpeed(5);
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    FakeFaults f;
    f.replyDelayMs = 150;
    link.Source().SetFaults(f);
    gLogSettings[0].Extra = 0;
    auto* meter = new frmWattHour;
    meter->StartWattHour();
    frmMeas w;
    w.optMode[1]->setChecked(true);
    w.txtLog->setText(QStringLiteral("1"));
    w.show();
    bool clicked = false, stopped = false;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (clicked || !gWattHourBusy || !ExchangeInUse()) return;
        clicked = true;
        WindowQueue::Click(w.cmdMeas);
    });
    // Stopped 1.5 s after the cycle has started.
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (stopped || !w.Running()) return;
        stopped = true;
        QTimer::singleShot(ScaledMs(1500), &w, [&] { w.cmdStop_Click(); });
    });
    stopper.start(2);
    clicker.start(2);
    EXPECT_TRUE(ServeEventsUntil([&] { return stopped && !w.Running(); }, 60000));
    clicker.stop();
    stopper.stop();
    meter->StopWattHour();
    EXPECT_TRUE(clicked);
    const auto [passes, meterLines] = PassesAndMeterLines(Traffic(link.Source().Lines()));
    EXPECT_GE(passes, 2);
    EXPECT_GE(meterLines, 4);
    delete meter;
    Clock::SetSpeed(1);
}

// "&Meas." asked from code while another window's query waits for its reply: refused at once, the pass's
// note naming the exchange in use; nothing reaches the source and no log is written, then or after.
TEST_F(MeasWindow, MeasAskedWhileAnotherWindowsQueryWaitsIsRefusedAtOnce)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    frmMeas w;
    const StartInWait s = StartWhileAQueryWaits(link, [&] { w.cmdMeas_Click(); }, [&] { return w.lblNote->text(); });
    ASSERT_EQ(StartInWaitProblems(s), QString());
    EXPECT_FALSE(w.Running());
    EXPECT_FALSE(QFile::exists(gLogSettings[0].FileName));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("AC Source Measurements"));
    EXPECT_TRUE(w.cmdMeas->isEnabled());
}

TEST_F(MeasWindow, TheWindowsAreRegisteredByTheNamesTheMenuUses)
{
    Forms::Clear();
    RegisterMeasureWindows();
    RegisterSetupWindows();
    for (const char* name : {"frmMeas", "frmLogger", "frmWattHour"}) EXPECT_TRUE(Forms::Has(QString::fromLatin1(name))) << name;
    Forms::Clear();
}

// A reading the source did not give shows "n/a"; its field of the record is empty, the line keeps its
// columns, a value computed from it (apparent power, the power factor as P / S) is not taken either, and
// the window names them: no box.
TEST_F(MeasWindow, AReadingNotTakenShowsNaAndLeavesItsFieldEmpty)
{
    gFirmwareRevNum = 4.1f;   // the power factor shown is P / S
    gLogSettings[0].Readout[ReadPower] = gLogSettings[0].Readout[ReadApparent] = -1;
    gLogSettings[0].Readout[ReadPowerFactor] = -1;
    struct Case {
        const char* pattern;
        QStringList fields;   // F, V, I, P, S, PF as recorded
        const char* note;
    };
    // The note: %1 is what the source sent when a reply came that is no reading.
    const Case cases[] = {
        {"FETCh:CURRent:AC?", {"60.00", "120.00", "", "0.102", "", ""}, "Not read: Irms A%1, APP PWR A, PF A."},
        {"FETCh:POWer:AC?", {"60.00", "120.00", "1.000", "", "0.120", ""}, "Not read: PWR A%1, PF A."},
        {"MEASure:FREQuency?", {"", "120.00", "1.000", "0.102", "0.120", "0.85"}, "Not read: F (Hz)%1."},
    };
    for (const Case& c : cases) {
        for (const FailedAnswer& a : kFailedAnswers) {
            SCOPED_TRACE(std::string(c.pattern) + " " + a.name);
            FakeLink link;
            ASSERT_TRUE(link.UseLan());
            AnswerWith(link.Source(), QString::fromLatin1(c.pattern), a.reply);
            ClearMsgBoxLog();
            frmMeas w;
            w.cmdMeas_Click();
            const QStringList lines = FileLines();
            ASSERT_EQ(lines.size(), 4);
            const QStringList header = lines[1].split(QLatin1Char('\t'));
            const QStringList record = lines[2].split(QLatin1Char('\t'));
            ASSERT_EQ(record.size(), header.size());
            EXPECT_EQ(record.mid(2), c.fields);
            const QString sent = a.reply && !a.reply->isEmpty() ? QStringLiteral(" (the source sent \"%1\", not a number)").arg(*a.reply)
                                                               : QString();
            EXPECT_EQ(w.lblNote->text(), QString::fromLatin1(c.note).arg(sent));
            EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
            // Each field left empty shows "n/a", each one taken its value.
            const QStringList shown{w.Freq->text(), w.Readout(0, ReadVoltage), w.Readout(0, ReadCurrent),
                                    w.Readout(0, ReadPower), w.Readout(0, ReadApparent), w.Readout(0, ReadPowerFactor)};
            for (qsizetype i = 0; i < shown.size(); ++i)
                EXPECT_EQ(shown[i], c.fields[i].isEmpty() ? QStringLiteral("n/a") : c.fields[i]) << i;
        }
    }
}

// The source lost in a logging cycle, over LAN and RS-232: the pass that lost it logs nothing (the file keeps
// its earlier records byte for byte and gains none), asks nothing more, and the window names the lost source
// and the way back with the time; the cycle goes on until Stop. No box holds the log. Shown modal (as it is
// for old-syntax sources on RS-232), the window keeps the main menu out of reach: the way back closes it first.
TEST_F(MeasWindow, ALostSourceLosesThePassNamingItAndLogsNothing)
{
    struct Case {
        const char* name;
        bool serial;
        bool close;
        const char* note;
        bool modal = false;
    };
    const Case cases[] = {
        {"connection closed", false, true,
         "Source lost: the connection to the source was closed (\"fetc:curr:ac?\"). %1 The pass was not logged; the log "
         "file was left as it was. The cycle goes on. Passes lost since the cycle began: 1."},
        {"no reply at all", false, false,
         "Source lost: \"inst:nsel 1;:meas:volt:ac?\" not sent: the source has not answered \"meas:freq?\". %1 Nothing "
         "was measured or logged; the log file was left as it was. The cycle goes on. Passes lost since the cycle began: 1."},
        {"no reply at all, RS-232", true, false,
         "Source lost: \"inst:nsel 1;:meas:volt:ac?\" not sent: the source has not answered \"meas:freq?\". %1 Nothing "
         "was measured or logged; the log file was left as it was. The cycle goes on. Passes lost since the cycle began: 1."},
        {"no reply at all, RS-232, modal", true, false,
         "Source lost: \"inst:nsel 1;:meas:volt:ac?\" not sent: the source has not answered \"meas:freq?\". %1 Nothing "
         "was measured or logged; the log file was left as it was. The cycle goes on. Passes lost since the cycle "
         "began: 1.",
         true},
    };
    const QString before = QStringLiteral("#2024-05-06 07:08:09#,\"run\"\r\n\"Date\"\t\"Time\"\t\"F (Hz)\"\t\"Vrms (V) [PhA]\"\t"
                                          "\"Irms (A) [PhA]\"\r\n05-06-2024\t07:08:10\t60.00\t120.00\t1.000\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        gLogSettings[0].AppendMode = 1;
        ASSERT_TRUE(WriteText(gLogSettings[0].FileName, before));
        FakeLink link;
        ASSERT_TRUE(c.serial ? link.UseSerial(1) : link.UseLan());
        frmMeas w;
        if (c.modal) w.setWindowModality(Qt::ApplicationModal);
        w.MeasData(nullptr);   // the link in use, as the program's start leaves it (the serial port open)
        link.WaitForWritten();
        link.Source().ClearLog();
        FakeFaults f;
        if (c.close) {
            f.closeAt = QStringLiteral("fetc:curr:ac?");
            f.closeAtCount = 2;
        } else {
            f.silentAt = QStringLiteral("meas:freq?");
            f.silentAtCount = 2;
        }
        link.Source().SetFaults(f);
        w.optMode[1]->setChecked(true);
        // Longer than a lost pass: the window's note is seen before the next pass.
        w.txtLog->setText(QStringLiteral("10"));
        QTimer net;   // a safety net only
        net.setSingleShot(true);
        QObject::connect(&net, &QTimer::timeout, [] { gStopMeas = true; });
        net.start(ScaledMs(30000));
        const qint64 start = Clock::NowMs();
        w.cmdMeas_Click();
        ASSERT_TRUE(WaitUntil([&w] { return w.lblNote->text().contains(QStringLiteral("Source lost: ")); }, ScaledMs(20000)));
        const QString note = w.lblNote->text();
        EXPECT_LT(Clock::NowMs() - start, ScaledMs(20000));
        // The cycle goes on after the lost pass; Stop ends it.
        EXPECT_TRUE(w.Running());
        EXPECT_FALSE(gStopMeas);
        w.cmdStop->click();
        EXPECT_TRUE(WaitUntil([&w] { return !w.Running(); }, ScaledMs(10000)));
        EXPECT_TRUE(w.cmdMeas->isEnabled());
        EXPECT_FALSE(w.cmdStop->isEnabled());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: ")).match(note).hasMatch()) << note.toStdString();
        EXPECT_EQ(note.mid(10), QString::fromLatin1(c.note).arg(QLatin1String(c.modal ? kWayBackFromModalText : kWayBackText)));
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
        // The earlier records byte for byte, the first pass's record, and nothing of the pass that lost the
        // source.
        const QString text = ReadText(gLogSettings[0].FileName);
        EXPECT_TRUE(text.startsWith(before));
        const QStringList added = text.mid(before.size()).split(QStringLiteral("\r\n"));
        ASSERT_EQ(added.size(), 2) << text.toStdString();
        EXPECT_EQ(added[0].split(QLatin1Char('\t')).mid(2), (QStringList{"60.00", "120.00", "1.000"}));
        EXPECT_TRUE(added[1].isEmpty());
        EXPECT_EQ(w.Readout(0, ReadCurrent), QStringLiteral("n/a"));
        EXPECT_FALSE(gMeasLogOpen);
        // After the loss the pass asked nothing more: its current was never asked.
        link.WaitForWritten();
        EXPECT_EQ(Traffic(link.Source().Lines()).count(QStringLiteral("fetc:curr:ac?")), c.close ? 2 : 1);
        TearDown();
    }
}

namespace {
// The records of the measurement log in `lines` (its two header lines and the empty end aside), each its
// fields after the time stamp.
QList<QStringList> LoggedFields(const QStringList& lines)
{
    QList<QStringList> records;
    for (qsizetype i = 2; i < lines.size(); ++i)
        if (!lines[i].isEmpty()) records << lines[i].split(QLatin1Char('\t')).mid(2);
    return records;
}

// The number of passes lost a cycle's note gives ("Passes lost since the cycle began: 3."), 0 when it gives none.
int PassesLostInNote(const QString& note)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Passes lost since the cycle began: (\\d+)\\.")).match(note);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The markers (the way back's checks of the link) among the lines the source received.
int MarkersIn(const QStringList& lines)
{
    int count = 0;
    for (const QString& l : lines) count += l.trimmed().startsWith(QStringLiteral("*ESE?;"), Qt::CaseInsensitive) ? 1 : 0;
    return count;
}
} // namespace

// A logging "Cycle" every 5 s through 10 s of replies 4.5 s late: the cycle goes on, the lost passes log
// nothing and the window counts them; within 40 s after the source answers promptly again three more records
// are logged, every value right, with no click. Late or silent (60 s), each pass writes at most one marker.
// Stop pressed during a lost pass ends the cycle after that pass.
TEST_F(MeasWindow, ALoggingCycleGoesOnThroughLostPassesAndLogsAgainByItself)
{
    Clock::SetSpeed(10);
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    frmMeas w;
    w.optMode[1]->setChecked(true);
    w.txtLog->setText(QStringLiteral("5"));
    QTimer net;   // a safety net only
    net.setSingleShot(true);
    QObject::connect(&net, &QTimer::timeout, &w, [] { gStopMeas = true; });
    net.start(ScaledMs(60000));
    const QStringList right{"60.00", "120.00", "1.000"};
    const auto recordCount = [this] { return LoggedFields(FileLines()).size(); };
    w.cmdMeas_Click();
    ASSERT_TRUE(WaitUntil([&] { return recordCount() >= 1; }, ScaledMs(20000)));

    // 10 s of late replies: passes lost, the cycle on, at most one marker a pass.
    FakeFaults late;
    late.replyDelayMs = 4500;
    link.Source().SetFaults(late);
    link.Source().ClearLog();
    WaitUntil([] { return false; }, 10000);
    EXPECT_TRUE(w.Running());
    const int lostLate = PassesLostInNote(w.lblNote->text());
    EXPECT_GE(lostLate, 1) << w.lblNote->text().toStdString();
    EXPECT_LE(MarkersIn(link.Source().Lines()), lostLate + 1);

    // Prompt again: three more records within 40 s, every value right.
    link.Source().SetFaults({});
    const qsizetype before = recordCount();
    EXPECT_TRUE(WaitUntil([&] { return recordCount() >= before + 3; }, 40000)) << w.lblNote->text().toStdString();
    EXPECT_TRUE(w.Running());
    for (const QStringList& fields : LoggedFields(FileLines())) EXPECT_EQ(fields, right);
    EXPECT_GE(PassesLostInNote(w.lblNote->text()), lostLate);

    // Silent for 60 s: every pass lost, each writing at most one marker.
    FakeFaults silent;
    silent.silent = true;
    link.Source().SetFaults(silent);
    link.Source().ClearLog();
    const qsizetype beforeSilence = recordCount();
    const int lostBefore = PassesLostInNote(w.lblNote->text());
    WaitUntil([] { return false; }, 60000);
    const int lostSilent = PassesLostInNote(w.lblNote->text()) - lostBefore;
    EXPECT_GE(lostSilent, 10);
    EXPECT_LE(MarkersIn(link.Source().Lines()), lostSilent + 1);
    EXPECT_LE(recordCount(), beforeSilence + 1);   // a pass under way when the silence began may still log

    // Stop during a lost pass: the cycle ends after that pass, and no pass begins after it.
    ASSERT_TRUE(WaitUntil([] { return gMeasBusy; }, 10000));
    const int lostAtStop = PassesLostInNote(w.lblNote->text());
    w.cmdStop->click();
    EXPECT_TRUE(w.Running());
    EXPECT_TRUE(WaitUntil([&w] { return !w.Running(); }, ScaledMs(8000)));   // at the end of the pass
    EXPECT_LE(PassesLostInNote(w.lblNote->text()), lostAtStop + 1);
    const qsizetype linesAtEnd = link.Source().Lines().size();
    WaitUntil([] { return false; }, 6000);
    EXPECT_EQ(link.Source().Lines().size(), linesAtEnd);
    EXPECT_FALSE(gMeasLogOpen);
    for (const QStringList& fields : LoggedFields(FileLines())) EXPECT_EQ(fields, right);
    Clock::SetSpeed(1);
}

// A logging run that starts with the connection to the source known closed opens no log: a file to be
// overwritten keeps the run up to the loss, and the window says why. In simulation the log opens as usual.
TEST_F(MeasWindow, ALoggingRunOnAClosedConnectionLeavesTheLogAsItWas)
{
    const QString before = QStringLiteral("#2024-05-06 07:08:09#,\"run\"\r\n\"Date\"\t\"Time\"\t\"F (Hz)\"\r\n"
                                          "05-06-2024\t07:08:10\t60.00\r\n");
    for (const bool overwrite : {true, false}) {
        SCOPED_TRACE(overwrite ? "overwrite" : "append");
        SetUp();
        gLogSettings[0].AppendMode = overwrite ? 0 : 1;
        ASSERT_TRUE(WriteText(gLogSettings[0].FileName, before));
        FakeLink link;
        ASSERT_TRUE(link.UseLan());
        ASSERT_TRUE(link.CloseTakenConnection());
        link.Source().ClearLog();
        frmMeas w;
        for (int mode : {0, 1}) {
            w.optMode[mode]->setChecked(true);
            w.cmdMeas_Click();
            EXPECT_EQ(ReadText(gLogSettings[0].FileName), before);
            EXPECT_EQ(w.lblNote->text(), QStringLiteral("Source lost: the connection to the source was closed. ")
                                             + QLatin1String(kWayBackText)
                                             + QStringLiteral(" Nothing was measured or logged; the log file was left as it was."));
            EXPECT_FALSE(w.Running());
            EXPECT_TRUE(w.cmdMeas->isEnabled());
            EXPECT_TRUE(w.chkLog->isEnabled());
            EXPECT_FALSE(gMeasLogOpen);
        }
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
        TearDown();
    }
    // Simulation: the file is emptied and given its header, then the pass's record.
    SetUp();
    ASSERT_TRUE(WriteText(gLogSettings[0].FileName, before));
    gInterfaceType = InterfaceSimulation;
    frmMeas w;
    w.cmdMeas_Click();
    const QStringList lines = FileLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], QStringLiteral("\"Date\"\t\"Time\"\t\"F (Hz)\"\t\"Vrms (V) [PhA]\"\t\"Irms (A) [PhA]\""));
    EXPECT_EQ(lines[2].split(QLatin1Char('\t')).size(), 5);
}

// A reply that comes after its query's time-out is never logged under another reading: the reading it
// answers is not taken (its field empty, with what is computed from it), every other field holds its own
// query's value, and the pass after the source is prompt again logs what a prompt pass logs.
TEST_F(MeasWindow, ALateReplyIsNeverLoggedUnderAnotherReading)
{
    Clock::SetSpeed(5);
    for (int k : {ReadPhase, ReadPower, ReadApparent, ReadPowerFactor, ReadPeakCurrent, ReadCrestFactor})
        gLogSettings[0].Readout[size_t(k)] = -1;
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    // Each query its own reply.
    const std::pair<const char*, const char*> values[] = {{"measFreq", "60.0"}, {"voltAc", "230.1"}, {"currAc", "5.5"},
                                                          {"phase", "12.5"},    {"powAc", "1.1"},    {"pfac", "0.91"},
                                                          {"ipk", "14.5"},      {"cres", "1.44"}};
    for (const auto& [key, value] : values) link.Source().SetValue(QLatin1String(key), QLatin1String(value));
    frmMeas w;
    // The pass's record; nothing when the pass lost the source (it logs nothing then, and says so).
    auto record = [&]() -> std::optional<QStringList> {
        w.cmdMeas_Click();
        const QStringList lines = FileLines();
        if (lines.size() == 3) return std::nullopt;
        return lines.size() == 4 ? lines[2].split(QLatin1Char('\t')).mid(2) : QStringList{};
    };
    const QStringList prompt = record().value_or(QStringList{});
    ASSERT_EQ(prompt.size(), 1 + 8);
    EXPECT_FALSE(prompt.contains(QString()));

    // The pass's time-out is 2 s: these replies come a second after it.
    struct Case {
        const char* name;
        FakeFaults faults;
        QList<int> notTaken;   // fields that must be empty (the voltage, the apparent power); -1: any may be
        bool mayLose = false;  // the pass may find the link out of step and log nothing
    };
    FakeFaults one;
    one.lateAt = QStringLiteral("volt:ac?");
    one.lateAtMs = 3000;
    FakeFaults every;
    every.replyDelayMs = 3000;
    // Later than the wait for them and their own time-out together.
    FakeFaults everyLater = every;
    everyLater.replyDelayMs = 4500;
    FakeFaults everyLatest = every;
    everyLatest.replyDelayMs = 8000;
    FakeFaults oneLater;
    oneLater.lateAt = QStringLiteral("fetc:curr:ac?");
    oneLater.lateAtMs = 4500;
    oneLater.lateRepeat = 1;
    FakeFaults twoLost;
    twoLost.unansweredAt = QStringLiteral("fetc:");
    twoLost.unansweredRepeat = 2;
    FakeFaults markerLate;
    markerLate.unansweredAt = QStringLiteral("volt:ac?");
    markerLate.unansweredRepeat = 1;
    markerLate.lateAt = QStringLiteral("*ESE");
    markerLate.lateAtMs = 4500;
    markerLate.lateRepeat = 1;
    // The current answered 2.5 s late: the pass asks it once more, and the repeat reads its own reply.
    FakeFaults repeated;
    repeated.lateAt = QStringLiteral("fetc:curr:ac?");
    repeated.lateAtMs = 2500;
    repeated.lateRepeat = 1;
    // A source keeping IEEE 488.2's rules: the reply a new message interrupts is dropped (-410), and a query
    // after "*IDN?" in one message is not answered (-440); the way back's own entries are never the pass's.
    FakeFaults strictLater = everyLater;
    strictLater.ieee4882 = true;
    const Case cases[] = {{"the voltage late", one, {1, 5}},
                          {"every reply late", every, {-1}, true},
                          {"every reply 4.5 s late", everyLater, {-1}, true},
                          {"every reply 8 s late", everyLatest, {-1}, true},
                          {"the current 4.5 s late", oneLater, {-1}, true},
                          {"two queries lost in a row", twoLost, {-1}},
                          {"a marker late", markerLate, {-1}, true},
                          {"the repeat of an empty reply", repeated, {-1}},
                          {"every reply 4.5 s late, IEEE 488.2's rules", strictLater, {-1}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.Source().SetFaults(c.faults);
        const std::optional<QStringList> taken = record();
        if (!taken) {
            // Lost: the window names the way back and never the program's own check of the link.
            EXPECT_TRUE(c.mayLose);
            const QString note = w.lblNote->text();
            EXPECT_TRUE(note.startsWith(QStringLiteral("Source lost: ")) && note.contains(QStringLiteral("\"Verify Connection...\"")))
                << note.toStdString();
            EXPECT_FALSE(note.contains(QStringLiteral("*ESE"), Qt::CaseInsensitive)) << note.toStdString();
        }
        const QStringList late = taken.value_or(prompt);
        ASSERT_EQ(late.size(), prompt.size());
        for (qsizetype i = 0; i < late.size(); ++i) {
            if (c.notTaken.contains(int(i))) {
                EXPECT_EQ(late[i], QString()) << i;
            } else if (c.notTaken.contains(-1)) {
                EXPECT_TRUE(late[i].isEmpty() || late[i] == prompt[i]) << i << " " << qPrintable(late[i]);
            } else {
                EXPECT_EQ(late[i], prompt[i]) << i;
            }
        }
        FakeFaults rules;
        rules.ieee4882 = c.faults.ieee4882;
        link.Source().SetFaults(rules);
        // The next pass, once the source has caught up with what it still had on its way.
        WaitUntil([&] { return !link.Source().HoldsReplies(); }, 12000);
        EXPECT_EQ(record(), std::optional<QStringList>(prompt));
        EXPECT_TRUE(link.Source().ErrorQueue().isEmpty()) << qPrintable(link.Source().ErrorQueue().join('|'));
    }
    Clock::SetSpeed(1);
}

// A source that leaves every readout unanswered (the measurement trigger answered): a readout costs its own
// time-out and its repeat's, no more; a source gone silent loses a cycle's pass within two time-outs of the
// pass's first query.
TEST_F(MeasWindow, AnUnansweredReadoutCostsItsOwnTimeOutAndItsRepeat)
{
    Clock::SetSpeed(20);
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    FakeFaults unanswered;
    unanswered.unansweredAt = QStringLiteral("fetc:|volt:ac?");
    link.Source().SetFaults(unanswered);
    frmMeas w;
    w.chkLog->setChecked(false);
    const qint64 start = Clock::NowMs();
    w.cmdMeas_Click();
    const qint64 took = Clock::NowMs() - start;
    const QStringList log = link.Source().Lines();
    // Each readout asked at most twice (the repeat of an empty reply): two time-outs of 2 s each.
    QStringList asked = log.filter(QRegularExpression(QStringLiteral("fetc:|volt:ac\\?")));
    asked.removeDuplicates();
    const qsizetype readouts = asked.size();
    ASSERT_GT(readouts, 0) << log.join('|').toStdString();
    EXPECT_LE(took, qint64(readouts) * 2 * 2000 + ScaledMs(qint64(readouts) * 400)) << readouts << " readouts";

    // Silent from the second pass of a cycle on: the pass lost within two time-outs of its first query, the
    // cycle going on until Stop.
    link.Source().SetFaults({});
    FakeFaults silent;
    silent.silentAt = QStringLiteral("meas:freq?");
    silent.silentAtCount = 2;
    link.Source().SetFaults(silent);
    link.Source().ClearLog();
    w.optMode[1]->setChecked(true);
    w.txtLog->setText(QStringLiteral("10"));   // longer than a lost pass: its note is seen before the next
    QTimer net;   // a safety net only
    net.setSingleShot(true);
    QObject::connect(&net, &QTimer::timeout, [] { gStopMeas = true; });
    net.start(ScaledMs(30000));
    w.cmdMeas_Click();
    EXPECT_TRUE(WaitUntil([&w] { return w.lblNote->text().contains(QStringLiteral("Source lost: ")); }, ScaledMs(30000)));
    const qint64 ended = Clock::NowMs();
    EXPECT_TRUE(w.Running());
    w.cmdStop->click();
    EXPECT_TRUE(WaitUntil([&w] { return !w.Running(); }, ScaledMs(10000)));
    const QList<FakeLogEntry> entries = link.Source().Log();
    qint64 firstAt = -1;
    int seen = 0;
    for (const FakeLogEntry& e : entries)
        if (e.text().trimmed() == QLatin1String("meas:freq?") && ++seen == 2) firstAt = e.timeMs;
    ASSERT_GE(firstAt, 0);
    EXPECT_LE(ended - firstAt, 2 * 2000 + ScaledMs(qint64(400)));
    Clock::SetSpeed(1);
}

// SCPI's codes for a value the source does not have: a logging "Cycle" whose current is answered 9.91E37
// ("not a number"), 9.9E37 and -9.9E37 (the infinities), then 1e39 (beyond the range of a single), then
// 1e-308 (a reading, too small to show). No field of any record holds a value the source did not give, nor
// one computed from it (the apparent power, the power factor as P / S): those are empty and "n/a", and the
// note names what the source sent.
TEST_F(MeasWindow, ACycleLogsNoValueTheSourceDidNotGive)
{
    Clock::SetSpeed(5);
    gFirmwareRevNum = 4.1f;   // the power factor shown is P / S
    gLogSettings[0].Readout[ReadPower] = gLogSettings[0].Readout[ReadApparent] = -1;
    gLogSettings[0].Readout[ReadPowerFactor] = -1;
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    const auto& kReplies = kScpiCodeReplies;
    constexpr int kPasses = int(std::size(kScpiCodeReplies));
    frmMeas w;
    // What the window showed for each pass, taken as the next pass asks its current (and after the last).
    QStringList notes, currents, apparents;
    auto shown = [&] {
        notes << w.lblNote->text();
        currents << w.Readout(0, ReadCurrent);
        apparents << w.Readout(0, ReadApparent);
    };
    int asked = 0;
    link.Source().Register(QStringLiteral("FETCh:CURRent:AC?"), [&](FakeSource& src, const ScpiCommand&) {
        if (asked > 0) shown();
        src.Reply(QString::fromLatin1(kReplies[std::min(asked, kPasses - 1)].reply));
        if (++asked == kPasses) w.cmdStop_Click();   // the pass goes on to its end and is logged
    });
    w.optMode[1]->setChecked(true);
    w.txtLog->setText(QStringLiteral("1"));
    QTimer net;   // a safety net only
    net.setSingleShot(true);
    QObject::connect(&net, &QTimer::timeout, [] { gStopMeas = true; });
    net.start(ScaledMs(60000));
    RunToItsEnd(w);
    shown();
    ASSERT_EQ(asked, kPasses) << "the cycle ended with: " << w.lblNote->text().toStdString();
    const QStringList lines = FileLines();
    ASSERT_EQ(lines.size(), 2 + kPasses + 1);
    ASSERT_EQ(notes.size(), kPasses);
    for (int i = 0; i < kPasses; ++i) {
        SCOPED_TRACE(kReplies[i].reply);
        const QStringList fields = lines[2 + i].split(QLatin1Char('\t')).mid(2);   // F, V, I, P, S, PF
        if (kReplies[i].meaning) {
            EXPECT_EQ(fields, (QStringList{"60.00", "120.00", "", "0.102", "", ""}));
            EXPECT_EQ(currents[i], QStringLiteral("n/a"));
            EXPECT_EQ(apparents[i], QStringLiteral("n/a"));
            EXPECT_EQ(notes[i], QStringLiteral("Not read: Irms A (the source sent %1, %2), APP PWR A, PF A.")
                                    .arg(QString::fromLatin1(kReplies[i].reply), QString::fromLatin1(kReplies[i].meaning)));
        } else {
            // A current of 0: S is raised to the real power, and the power factor is P / S.
            EXPECT_EQ(fields, (QStringList{"60.00", "120.00", "0.000", "0.102", "0.102", "1.00"}));
            EXPECT_EQ(currents[i], QStringLiteral("0.000"));
            EXPECT_EQ(notes[i], QString());
        }
    }
    Clock::SetSpeed(1);
}

// V x I beyond the single range (both readings, each below SCPI's codes) is no apparent power: "n/a", its
// field empty, and so is the power factor made of it; a voltage the source did not give makes none either.
TEST_F(MeasWindow, AnApparentPowerBeyondTheSingleRangeIsNoValue)
{
    gFirmwareRevNum = 4.1f;
    gLogSettings[0].Readout[ReadPower] = gLogSettings[0].Readout[ReadApparent] = -1;
    gLogSettings[0].Readout[ReadPowerFactor] = -1;
    struct Case {
        const char* volts;
        const char* amps;
        QStringList fields;   // V, I, P, S, PF
        const char* note;
    };
    const Case cases[] = {
        {"9.8E37", "1000", {"98000000000000000000000000000000000000.00", "1000.000", "0.102", "", ""}, "Not read: APP PWR A, PF A."},
        {"9.91E37", "2.000", {"", "2.000", "0.102", "", ""},
         "Not read: Vrms A (the source sent 9.91E37, not a number), APP PWR A, PF A."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volts);
        FakeLink link;
        ASSERT_TRUE(link.UseLan());
        AnswerWith(link.Source(), QStringLiteral("FETCh:VOLTage:AC?"), QString::fromLatin1(c.volts));
        AnswerWith(link.Source(), QStringLiteral("FETCh:CURRent:AC?"), QString::fromLatin1(c.amps));
        frmMeas w;
        w.cmdMeas_Click();
        const QStringList lines = FileLines();
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[2].split(QLatin1Char('\t')).mid(3), c.fields);
        EXPECT_EQ(w.Readout(0, ReadApparent), QStringLiteral("n/a"));
        EXPECT_EQ(w.Readout(0, ReadPowerFactor), QStringLiteral("n/a"));
        EXPECT_EQ(w.lblNote->text(), QString::fromLatin1(c.note));
    }
}

// A source without "*ESE" (the way back's check of the link goes unanswered) and one reply late: the pass
// that finds the link out of step asks nothing more, so it takes at most its first unanswered query's
// time-out and one wait for the check, not one a readout; it logs nothing and names the way back, never
// the check itself.
TEST_F(MeasWindow, APassThatFindsTheLinkOutOfStepAsksNothingMore)
{
    Clock::SetSpeed(5);
    for (int k : {ReadPhase, ReadPower, ReadApparent, ReadPowerFactor, ReadPeakCurrent, ReadCrestFactor})
        gLogSettings[0].Readout[size_t(k)] = -1;
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    frmMeas w;
    w.cmdMeas_Click();
    ASSERT_EQ(FileLines().size(), 4);
    FakeFaults f;
    f.noEse = true;
    f.lateAt = QStringLiteral("fetc:volt:ac?");
    f.lateAtMs = 4500;
    f.lateRepeat = 1;
    link.WaitForWritten();
    link.Source().SetFaults(f);
    link.Source().ClearLog();
    const qint64 start = Clock::NowMs();
    w.cmdMeas_Click();
    const qint64 took = Clock::NowMs() - start;
    link.WaitForWritten();
    // The late query's 2 s, and one wait of the owed time-out for the check (longer only while bytes come).
    EXPECT_LE(took, 2000 + 2000 + ScaledMs(qint64(1500))) << took;
    EXPECT_EQ(FileLines().size(), 3);   // the header the run wrote, and no record
    const QStringList asked = Traffic(link.Source().Lines());
    EXPECT_EQ(asked.filter(QRegularExpression(QStringLiteral("^fetc:"), QRegularExpression::CaseInsensitiveOption)),
              QStringList{"fetc:volt:ac?"})
        << asked.join(QLatin1Char('|')).toStdString();
    const QString note = w.lblNote->text();
    EXPECT_TRUE(note.startsWith(QStringLiteral("Source lost: \"fetc:volt:ac?\" not sent: "))) << note.toStdString();
    EXPECT_TRUE(note.contains(QString::fromLatin1(kWayBackText))) << note.toStdString();
    EXPECT_FALSE(note.contains(QStringLiteral("*ESE"), Qt::CaseInsensitive)) << note.toStdString();
    Clock::SetSpeed(1);
}

// "&Meas." (Once) clicked as the operator clicks it, through the window system's queue, while a reading of
// the watt-hour meter waits for a late reply: the click waits for that reading (the meter's tick is a handler
// in progress) and is taken once it has returned, at the top of the program's loop; the pass then runs whole,
// and the caption never says it waits for the meter.
TEST_F(MeasWindow, MeasClickedThroughTheQueueWhileAMeterReadingWaitsRunsAfterIt)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    FakeFaults late;
    late.lateAt = QStringLiteral("whm:etim?");
    late.lateAtMs = 1000;
    late.lateRepeat = 1;
    link.Source().SetFaults(late);
    frmMeas w;
    w.show();
    QStringList captions;
    QObject::connect(&w, &QWidget::windowTitleChanged, [&](const QString& t) { captions << t; });
    bool meterBusyAtPress = true;
    int depthAtPress = -1;
    QObject::connect(w.cmdMeas, &QPushButton::pressed, [&] {
        meterBusyAtPress = gWattHourBusy;
        depthAtPress = WaitDepth();
    });
    auto* meter = new frmWattHour;
    meter->StartWattHour();
    bool queued = false;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (queued || !gWattHourBusy || ExchangeWaitingQuery() != QLatin1String("whm:etim?")) return;
        queued = true;
        WindowQueue::Click(w.cmdMeas);
    });
    clicker.start(1);
    EXPECT_TRUE(ServeEventsUntil([&] { return queued && depthAtPress >= 0 && !w.Running() && FileLines().size() == 4; },
                                 ScaledMs(10000)));
    clicker.stop();
    meter->StopWattHour();
    EXPECT_TRUE(queued);
    EXPECT_FALSE(meterBusyAtPress);
    EXPECT_EQ(depthAtPress, 0);
    EXPECT_EQ(FileLines().size(), 4);
    EXPECT_FALSE(captions.contains(QStringLiteral("Waiting for WHM Meas"))) << qPrintable(captions.join(QLatin1Char('|')));
    const auto [passes, meterLines] = PassesAndMeterLines(Traffic(link.Source().Lines()));
    EXPECT_EQ(passes, 1);
    EXPECT_GE(meterLines, 1);
    delete meter;
}
