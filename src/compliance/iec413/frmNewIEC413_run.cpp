// The IEC 61000-4-13 run: the source is prepared and pre-checked, each ticked group is programmed,
// started on the source's test mode, counted down with scope refreshes and polled until idle; the
// operator gives the verdicts. Stop ends it at the next check, Pause holds the source.
#include "compliance/iec413/frmNewIEC413.h"
#include "compliance/iec413/iec413_results.h"
#include "compliance/iec413/iec413_run.h"

#include "compliance/services/testframe.h"
#include "compliance/services/testreport.h"
#include "compliance/services/testrun.h"
#include "compliance/services/testwindow.h"
#include "core/conversions.h"
#include "io/queryanswer.h"
#include "link/reading.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "shell/outputindicator.h"
#include "link/predicates.h"
#include "io/readpass.h"
#include "shell/stringtable.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/widgets/grid.h"
#include "platform/system/leadingnumber.h"
#include "platform/events/msgbox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

const char* const kEutTitle = "EN 61000-4-13";

QString Now() { return ReportDateTime(QDateTime::currentDateTime()); }

// A command of a handler that runs inside the run's waits (Stop, Pause): the plain exchange's, not the run's.
void HandlerSend(const QString& c) { SendCommandNoCheck(0, c); }

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// ---- Handlers.

void frmNewIEC413::mnuRAll_Click()
{
    if (TestRunning || !mStartGate->Admit()) return;
    if (chkMode[GroupMeister]->isChecked()) {
        const int range = ZeroMeisterStep(Settings.MEISTERFREQ);
        if (range != 0) {
            MsgBox(ZeroMeisterStepText(range), vbExclamation, gAppTitle);
            return;
        }
    }
    cmdStart->setEnabled(false);
    mnuRAll->setEnabled(false);
    mnuRStop->setEnabled(true);
    cmdAbort->setEnabled(true);
    SetPauseLook(false, true);
    for (int k = 0; k < 3; ++k) fraIEC413[size_t(k)]->setEnabled(false);
    RunIEC413Test();
    cmdStart->setEnabled(true);
    mnuRAll->setEnabled(true);
    cmdPrint->setEnabled(true);
    mnuFPrint->setEnabled(true);
    for (int k = 0; k < 3; ++k) fraIEC413[size_t(k)]->setEnabled(true);
    // Stop and Pause mean nothing without a run.
    mnuRStop->setEnabled(false);
    cmdAbort->setEnabled(false);
    SetPauseLook(false, false);
}

void frmNewIEC413::mnuRStop_Click()
{
    StopRequested = true;
    HandlerSend(QStringLiteral("abort"));
    // The run sends nothing more of its own: it unwinds to its end sequence.
    if (mPass) mPass->Halt();
    ReportData.EndTime = Now();
    SetPauseLook(false, false);
}

void frmNewIEC413::cmdPause_Click()
{
    cmdPause->setEnabled(false);
    HandlerSend(QStringLiteral("iec413:paus 1"));
    SetPauseLook(true, false);
    MsgBox(QStringLiteral("IEC61000-413 Execution paused at user request.\r\nPress OK button to resume execution."), vbOKOnly,
           gAppTitle);
    HandlerSend(QStringLiteral("iec413:paus 0"));
    SetPauseLook(false, true);
}

void frmNewIEC413::SetPauseLook(bool paused, bool enabled)
{
    cmdPause->setText(paused ? QStringLiteral("Paused...") : QStringLiteral("Pause"));
    cmdPause->setStyleSheet(paused ? QStringLiteral("background-color: rgb(255, 192, 192);")
                                   : QStringLiteral("background-color: rgb(192, 255, 192);"));
    cmdPause->setEnabled(enabled);
}

void frmNewIEC413::SetLabel(QLabel* label, const QString& text, const QColor& colour)
{
    ShowColouredResult(label, text, colour);
}

void frmNewIEC413::ShowGroupResult(int group, bool passed)
{
    SetLabel(lblTestResult[size_t(group)], LoadResString(passed ? 2011 : 2012), passed ? ResultColour::Passed : ResultColour::Failed);
}

