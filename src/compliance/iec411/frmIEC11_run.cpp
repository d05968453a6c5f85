// The run of the IEC 61000-4-11 window: the pre-tests, the rows on the source's test mode with their
// gaps, delays, Pause, Stop and comments, the verdict, and the report.
#include "compliance/iec411/frmIEC11.h"

#include "compliance/services/gridnumbers.h"

#include "core/host.h"

#include "compliance/services/report_dispatch.h"
#include "compliance/services/testreport.h"
#include "compliance/services/testrun.h"
#include "compliance/services/testwindow.h"
#include "compliance/iec411/state.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "shell/stringtable.h"
#include "io/waits.h"
#include "measure/state.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "link/reading.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace {

QString NowDateTime() { return ReportDateTime(QDateTime::currentDateTime()); }

void SetLabelColour(QLabel* l, const QColor& background)
{
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, background);
    l->setPalette(p);
}

void SetButtonColour(QPushButton* b, const QColor& c)
{
    QPalette p = b->palette();
    p.setColor(QPalette::Button, c);
    b->setPalette(p);
}

int RoundToInt(float v) { return int(std::nearbyint(v)); }   // halves to even (default rounding mode)

// The time of day `seconds` after midnight, "hh:mm:ss".
QString Remaining(int seconds)
{
    return QTime(0, 0).addSecs(std::max(0, seconds)).toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

void frmIEC11::SendAndWait(int unit, const QString& command, float seconds)
{
    mRun.SendNoCheck(unit, command);
    WaitSeconds(seconds);
}

void frmIEC11::SetPauseLook(bool paused)
{
    cmdPause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    SetButtonColour(cmdPause, paused ? QColor(192, 255, 192) : QColor(255, 192, 192));
}

void frmIEC11::RunAll()
{
    if (mRun.Running()) return;
    // The list ends at the first ticked row with an empty first cell; levels shown after it are named.
    const QList<int> left = Iec11RowsLeftOut(*grdSequence);
    if (!left.isEmpty()
        && MsgBox(Iec11RowsLeftOutMessage(left), vbOKCancel | vbExclamation | vbDefaultButton2, gAppTitle) != vbOK)
        return;
    // Every number a step will be programmed with is one the grid reads as it shows it (Grid::value reads
    // any other text as 0): checked before anything is sent, also the end steps. The Select column is read
    // as a tick.
    const QString problem = SequenceCellProblem(*grdSequence, kIec11SelectCol - 1, [this](int r) {
        return grdSequence->isChecked(r, kIec11SelectCol);
    });
    if (!problem.isEmpty()) {
        Record.TestResult.clear();
        lblResult->clear();
        SetStatus(QStringLiteral("Data entry error, test sequence aborted."));
        MsgBox(problem, vbInformation, gAppTitle);
        return;
    }
    mPause = false;
    SetPauseLook(false);
    RunTestSequence(optMain[0]->isChecked() ? Iec11Dips : Iec11Variations);
}

void frmIEC11::mnuRAbort_Click()
{
    // Start and printing come back with the end sequence of the stopped run, not before.
    if (!mRun.Running()) {
        mnuRAll->setEnabled(true);
        cmdStart->setEnabled(true);
    }
    RequestStop();
    mPause = false;
    SetPauseLook(false);
    // A run's result and end time come with its end (a refusal read before the Stop stays its end).
    if (mRun.Running()) return;
    Record.TestResult = QStringLiteral("NONE, User abort");
    Record.EndTime = NowDateTime();
}

void frmIEC11::cmdPause_Click()
{
    cmdPause->setEnabled(false);
    mPause = !mPause;
    SetPauseLook(mPause);
    cmdPause->setEnabled(true);
}

void frmIEC11::ShowTestResult(bool passed)
{
    lblResult->setText(passed ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
    SetLabelColour(lblResult, passed ? QColor(0, 255, 0) : QColor(255, 0, 0));
}

void frmIEC11::CopyOperatorFields() { ::CopyOperatorFields(Record, this); }

void frmIEC11::FillReportRecord(int mode)
{
    Record.Header1 = gReportHeader[0];
    Record.Header2 = gReportHeader[1];
    Record.Title = QStringLiteral("EN 61000-4-11 Test Report");
    const QString file = FileNameOfPath(SetupFileName(mode));
    Record.TestFile = file.isEmpty() ? QStringLiteral(" ") : file;
    Record.TestType = Iec11TestType(mode);
    Record.NominalVoltage = ReportNumberText(txtParm->text());   // typed or from the user file: the report's sign
    Record.NominalFrequency = QLocale().toString(double(gFreq), 'g', 7);
    CopyOperatorFields();
    Record.CommentsHeader = QStringLiteral("User Comments recorded during DIPS test:\r\n") + QString(72, QLatin1Char('-'));
    Record.StartTime = NowDateTime();
    Record.StandardEdition = optStandard[gIec411Standard == Iec411Ed1994 ? 0 : 1]->text();
    Record.Phases = Iec11PhasesText(SelectedPhaseIndex());
    // The previous run's outcome does not belong to this one.
    Record.TestResult.clear();
    Record.EndTime.clear();
    Record.PeakInrush.clear();
}

void frmIEC11::HaltForComment(int row, bool afterRepeat)
{
    SetStatus(QStringLiteral("Test execution halted. Waiting for user intervention after step ") + QString::number(row));
    const QString answer = InputBox(QStringLiteral("Test execution halted. Waiting for user\r\nintervention after step ")
                                        + QString::number(row) + QStringLiteral("\r\nEnter any comment you want recorded."),
                                    QStringLiteral("EN 61000-4-11 TEST SEQUENCE PAUSED"), QStringLiteral("No comment recorded"));
    if (answer.isEmpty()) return;
    const QDateTime now = QDateTime::currentDateTime();
    const QString line = Iec11CommentLine(ReportDate(now), ReportTime(now), row, answer);
    Record.CommentsHeader += line;
    if (afterRepeat)
        txtObservation->setPlainText(txtObservation->toPlainText() + QLatin1Char('\n') + line);
    else
        txtObservation->setPlainText(txtObservation->toPlainText() + QStringLiteral("    Pause at step ") + QString::number(row)
                                     + QStringLiteral(": ") + answer);
}

void frmIEC11::RunTestSequence(int mode)
{
    const auto scope = mRun.Begin();
    SetRunLook(true);
    // The grid highlights the row the run stands at, none before its first: not the operator's choice.
    grdSequence->clearSelection();
    lblResult->clear();
    lblResult->setAutoFillBackground(false);
    SetStatus(QStringLiteral("Test in progress..."));
    Iec411EndPlace where;
    bool finished = false;   // the run went through to its verdict
    try {
        Step(mode)[0] = ToSingle(txtParm->text());
        FillReportRecord(mode);
        lblResult->setText(LoadResString(2067));
        SetLabelColour(lblResult, QColor(0, 255, 255));
        lblResult->repaint();
        finished = RunSequenceBody(mode, where);
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbInformation, gAppTitle);
        finished = true;
    }
    if (!finished && mRun.Ending() != RunOutcome::End::Completed) {
        // How the run ended: the status, one box and the report's result. No verdict.
        where.stopAsked = StopRequested();
        const RunEnd end = mRun.TheEnd();
        const Iec411EndTexts texts = Iec411EndTextsFor(end, where);
        // The run ended when its end was decided, not when the box is answered.
        Record.TestResult = texts.result;
        Record.EndTime = ReportDateTime(end.EndedAt());
        SetStatus(texts.status);
        if (!texts.box.isEmpty()) MsgBox(texts.box, texts.icon, gAppTitle);
    }
    EndSequence(mode);
}

void frmIEC11::FailSequence(Iec411EndPlace& where, Iec411Failure failure)
{
    where.failure = failure;
    mRun.EndOfRun().Fail(Iec411FailureStatus(where));
}

bool frmIEC11::RunSequenceBody(int mode, Iec411EndPlace& where)
{
    if (!RunPreTests(mode, where) || !RunSetup(mode, where) || !RunSteps(mode, where)) return false;
    // What the run's last commands left in the queues (the test mode's start, when no step ran): a refusal
    // ends the run before its verdict.
    if (mRun.ReadErrorsEndsRun()) return false;
    if (where.noSequence) {
        // An empty list applied nothing: no verdict, and the operator is not asked.
        Record.TestResult = QLatin1String(kNoSequenceResult);
        Record.EndTime = NowDateTime();
        SetStatus(Record.TestResult);
        return true;
    }
    Record.TestResult = AskEUTStatus(QStringLiteral("EN 61000-4-11"));
    Record.EndTime = NowDateTime();
    ShowTestResult(Record.TestResult == QLatin1String("PASS"));
    SetStatus(QStringLiteral("Test completed."));
    return true;
}

bool frmIEC11::RunPreTests(int mode, Iec411EndPlace& where)
{
    const bool connected = SourceConnected();
    const int choice = SelectedPhaseIndex();
    // What the queues hold before the run's first command is not the run's.
    if (connected && mRun.DiscardEndsRun()) return false;
    if (gSeries != QLatin1String("HVT")) mRun.SendNoCheck(0, QStringLiteral("trace:del:all"));
    if (chkPeakCurrent->isChecked()) {
        lblPeakCurrent->setText(LoadResString(2057));
        if (connected) {
            for (const Iec11Command& c : Iec11ZeroVoltCommands(choice, bIsMultiController(gModelIndex), IsSplitPhase(gModelIndex)))
                SendAndWait(c.unit, c.text, 0.05f);
            SendAndWait(0, QStringLiteral("iec411:stat off"), 2.0f);
            SendAndWait(0, QStringLiteral("abort"), 0.1f);
            // The errors are discarded; a check the source left unanswered ends the run.
            if (mRun.DiscardEndsRun()) return false;
        }
        bool abort = false;
        const float peak = PeakInrushCurrentTest(abort, Step(mode)[0]);
        // A check stopped or ended before its verdict (a Stop, a lost source, an error) shows the peak of the
        // readings it took (none: n/a), never the 0 it returns then.
        std::optional<float> shown = mPeakRead;
        if (!abort && !mRun.LinkLost() && !Record.PeakInrush.isEmpty())
            shown = Record.PeakInrush == QLatin1String(kNotMeasuredText) ? std::nullopt : std::optional<float>(peak);
        lblPeakCurrent->setText(shown ? FormatDisplay(*shown, QStringLiteral("##0.000")) : QString(QLatin1String(kReadingNotTaken)));
        if (mRun.LinkLost()) return false;
        if (connected) {
            SendAndWait(0, QStringLiteral("abort"), 0.05f);
            SendAndWait(0, QStringLiteral("trig:sync:sour imm"), 0.5f);
            SendAndWait(0, QStringLiteral("abort"), 1.0f);
            if (mRun.DiscardEndsRun()) return false;
        }
        if (abort) {
            where.stopStatus = QStringLiteral("Test sequence aborted by user during peak current check.");
            mRun.EndOfRun().Stop();
            return false;
        }
    }
    if (mode == Iec11Dips && choice >= PhaseChoiceAB && !EnsurePhaseRotation()) {
        where.stopStatus = QStringLiteral("Test sequence aborted by user during due to phase rotation setting.");
        mRun.EndOfRun().Stop();
        return false;
    }
    return true;
}

bool frmIEC11::RunSetup(int mode, Iec411EndPlace& where)
{
    const bool multi = bIsMultiController(gModelIndex);
    const int choice = SelectedPhaseIndex();
    for (const Iec11Command& c : Iec11TestModeOnCommands(choice, multi)) {
        mRun.SendNoCheck(c.unit, c.text);
        if (c.text.contains(QLatin1String("stat on"))) WaitSeconds(2.0f);
    }
    // The frequency as typed: a text that is no number is out of range.
    float f = 0;
    if (!TryParseSingle(txtFnom->text(), f) || !FrequencyInLimits(f, gFreqMin, gFreqMax)) {
        FailSequence(where, Iec411Failure::Frequency);
        return false;
    }
    gFreq = f;
    mRun.SendNoCheck(0, QStringLiteral("freq ") + FormatNumber(gFreq, QStringLiteral("##0.00")));
    txtFnom->setText(FormatDisplay(gFreq, QStringLiteral("##0.00")));
    Record.NominalFrequency = QLocale().toString(double(gFreq), 'g', 7);
    for (int u : Iec11OutputUnits(choice, multi)) {
        mRun.SendNoCheck(u, QStringLiteral("inst:coup all"));
        SendAndWait(u, QStringLiteral("outp on"), 0.5f);
    }
    gOutputOn = 1;
    UpdateOutputIndicator(this);
    where.stage = Iec411RunStage::Nominal;
    // A refusal or a lost source stays the run's end; any other report is the check's own failure.
    if (!Program_Nominal_Voltage(Step(mode)[0], where.nominalMessage)) {
        FailSequence(where, Iec411Failure::Nominal);
        return false;
    }
    where.stage = Iec411RunStage::Setup;
    SendAndWait(0, QStringLiteral("iec411:stat on"), 2.0f);
    return true;
}

bool frmIEC11::RunSteps(int mode, Iec411EndPlace& where)
{
    Iec11Step& step = Step(mode);
    // A filled row left out by its Select box: the list is not empty, though no step may run.
    bool deselectedFilled = false;
    for (int row = 1;; ++row) {
        where.row = row;
        mRun.row = row;
        const bool filled = row <= grdSequence->maxRows() && !grdSequence->text(row, 1).trimmed().isEmpty();
        if (row <= grdSequence->maxRows() && !grdSequence->isChecked(row, kIec11SelectCol)) {
            deselectedFilled = deselectedFilled || filled;
            continue;
        }
        if (!filled) {
            // The list ended before any step: empty (whatever the Select boxes of its empty rows) when no filled
            // row was left out.
            where.noSequence = !where.stepRan && !deselectedFilled;
            if (where.noSequence) MsgBox(LoadResString(2063) + QStringLiteral("\r\n") + LoadResString(2064), vbInformation, gAppTitle);
            return true;
        }
        where.stepRan = true;
        grdSequence->clearSelection();
        grdSequence->selectRow(row - 1);
        const QString n = QString::number(row);
        GetStepValues(mode, row);
        if (!CheckStepValues(mode)) {
            FailSequence(where, Iec411Failure::StepValues);
            return false;
        }
        // The step would run on the parameters of the step before.
        where.stage = Iec411RunStage::Programming;
        if (mRun.TakeEndsRun(ProgramStep(mode))) return false;
        if (!RunStepRepeats(mode, where)) return false;
        SetStatus(QStringLiteral("Test completed"));
        if (mode != Iec11Dips) continue;
        const int delay = RoundToInt(step[6]);
        if (delay < 0) {
            HaltForComment(row, false);
            continue;
        }
        for (int i = 1; i <= delay; ++i) {
            SetStatus(QStringLiteral("Executing ") + QString::number(i) + QStringLiteral(" of ") + QString::number(delay)
                      + QStringLiteral(" second delay for step ") + n);
            if (!mRun.WaitOneSecond(TestRun::Tick::NextWholeSecond)) return false;
        }
    }
}

bool frmIEC11::RunStepRepeats(int mode, Iec411EndPlace& where)
{
    const Iec11Step& step = Step(mode);
    const int row = where.row;
    const QString n = QString::number(row);
    const float d = StepDuration(mode);
    const QString run = RunCommand(mode);
    const int repeats = RoundToInt(mode == Iec11Dips ? step[4] : step[5]);
    for (int r = 1; r <= repeats; ++r) {
        mRun.repeat = r;
        while (mPause) {
            if (StopRequested()) return false;
            SetStatus(QStringLiteral("User Paused execution at step ") + n);
            WaitSeconds(0.05f);
        }
        if (StopRequested()) return false;
        SetStatus(QStringLiteral("Executing repeat no ") + QString::number(r) + QStringLiteral(" of ") + QString::number(repeats)
                  + QStringLiteral(" repeats for step ") + n);
        SendToSelectedUnits(run);
        const qint64 t0 = Clock::NowMs();
        // A start the source refused applies no dip: the errors of every unit started are read before the
        // wait for its completion.
        where.stage = Iec411RunStage::Starting;
        if (mRun.ReadErrorsEndsRun()) return false;
        SetStatus(QStringLiteral("Waiting for Source complete status..."));
        Delay(std::round(900.0f * d));
        // A source that never completes the step ends the run a minute past the step's length, with no
        // verdict.
        const TestRun::Outcome completion = mRun.WaitFor([this] { return bOpcDone(); }, t0 + qint64(std::round(1000.0f * d)) + 60000,
                                                         SourceConnected() ? 0.0f : 0.01f);
        if (completion == TestRun::Outcome::Stopped || completion == TestRun::Outcome::Lost) return false;
        if (completion == TestRun::Outcome::TimedOut) {
            FailSequence(where, Iec411Failure::StepTimeout);
            return false;
        }
        if (StopRequested()) return false;
        const int w = RoundToInt(mode == Iec11Dips ? step[5] : step[6]);
        if (mode == Iec11Variations && w == -1) {
            HaltForComment(row, true);
            continue;
        }
        SetStatus(QStringLiteral("Executing ") + QString::number(w) + QStringLiteral(" second delay after repeat #")
                  + QString::number(r) + QStringLiteral(" at step ") + n);
        while (Clock::NowMs() <= t0 + qint64(w) * 1000 && !StopRequested() && !mPause) WaitSeconds(0.02f);
        if (StopRequested()) return false;
    }
    return true;
}

void frmIEC11::EndSequence(int mode)
{
    try {
        SendAndWait(0, QStringLiteral("iec411:stat off"), 2.0f);
        if (SourceConnected()) {
            SendAndWait(0, QStringLiteral("volt ") + FormatNumber(Step(mode)[0], QStringLiteral("##0.0")), 0.05f);
        }
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbInformation, gAppTitle);
    }
    if (Record.EndTime.isEmpty()) Record.EndTime = NowDateTime();
    if (lblResult->text() == LoadResString(2067)) {
        lblResult->clear();
        lblResult->setAutoFillBackground(false);
    }
    SetRunLook(false);
    // A run that lost its source keeps the row it stood at highlighted: the operator sees where it ended.
    if (mRun.TheEnd().kind != RunEnd::Kind::LinkLost) grdSequence->clearSelection();
    mPause = false;
    EndRun();
}