void frmNewIEC413::ClearGrid(Grid& grid) { grid.clearTexts(1, 1, grid.maxRows(), grid.maxCols()); }

void frmNewIEC413::FillReportRecord()
{
    Iec413ReportData& r = ReportData;
    r.Header1 = gReportHeader[0];
    r.Header2 = gReportHeader[1];
    r.Title = LoadResString(2108);
    r.TestFile = QFileInfo(TestFileName).fileName();
    r.TestType = LoadResString(2109) + QStringLiteral(" - ") + optClass[size_t(SelectedClass())]->text().remove(QLatin1Char('&'));
    r.NominalVoltage = ReportNumberText(txtParm[0]->text());
    // As the nominal voltage beside it: with the operator's decimal mark.
    r.NominalFrequency = ToLocaleDecimal(optFrequency[0]->isChecked() ? QStringLiteral("50.0") : QStringLiteral("60.0"));
    r.TestResult.clear();
    r.EUT = txtEUT->text();
    r.TestedBy = txtTestedBy->text();
    r.Comment = txtComment->text();
    r.TestSite = txtSite->text();
    r.Temperature = txtTemp->text();
    r.Humidity = txtHumidity->text();
    r.Pressure = txtPressure->text();
    r.StartTime = Now();
    r.EndTime.clear();
    r.Source.TakeAtRunStart();
    // The regulation check of an earlier run is not this one's.
    r.RegulationCheck.clear();
    for (int k = 0; k < 4; ++k) r.Selected[size_t(5 + k)] = chkOptions[size_t(k)]->isChecked() ? 1 : 0;
    for (int g = 0; g < kTestGroupCount; ++g) {
        r.Selected[size_t(g)] = chkMode[size_t(g)]->isChecked() ? 1 : 0;
        r.GroupResult[size_t(g)] = LoadResString(2320);
    }
    r.PhaseMode = QString::number(gPhaseMode);
}

// ---- The run.

void frmNewIEC413::ThrowIfStopped()
{
    // A reply the source left out ends the run as a Stop does (the run's read pass keeps it); so does an end
    // the run's outcome already holds (a refusal its own read took).
    if (StopRequested || ReadPass::LinkLost() || mRun.EndOfRun().Ended()) throw RunEnded{};
}

void frmNewIEC413::RunSend(const QString& command)
{
    // After a Stop (or a close) the run sends nothing more of its own: it unwinds to the end sequence.
    ThrowIfStopped();
    mRun.SendNoCheck(0, command);
}

void frmNewIEC413::FailRun(const QString& text)
{
    mRun.EndOfRun().Fail(text);
    SetStatus(Iec413EndTextsFor(mRun.TheEnd(), mGroup).cause);
    throw RunEnded{};
}

void frmNewIEC413::EndIfRefused()
{
    ThrowIfStopped();
    const RunErrors errors = mRun.EndOfRun().ReadErrors();
    // A read the source left unanswered is the pass's lost reply (or noted as the run's).
    ThrowIfStopped();
    if (!mRun.TakeEndsRun(errors)) return;
    // The refusal is named now, and again once the end sequence has gone out.
    if (mRun.Refused()) SetStatus(Iec413EndTextsFor(mRun.TheEnd(), mGroup).cause);
    throw RunEnded{};
}

void frmNewIEC413::ModeOffWait()
{
    const int seconds = TestModeOffSeconds(gWaveListCount, UsesNewSyntax());
    SetStatus(TestModeOffText(seconds));
    Delay(float(seconds) * 1000.0f);
}

void frmNewIEC413::RunIEC413Test()
{
    StopRequested = false;
    TestRunning = true;
    const auto scope = mRun.Begin();
    mRunClass = Class1;
    mAskAtEnd = false;
    mGroup = -1;
    for (QLabel* l : lblTestResult) SetLabel(l, QString(), ResultColour::Busy);
    SetLabel(lblRegulationResult, QString(), ResultColour::Busy);
    FillReportRecord();
    // What an earlier run measured is not this run's.
    Results.VthdReading = {};
    Results.VthdOrdersMeasured = {};
    Results.SweepMeasured = {};
    Results.ResonanceMeasured = {};
    Results.SweepData = {};
    Results.SweepRows.fill(kSweepPointsAtLoad);
    Results.ResonanceData = {};
    tbsPhaseResults_Click();
    Results.TraceMeasured = false;
    bool nominalRefused = false;
    {
        // One pass: once the source leaves a reply out, nothing more of the run is sent or asked, and the
        // run ends at its next check; the end sequence then goes out (outside the pass).
        mPass.emplace(QStringLiteral("IEC 61000-4-13 test"));
        try {
            // What the queue holds before the run's first command is not the run's.
            if (mRun.DiscardEndsRun()) throw RunEnded{};
            if (gSeries != QLatin1String("HVT")) RunSend(QStringLiteral("trace:del:all"));
            if (!CheckNominalVoltage(0)) {
                nominalRefused = !ReadPass::LinkLost();
                // The entry was refused with a box of its own: the run ends without a text of its own.
                if (nominalRefused) mRun.EndOfRun().Fail(QString());
                throw RunEnded{};
            }
            PrepareRun();
            for (const Iec413GroupRun& group : Iec413GroupRuns()) RunGroup(group);
            FinalResult();
        } catch (const RunEnded&) {
        }
        if (ReadPass::LinkLost()) mRun.NoteLoss(ReadPass::Loss());
        mPass.reset();
    }
    EndSequence(nominalRefused);
}

void frmNewIEC413::PrepareRun()
{
    const bool source = SourceConnected();
    gFreq = optFrequency[1]->isChecked() ? 60.0f : 50.0f;
    // A reply that is no reading is no frequency: not the same.
    const bool same = source && mRun.Ask(0, QStringLiteral("freq?"), 2).Reading().ValueOr(-1.0f) == gFreq;
    ThrowIfStopped();
    if (!same) {
        RunSend(QStringLiteral("iec413:stat off"));
        ModeOffWait();
        RunSend(QStringLiteral("freq ") + FormatNumber(gFreq, QStringLiteral("##0.0")));
    }
    if (gOutputOn == 0) {
        RunSend(QStringLiteral("outp 1"));
        gOutputOn = 1;
        UpdateOutputIndicator(this);
    }
    PreTestDelay = PreTestDelayOf(txtPreTest->text());
    if (ToInt16(double(ToSingle(txtPreTest->text()))) == 0) txtPreTest->setText(QStringLiteral("1"));

    // Source regulation.
    Iec413ReportData& r = ReportData;
    if (chkOptions[3]->isChecked()) {
        r.Selected[8] = 1;
        SetLabel(lblRegulationResult, LoadResString(2057), ResultColour::Busy);
        DoEvents();
        const Iec413Regulation check = CheckSourceRegulation(gPhase[0].Voltage);
        ThrowIfStopped();
        if (check.outcome == Iec413Regulation::NotMeasured) {
            // A reply without a number is no reading of 0 V: nothing was judged, and the record says why.
            SetLabel(lblRegulationResult, QLatin1String(kNotMeasuredText), ResultColour::Busy);
            r.RegulationCheck = LoadResString(2056) + lblRegulationResult->text() + QStringLiteral(": ")
                                + Iec413RegulationUnreadText(check.reply);
        } else {
            const bool pass = check.outcome == Iec413Regulation::Passed;
            SetLabel(lblRegulationResult, LoadResString(pass ? 2011 : 2012), pass ? ResultColour::Passed : ResultColour::Failed);
        }
    } else {
        r.Selected[8] = 0;
        SetLabel(lblRegulationResult, LoadResString(2010), ResultColour::Busy);
    }
    if (r.RegulationCheck.isEmpty()) r.RegulationCheck = LoadResString(2056) + lblRegulationResult->text();

    SetLabel(lblResult, LoadResString(2067), ResultColour::Busy);
    for (QLabel* l : lblTestResult) SetLabel(l, QString(), ResultColour::Busy);

    // Voltage distortion.
    if (chkOptions[2]->isChecked()) {
        r.Selected[7] = 1;
        if (gPhaseMode == PhaseThree) {
            ThrowIfStopped();
            MeasureVTHD(2);
            if (!IsSplitPhase(gModelIndex)) MeasureVTHD(1);
        }
        ThrowIfStopped();
        MeasureVTHD(0);
        ThrowIfStopped();
    } else {
        r.Selected[7] = 0;
        ClearGrid(*grdVoltTHD);
        SetupVTHDGrid();
        SetLabel(lblTHDResult, LoadResString(2010), ResultColour::Busy);
    }

    // Reference impedance.
    if (chkOptions[1]->isChecked()) {
        r.Selected[6] = 1;
        if (gZnetOption) {
            RunSend(QStringLiteral("outp:znet eng"));
            RunSend(QStringLiteral("volt:ac ") + FormatNumber(gPhase[0].Voltage, QStringLiteral("##0.0")));
        } else {
            ThrowIfStopped();
            SetReferenceImpedance();
        }
    } else {
        r.Selected[6] = 0;
        RunSend(gZnetOption ? QStringLiteral("outp:znet byp") : QStringLiteral("outp:imp:stat off"));
    }

    // The acquisition interval: the source's smallest, asked again while its reply is empty, at most
    // kConfirmTries times. A reply the source leaves out ends the run as lost.
    if (source) {
        const QString query = QStringLiteral("sens:swe:tint? min");
        // A reply that is no reading is taken as an empty one: asked again, and never sent back.
        SourceReading reply;
        for (int tries = 1; tries <= kConfirmTries && !reply.Taken(); ++tries) {
            ThrowIfStopped();
            reply = mRun.Ask(0, query, 2).Reading();
            ThrowIfStopped();
            DoEvents();
        }
        if (reply.state() == SourceReading::State::Empty || reply.state() == SourceReading::State::NoReply)
            FailRun(IntervalNotGivenText(query));
        if (!reply.Taken()) FailRun(QStringLiteral("The source gave no acquisition interval: ") + reply.Cause() + QLatin1Char('.'));
        RunSend(QStringLiteral("sens:swe:tint ") + reply.AsWritten());
    }

    mRunClass = SelectedClass();
    RunSend(QStringLiteral("iec413:stat off"));
    ModeOffWait();
    RunSend(ClassCommand(mRunClass));
    ProgressBar1->setMinimum(0);
    ProgressBar1->setVisible(true);
    RunSend(QStringLiteral("trig:sync:sour imm"));
}