bool frmIEC11::Program_Nominal_Voltage(float unom, QString& message)
{
    if (unom > NominalRangeMaximum()) {
        message = Iec11NominalExceedsRange();
        return false;
    }
    message = QStringLiteral("No Error");
    const int choice = SelectedPhaseIndex();
    const bool multi = bIsMultiController(gModelIndex);
    const bool split = IsSplitPhase(gModelIndex);
    if (!SourceConnected()) {
        gOutputMode = ModeAc;
        for (int i : Iec11ProgrammedPhases(choice, false)) gPhase[size_t(i)].Voltage = unom;
        return true;
    }
    for (const Iec11Command& c : Iec11NominalCommands(choice, multi, split, unom)) {
        mRun.SendNoCheck(c.unit, c.text);
        WaitSeconds(multi ? 0.05f : 2.0f);
    }
    // The queues of every unit the run commanded, the nominal programming's units among them.
    const RunErrors errors = mRun.EndOfRun().ReadErrors();
    if (mRun.TakeEndsRun(errors)) {
        message = errors.IsLost() ? NominalCheckLostText(errors.text) : Iec11NominalErrors(errors.text);
        return false;
    }
    WaitSeconds(2.0f);
    QList<SourceReading> readings;
    for (const Iec11Command& q : Iec11NominalQueries(choice, multi, split)) {
        readings << mRun.Ask(q.unit, q.text, 2).Reading();
        // A reading the source left out ends the check: nothing more is asked of it.
        if (mRun.LinkLost()) break;
    }
    return NominalReadingsPass(readings, unom, Iec11NominalOutsideRange(), message);
}