bool frmNewIEC413::BeginGroup(int group)
{
    if (!chkMode[size_t(group)]->isChecked()) {
        ReportData.Selected[size_t(group)] = 0;
        SetLabel(lblTestResult[size_t(group)], LoadResString(2010), ResultColour::Busy);
        ReportData.GroupResult[size_t(group)] = LoadResString(2010);
        return false;
    }
    ReportData.Selected[size_t(group)] = 1;
    // On the cyan the run gave it: the frame is locked while the run goes, and a label without colours of
    // its own would read grey on grey.
    SetLabel(lblTestResult[size_t(group)], LoadResString(2067), ResultColour::Busy);
    mGroup = group;
    return true;
}

void frmNewIEC413::ProgramGroup(int group)
{
    const bool ranges = group == GroupSweep || group == GroupHarmonics || group == GroupMeister;
    if (!UserProgrammedClass(mRunClass)) {
        if (ranges) SendStepList(group);
        if (!SendDwellPause(group)) {
            ThrowIfStopped();
            // The source never took the times: the run ends as stopped, saying which group.
            FailRun(DwellPauseRefusedText(group));
        }
    } else {
        if (group == GroupSweep) CheckSweepGrid();
        if (group == GroupHarmonics) {
            CheckInterharmonicGrid();
            CheckHarmonicGrid();
        }
        if (group == GroupMeister) CheckMeisterGrid();
        SendTestLevels(group);
    }
    if (group == GroupHarmonics && HarmonicTableChoiceShown(UsesNewSyntax(), gFirmwareRevNum))
        RunSend(HarmonicTableCommand(SelectedHarmonicTable()));
}

void frmNewIEC413::StartWaits(int group)
{
    const WaitCursor busy;
    SetStatus(LoadResString(2323));
    Delay(float(GroupSetupMs(group, UsesNewSyntax())));
    SetStatus(PreTestDelayText(PreTestDelay));
    WaitSeconds(float(PreTestDelay));
}

void frmNewIEC413::ConfirmedStart(int group, const Iec413GroupPart& part)
{
    const bool source = SourceConnected();
    const QString name = SourceGroupName(group, part.interharmonics);
    // A source that answers but never takes the group ends the run after kConfirmTries tries. What the
    // select and the test mode's start make the source queue ends the run naming it (EndIfRefused); a reply
    // or a check the source leaves out ends it as lost.
    for (int tries = 1;; ++tries) {
        ThrowIfStopped();
        if (tries > kConfirmTries) FailRun(GroupNotStartedText(group, name));
        SelectGroupPart(group, part);
        WaitSeconds(1);
        EndIfRefused();
        // In simulation the source is taken to have the group it was given.
        const QString groupQuery = QStringLiteral("iec413:group?");
        const StateReply reply = source ? mRun.Ask(0, groupQuery, 2).State() : SimulatedState(groupQuery, name);
        ThrowIfStopped();
        if (!reply.Contains(name, Qt::CaseInsensitive)) continue;
        RunSend(QStringLiteral("iec413:stat on"));
        StartWaits(group);
        // A test mode the source refused ends the run naming its text, whatever its state says.
        EndIfRefused();
        const QString stateQuery = QStringLiteral("iec413:stat?");
        const StateReply state = source ? mRun.Ask(0, stateQuery, 2).State() : SimulatedState(stateQuery, QStringLiteral("1"));
        ThrowIfStopped();
        if (state.Contains(QStringLiteral("0"))) continue;
        return;
    }
}

void frmNewIEC413::Countdown(qint32 count, const std::function<QString(qint32)>& text,
                             const std::function<void(qint32&)>& refresh)
{
    for (qint32 k = 1; k <= count; ++k) {
        SetStatus(text(k));
        mRun.Wait(1);
        ProgressBar1->setValue(std::min(ProgressBar1->value() + 1, ProgressBar1->maximum()));
        ThrowIfStopped();
        if (refresh) refresh(k);
    }
}

bool frmNewIEC413::RunIdle(int group, qint64 deadlineMs)
{
    const StateReply reply = mRun.Ask(0, QStringLiteral("iec413:run?"), 2).State();
    ThrowIfStopped();
    if (reply.StartsWith(QStringLiteral("IDLE"), Qt::CaseInsensitive)) return true;
    if (Clock::NowMs() > deadlineMs) FailRun(GroupNotEndedText(group));
    return false;
}

void frmNewIEC413::FinishPoll(int group, bool waitBeforeQuery)
{
    if (SourceConnected()) {
        const qint64 deadline = Clock::NowMs() + qint64(kGroupEndSeconds) * 1000;
        for (;;) {
            ThrowIfStopped();
            DoEvents();
            if (waitBeforeQuery && !mRun.Wait(1)) throw RunEnded{};
            if (RunIdle(group, deadline)) break;
        }
    }
    ProgressBar1->setValue(ProgressBar1->minimum());
}

void frmNewIEC413::EndGroup(int group)
{
    if (UserProgrammedClass(mRunClass)) {
        RunSend(QStringLiteral("iec413:stat off"));
        ModeOffWait();
    }
    // What the group's last commands (its capture, its fetches, the mode off) left in the queue is named
    // under this group, before its verdict.
    EndIfRefused();
    if (chkOptions[0]->isChecked()) {
        const QString answer = AskEUTStatus(QLatin1String(kEutTitle));
        ReportData.GroupResult[size_t(group)] = answer;
        ShowGroupResult(group, answer == QLatin1String("PASS"));
    } else {
        ReportData.GroupResult[size_t(group)] = LoadResString(2321);
        SetLabel(lblTestResult[size_t(group)], LoadResString(2321), ResultColour::Busy);
        mAskAtEnd = true;
    }
    ReportData.EndTime = Now();
    mGroup = -1;
}

namespace {

void SetProgress(QProgressBar* bar, qint32 maximum)
{
    bar->setMaximum(std::max<qint32>(maximum, bar->minimum()));
    bar->setValue(bar->minimum());
}

} // namespace