bool frmIEC11::WaitIdle(bool& abort)
{
    // A trial's list dwells 60 s; a source that never reports idle ends the wait after three minutes.
    constexpr qint64 kIdleWaitLimitMs = 180000;
    const qint64 start = Clock::NowMs();
    do {
        Delay(1000);
        DoEvents();
        if (!cmdAbort->isEnabled()) abort = true;
        if (mRun.Ask(0, QStringLiteral("TRIG:STAT?"), 2).State().StartsWith(QStringLiteral("IDLE"))) break;
        if (mRun.LinkLost()) abort = true;
        if (!abort && Clock::NowMs() - start > kIdleWaitLimitMs) {
            host().SetStatusText(1, QStringLiteral("Time-out waiting for the trigger state"));
            abort = true;
        }
    } while (!abort);
    return !abort;
}

float frmIEC11::PeakInrushCurrentTest(bool& abort, float unom)
{
    try {
        gOutputOn = 1;
        mRun.SendNoCheck(0, QStringLiteral("inst:coup all"));
        SendAndWait(0, QStringLiteral("outp on"), 0.5f);
        UpdateOutputIndicator(this);
        abort = false;
        float peak = 0;
        mPeakRead.reset();
        if (!SourceConnected()) {
            peak = 4 * gPhase[0].CurrLimit;
            mPeakRead = peak;
            if (gImax * std::sqrt(2.0f) >= peak) {
                Record.PeakInrush = Iec11InrushText(true, peak, QStringLiteral("###0.00"));
            } else {
                if (MsgBox(Iec11InrushWarning(peak, true), vbOKCancel | vbExclamation | vbDefaultButton2, gAppTitle) == vbCancel)
                    abort = true;
                Record.PeakInrush = Iec11InrushText(false, peak);
            }
            return peak;
        }
        const auto stopPath = [&] {
            QApplication::restoreOverrideCursor();
            abort = true;
            return 0.0f;
        };
        // The trials read Stop from the Stop button.
        TestRun trials([this] { return !cmdAbort->isEnabled(); });
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QList<std::optional<float>> readings;
        for (int k = 0; k < 4; ++k) {
            SendAndWait(0, QStringLiteral("MEAS:CURR:AMPL:RES"), 0.5f);
            if (!WaitIdle(abort)) return stopPath();
            SendAndWait(0, QStringLiteral("abort"), 0.05f);
            SendAndWait(0, QStringLiteral("TRIG:ACQ:SOUR TTLT"), 0.5f);
            QString zero = QStringLiteral("VOLT 0;:OUTP ON");
            if (unom > gVacLowMax) {
                gVoltRange = RangeHigh;
                zero = QStringLiteral("VOLT:RANG ") + FormatNumber(gVacHighMax, QStringLiteral("##0.0"))
                    + QStringLiteral(";:VOLT 0.0;:OUTP ON");
            }
            const bool wasOn = mRun.Ask(0, QStringLiteral("outp?"), 2).Relay().Closed();
            if (mRun.LinkLost()) return stopPath();
            if (wasOn) mRun.SendNoCheck(0, QStringLiteral("OUTP OFF"));
            mRun.SendNoCheck(0, zero);
            // Settling at 0 V in the chosen range: the completion query, once a second, for up to 10 s.
            for (int i = 0; i < 10; ++i) {
                if (mRun.Ask(0, QStringLiteral("*OPC?"), 2).Opc().Complete()) break;
                if (mRun.LinkLost()) return stopPath();
                Delay(1000);
            }
            // A relay the operator opened from the main window meanwhile stays open.
            if (wasOn && !mRun.TheEnd().outputOpened) mRun.SendNoCheck(0, QStringLiteral("OUTP ON"));
            WaitSeconds(0.5f);
            const int n = k < 2 ? 300 : 5;
            for (int i = 1; i <= n; ++i) {
                if (!trials.WaitOneSecond(TestRun::Tick::NextWholeSecond)) return stopPath();
                SetStatus((n >= 60 ? QStringLiteral("Executing %1 minute delay, ").arg(n / 60)
                                   : QStringLiteral("Executing %1 second delay, ").arg(n))
                          + Remaining(n - i));
            }
            if (!WaitIdle(abort)) return stopPath();
            SendAndWait(0, QStringLiteral("abort"), 0.05f);
            mRun.SendNoCheck(0, QStringLiteral("VOLT:MODE LIST;:LIST:VOLT ") + FormatNumber(unom, QStringLiteral("##0.0")));
            WaitSeconds(0.5f);
            mRun.SendNoCheck(0, QStringLiteral(":LIST:DWELL 60")
                                      + (gSeries != QLatin1String("HVT") ? QStringLiteral(";:LIST:TTLT 1") : QString()));
            WaitSeconds(0.5f);
            mRun.SendNoCheck(0, QStringLiteral(":TRIG:SYNC:SOUR PHAS;:TRIG:SYNC")
                                      + (k % 2 == 0 ? QStringLiteral(":PHAS 90") : QStringLiteral(":PHAS 270")));
            WaitSeconds(0.5f);
            mRun.SendNoCheck(0, QStringLiteral(":OUTP:TTLT ON;:OUTP:TTLT:SOUR LIST"));
            WaitSeconds(0.5f);
            SendAndWait(0, QStringLiteral("abort"), 0.05f);
            mRun.SendNoCheck(0, QStringLiteral("INIT:ACQ;:INIT"));
            WaitSeconds(0.5f);
            const qint64 t0 = Clock::NowMs();
            Delay(std::round(1e-6 * gAcqInterval * 4096 * 1000 + 0.02));
            mRun.Ask(0, QStringLiteral("FETC:CURR:AMPL:MAX?"), 4);
            const SourceReading fetched = mRun.LinkLost() ? SourceReading()
                                                          : mRun.Ask(0, QStringLiteral("FETC:CURR:AMPL:MAX?"), 4).Reading();
            if (mRun.LinkLost()) return stopPath();
            const bool read = fetched.Taken();
            const float reading = fetched.ValueOr(0.0f);
            // A reply without a number is no reading of 0 A.
            readings << (read ? std::optional<float>(reading) : std::nullopt);
            if (read && reading > peak) peak = reading;
            if (read) mPeakRead = std::max(mPeakRead.value_or(reading), reading);
            SetStatus(QStringLiteral("Executing 1 minute delay between inrush tests..."));
            const int e = std::max(1, int(std::lround((Clock::NowMs() - t0) / 1000.0)));
            for (int i = e; i <= 60; ++i) {
                if (!trials.WaitOneSecond(TestRun::Tick::NextWholeSecond)) return stopPath();
                SetStatus(QStringLiteral("Executing 60 second delay, ") + Remaining(60 - i));
            }
            SetStatus(QStringLiteral("Executing inrush current test..."));
        }
        QApplication::restoreOverrideCursor();
        const float limit = (gVoltRange != RangeLow ? 5 : 3) * gImax;
        // No trial gave a reading: the report says so, without a verdict of a peak never seen. A peak
        // measured beyond the limit is too high whatever else is missing; within it, only all four
        // trials give a verdict.
        const bool measured = std::any_of(readings.cbegin(), readings.cend(), [](const std::optional<float>& r) { return r.has_value(); });
        if (measured && limit < peak
            && MsgBox(Iec11InrushWarning(peak, false), vbOKCancel | vbExclamation | vbDefaultButton2, gAppTitle) == vbCancel)
            abort = true;
        Record.PeakInrush = Iec11InrushResultText(readings, limit);
        bool ignore = false;
        WaitIdle(ignore);
        if (mRun.LinkLost()) return 0;
        mRun.SendNoCheck(0, QStringLiteral("OUTP:TTLT:SOUR EOT;:OUTP:TTLT 0"));
        WaitSeconds(0.5f);
        WaitSeconds(0.1f);
        mRun.DiscardEndsRun({0});
        return peak;
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        MsgBox(QString::fromUtf8(e.what()), vbInformation, gAppTitle);
        return 0;
    }
}

void frmIEC11::PrintReport()
{
    PrintTestReport(Record, QStringLiteral("Processing print request...Please stand by..."), QStringLiteral("Ready"),
                    QStringLiteral("Print request failed..."));
}