void frmNewIEC413::RunGroup(const Iec413GroupRun& run)
{
    if (!BeginGroup(run.group)) return;
    ProgramGroup(run.group);
    // The group's levels (and the run's set-up before them) the source refused: the group never runs.
    EndIfRefused();
    for (const Iec413GroupPart& part : run.parts) {
        StartGroupPart(run.group, part);
        if (part.capture == Iec413Capture::BeforeStart) CapturePartTrace(part);
        RunSend(QStringLiteral("iec413:run group"));
        EndIfRefused();
        if (part.capture == Iec413Capture::AfterStart) CapturePartTrace(part);
        CountDownPart(run.group, part);
    }
    EndGroup(run.group);
}

void frmNewIEC413::SelectGroupPart(int group, const Iec413GroupPart& part)
{
    if (part.modeOffFirst && UserProgrammedClass(mRunClass)) {
        RunSend(QStringLiteral("iec413:stat off"));
        ModeOffWait();
    }
    // Firmware 0.31 takes the Meister curve as the group without a name; the error that leaves is read and
    // cleared.
    if (group == GroupMeister && gFirmwareRevNum == 0.31f) {
        RunSend(QStringLiteral("iec413:group ''"));
        WaitSeconds(0.3f);
        // The entry this select leaves is the firmware's own: read and dropped; a read left unanswered
        // ends the run as lost.
        if (mRun.DiscardEndsRun({0})) throw RunEnded{};
        RunSend(QStringLiteral("*cls"));
        return;
    }
    RunSend(QStringLiteral("iec413:group ") + SourceGroupName(group, part.interharmonics));
}

void frmNewIEC413::StartGroupPart(int group, const Iec413GroupPart& part)
{
    switch (part.confirm) {
    case Iec413Confirm::Plain: SelectGroupPart(group, part); break;
    case Iec413Confirm::GroupReply:
        if (SourceConnected()) ConfirmGroupReply(group, part);
        break;
    case Iec413Confirm::Confirmed: ConfirmedStart(group, part); return;
    }
    RunSend(QStringLiteral("iec413:stat on"));
    StartWaits(group);
}

void frmNewIEC413::ConfirmGroupReply(int group, const Iec413GroupPart& part)
{
    const QString name = SourceGroupName(group, part.interharmonics);
    for (int tries = 1;; ++tries) {
        SelectGroupPart(group, part);
        WaitSeconds(1);
        // What the select made the source queue ends the run naming it (the group is not blamed for a select
        // the source refused); a read left unanswered ends it as lost.
        EndIfRefused();
        const StateReply reply = mRun.Ask(0, QStringLiteral("iec413:gro?"), 2).State();
        ThrowIfStopped();
        if (reply.Is(name, Qt::CaseInsensitive)) break;
        if (tries == kConfirmTries) FailRun(GroupNotStartedText(group, name));
    }
}

void frmNewIEC413::CapturePartTrace(const Iec413GroupPart& part)
{
    if (!SourceConnected()) {
        switch (part.simulated) {
        case Iec413SimulatedTrace::FlatTop: SimulateFlatTopTrace(0); break;
        case Iec413SimulatedTrace::Overswing: SimulateOverswingTrace(0); break;
        case Iec413SimulatedTrace::Sine: SimulateSineTrace(0); break;
        }
        return;
    }
    if (part.dcCoupled && UsesNewSyntax()) RunSend(QStringLiteral("sens:coup dc"));
    ThrowIfStopped();
    SetupScopeTimebase();
    ThrowIfStopped();
    CaptureScopeTrace(part.acquire);
}

std::function<void(qint32&)> frmNewIEC413::ScopeRefresher(int interval)
{
    // The scope is refreshed every dwell and pause while its page shows; on a serial line that costs a
    // counted second.
    return [this, interval](qint32& k) {
        if (!ScopeRefreshDue(k, interval) || TabStrip1->currentIndex() != 4 || !SourceConnected()) return;
        ThrowIfStopped();
        SetupScopeTimebase();
        ThrowIfStopped();
        CaptureScopeTrace(true);
        if (gInterfaceType == InterfaceRs232) {
            ++k;
            if (k < ProgressBar1->maximum()) ProgressBar1->setValue(std::min(ProgressBar1->value() + 1, ProgressBar1->maximum()));
        }
    };
}

void frmNewIEC413::CountDownPart(int group, const Iec413GroupPart& part)
{
    const bool source = SourceConnected();
    const int dwell = Settings.*part.dwell;
    const int pause = part.pause ? Settings.*part.pause : 0;
    switch (part.countdown) {
    case Iec413Countdown::Curve: {
        SetProgress(ProgressBar1, dwell + pause);
        Countdown(dwell, [dwell](qint32 k) { return CountdownText(QString(), k, dwell, 2326); });
        // The scope again after the dwell (the flat top AC coupled again).
        if (source) {
            if (part.dcCoupled && UsesNewSyntax() && gOutputMode == ModeAc) RunSend(QStringLiteral("sens:coup ac"));
            ThrowIfStopped();
            CaptureScopeTrace(true);
        } else {
            SimulateSineTrace(0);
        }
        const int pauseString = part.pauseString;
        Countdown(pause, [pause, pauseString](qint32 k) { return CountdownText(QString(), k, pause, pauseString); });
        FinishPoll(group, false);
        return;
    }
    case Iec413Countdown::Sweep: {
        const qint32 count = SweepCountdown(dwell, source);
        SetProgress(ProgressBar1, count);
        Countdown(count, [count](qint32 k) { return CountdownText(QString(), k, count, 2326); });
        SweepResults(group);
        return;
    }
    case Iec413Countdown::Harmonics:
    case Iec413Countdown::Interharmonics: {
        const bool inter = part.countdown == Iec413Countdown::Interharmonics;
        const qint32 count = inter ? InterharmonicsCountdown(dwell, pause, source) : HarmonicsCountdown(dwell, pause, source);
        const QString prefix = inter ? QStringLiteral("Individual InterHarmonics, ") : QStringLiteral("Individual Harmonics, ");
        SetProgress(ProgressBar1, count);
        Countdown(count, [count, prefix](qint32 k) { return CountdownText(prefix, k, count, 2326); }, ScopeRefresher(dwell + pause));
        FinishPoll(group, true);
        return;
    }
    case Iec413Countdown::Meister: {
        // A zero step was refused at Start; the count stands at 10 without a source.
        const qint32 count = source ? MeisterCountdown(dwell, pause, Settings.MEISTERFREQ, gFreq).value_or(0) : 10;
        SetProgress(ProgressBar1, count);
        Countdown(count, [count](qint32 k) { return CountdownText(QString(), k, count, 2326); });
        FinishPoll(group, false);
        return;
    }
    }
}

void frmNewIEC413::SweepResults(int group)
{
    const bool source = SourceConnected();
    SetStatus(QStringLiteral("Resonance point scan in progress. Wait for completion."));
    ProgressBar1->setVisible(false);
    lblResPointScan->setText(QStringLiteral("CURRENT RESONANCE SCAN IN PROGRESS - PLEASE WAIT"));
    if (source) {
        const qint64 deadline = Clock::NowMs() + qint64(kGroupEndSeconds) * 1000;
        for (;;) {
            ThrowIfStopped();
            DoEvents();
            lblResPointScan->setVisible(!lblResPointScan->isVisible());
            if (!mRun.Wait(1)) throw RunEnded{};
            if (RunIdle(group, deadline)) break;
        }
        // A Stop given while the last ask was answered ends the run before anything is fetched.
        ThrowIfStopped();
    }
    ProgressBar1->setValue(ProgressBar1->minimum());
    lblResPointScan->setVisible(false);
    ProgressBar1->setVisible(true);

    SetStatus(QStringLiteral("Retrieiving Resonance points."));
    QList<int> phases{0};
    if (gPhaseMode == PhaseThree) {
        if (!IsSplitPhase(gModelIndex)) phases << 1;
        phases << 2;
    }
    QList<int> resonanceFailed;
    const int shown = TabPhase(tbsPhaseResults);
    for (int p : phases) {
        bool answered = true;
        QString notRead;
        const int points = GetSweepData(Results.SweepData[size_t(p)], p, &answered, &mRun.EndOfRun(), &notRead);
        Results.SweepRows[size_t(p)] = answered ? points : kSweepPointsAtLoad;
        Results.SweepMeasured[size_t(p)] = answered;
        if (answered) continue;
        // A sweep not read whole is none: the run ends there, Failed naming the list (or lost, as its query
        // said), and its restore follows; the groups after it do not run.
        FillSweepGrid(shown);
        ThrowIfStopped();
        FailRun(notRead);
    }
    FillSweepGrid(shown);
    for (int p : phases) {
        bool answered = true;
        GetResonanceData(Results.ResonanceData[size_t(p)], Results.SweepData[size_t(p)], p, &answered, &mRun.EndOfRun());
        Results.ResonanceMeasured[size_t(p)] = answered;
        if (!answered) resonanceFailed << p;
    }
    FillResonanceGrid(shown);
    ThrowIfStopped();
    for (int p : resonanceFailed) {
        (void)p;
        MsgBox(QStringLiteral("Error retrieving resonance current data points."), vbInformation, gAppTitle);
    }
}

void frmNewIEC413::FinalResult()
{
    std::array<bool, kTestGroupCount> ticked{};
    for (int g = 0; g < kTestGroupCount; ++g) ticked[size_t(g)] = chkMode[size_t(g)]->isChecked();
    if (mAskAtEnd) {
        const QString answer = AskEUTStatus(QLatin1String(kEutTitle));
        ReportData.TestResult = answer;
        for (int g = 0; g < kTestGroupCount; ++g)
            if (ticked[size_t(g)]) ShowGroupResult(g, answer == QLatin1String("PASS"));
        return;
    }
    ReportData.TestResult = OverallResult(ticked, ReportData.GroupResult);
}

void frmNewIEC413::EndSequence(bool nominalRefused)
{
    TestRunning = false;
    if (chkOptions[1]->isChecked()) mRun.SendNoCheck(0, QStringLiteral("outp:imp:stat off"));
    ProgressBar1->setVisible(false);
    ProgressBar1->setValue(ProgressBar1->minimum());
    mRun.SendNoCheck(0, QStringLiteral("abort"));
    // A refused nominal voltage ends the run before the test mode was touched.
    if (!nominalRefused && UserProgrammedClass(mRunClass)) {
        mRun.SendNoCheck(0, QStringLiteral("iec413:stat off"));
        const WaitCursor busy;
        ModeOffWait();
    }
    // The run's outcome: its first refusal, lost source or failure, else a Stop, else completed.
    const RunEnd end = mRun.TheEnd();
    const Iec413EndTexts texts = Iec413EndTextsFor(end, mGroup);
    if (end.kind != RunEnd::Kind::Completed) {
        mRun.SendNoCheck(0, QStringLiteral("abort"));
        // After the mode-off wait the status says what ended the run; the group it was in shows ABORT.
        SetStatus(texts.status);
        // The report's result names a failure (a lost source, a refusal, a group the source did not take or
        // end); a run the operator stopped keeps no result and reports "User Abort".
        if (!texts.result.isEmpty()) ReportData.TestResult = texts.result;
        // A nominal voltage refused with its own box: the report says why the run did not start its tests.
        if (nominalRefused)
            ReportData.TestResult = NoVerdictResult(QLatin1String(kNominalRejected1) + QLatin1Char(' ') + QLatin1String(kNominalRejected2));
        // The run ended when its end was decided (a Stop's time stands), not after the mode-off wait or a box.
        if (end.at.isValid()) ReportData.EndTime = ReportDateTime(end.at);
        else if (ReportData.EndTime.isEmpty()) ReportData.EndTime = Now();
        SetLabel(lblResult, LoadResString(2320), ResultColour::Failed);
        if (mGroup >= 0) SetLabel(lblTestResult[size_t(mGroup)], LoadResString(2320), ResultColour::Failed);
        // A lost source and a refused command are named once the source has been put back.
        if (!texts.box.isEmpty()) MsgBox(texts.box, vbExclamation, gAppTitle);
    } else {
        SetStatus(texts.status);
        SetLabel(lblResult, LoadResString(2321), ResultColour::Passed);
    }
    StopRequested = false;
    if (mRun.End()) close();
}
