// The run of the IEC 61000-4-27 window: checks, source set-up, the runs of each ticked test number in
// three phase rotations with their captures, and the two ends of a run (with and without a verdict).
#include "compliance/iec427/frmNewIEC427.h"

#include "compliance/services/testreport.h"
#include "compliance/services/testrun.h"
#include "compliance/services/testwindow.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "io/queryanswer.h"
#include "shell/outputindicator.h"
#include "link/predicates.h"
#include "shell/programfiles.h"
#include "core/roundhalfeven.h"
#include "shell/stringtable.h"
#include "io/transports.h"
#include "io/waits.h"
#include "measure/state.h"
#include "measure/wave_logic.h"
#include "platform/events/clock.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"
#include "platform/system/inputfile.h"
#include "platform/events/msgbox.h"
#include "platform/system/safefile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

namespace {

// How long the end of an application's list may take after its dwell before the run gives up.
constexpr qint64 kIdleWaitMs = 10000;

// The colour of a test-number box while its test runs, and its normal colour.
void ColourTestBox(QCheckBox* box, bool running)
{
    box->setStyleSheet(running ? QStringLiteral("QCheckBox { background-color: cyan; }") : QString());
}

} // namespace

QString frmNewIEC427::CaptureFilePath(const QString& name) const
{
    const QString folder = CaptureFolder.isEmpty() ? QDir(ProgramFolder()).filePath(QStringLiteral("IEC_Test")) : CaptureFolder;
    return QDir(folder).filePath(name);
}

// ---- Run menu and buttons.

void frmNewIEC427::mnuRAbort_Click() { RequestStop(); }

void frmNewIEC427::RunAll()
{
    if (!TestRunning) {
        SetRunLook(true);
        RunIECTest();
    }
    SetRunLook(false);
    EndRun();
}

void frmNewIEC427::SetResultLabel(bool passed)
{
    ShowColouredResult(lblResult, LoadResString(passed ? 2011 : 2012), passed ? ResultColour::Passed : ResultColour::Failed);
}

// ---- The run.

bool frmNewIEC427::Closing() const { return mRun.CloseAfter(); }

void frmNewIEC427::RunSend(const QString& command, int unit)
{
    // Once the window is closing the run sends nothing but its stop sequence.
    if (!Closing()) mRun.SendNoCheck(unit, command);
}

void frmNewIEC427::RunToAllUnits(const QString& command)
{
    // SendToAllUnits, stopping as the window closes.
    for (int unit : UnitOffsets()) {
        RunSend(command, unit);
        if (!RunWait(0.05f)) return;
    }
}

bool frmNewIEC427::RunWait(float seconds)
{
    const qint64 until = Clock::NowMs() + qint64(double(seconds) * 1000.0);
    while (!Closing() && Clock::NowMs() < until) WaitSeconds(TestRun::kSliceSeconds);
    return !Closing();
}

void frmNewIEC427::RunIECTest()
{
    const auto scope = mRun.Begin();
    mEndAt = Iec427RunStage::Entry;
    mEntryRefusal.clear();
    mFinished = false;
    RunSteps();
    // A run that went through to its verdict ends there, unless the operator stopped it meanwhile; every
    // other run ends as its outcome says.
    if (!mFinished || mRun.Ending() != RunOutcome::End::Completed) EndThroughOutcome();
    else EndTail();
}

void frmNewIEC427::RunSteps()
{
    TestRunning = true;
    // A run that ends without a verdict must not show the verdict of an earlier one.
    Record.TestResult.clear();
    Record.EndTime.clear();
    FillReportRecord();
    ScopeCaptured = false;   // the capture of an earlier run is not this one's
    PhaseCaptured = {};
    mCaptureTally = {};
    ShowColouredResult(lblResult, LoadResString(2067), ResultColour::Busy);
    lblResult->repaint();
    // Every level the run will read is a number before anything is sent.
    Iec427LevelCells cells;
    for (int r = 1; r <= kLevelRows; ++r)
        for (int c = 1; c <= kLevelCols; ++c) cells[size_t(r - 1)][size_t(c - 1)] = grdLevels->text(r, c);
    std::array<bool, 3> runs{};
    for (size_t i = 0; i < 3; ++i) runs[i] = chkTestNo[i]->checkState() == Qt::Checked;
    if (const QString problem = LevelCellProblem(cells, runs); !problem.isEmpty()) {
        mEntryRefusal = problem;
        MsgBox(problem, vbInformation, gAppTitle);
        return mRun.EndOfRun().Fail(QStringLiteral("Data entry error, test aborted"));
    }
    // What the queues hold before the run's first command is not the run's.
    if (mRun.DiscardEndsRun()) return;
    if (!IsHvt()) RunSend(QStringLiteral("trace:del:all"));

    // The operator kept the phase rotation: the run ends with no text of its own.
    if (!CheckPhaseRotation()) return mRun.EndOfRun().Fail(QString());
    if (Closing()) return;
    if (gOutputOn == 0) {
        RunSend(QStringLiteral("outp 1"));
        gOutputOn = 1;
        UpdateOutputIndicator(this);
    }
    ProgressBar1->setMinimum(0);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    lblProgress->show();

    Iec427RunInput in;
    in.unom = txtParm[0]->text();
    in.fifty = optFrequency[0]->isChecked();
    in.sequences = txtSequences->text();
    in.seqDelay = txtSeqDelay->text();
    in.preTest = txtPreTest->text();
    in.vacHighMax = gVacHighMax;
    in.freqMin = gFreqMin;
    in.freqMax = gFreqMax;
    const Iec427ParameterCheck check = CheckRunParameters(in, Run);
    if (!check.ok) {
        if (!check.error.isEmpty()) MsgBox(check.error, vbCritical, gAppTitle);
        mEntryRefusal = check.message + kCrLf + QStringLiteral("Test execution will be aborted.");
        MsgBox(mEntryRefusal, vbInformation, gAppTitle);
        return mRun.EndOfRun().Fail(QString());
    }

    mEndAt = Iec427RunStage::Nominal;
    if (!InitSourceNominal(Run.unom, mNominalMessage)) {
        if (Closing() || mRun.LinkLost()) return;
        // No test ran: the run ends without asking the operator's verdict. A refusal stays the run's end.
        MsgBox(mNominalMessage, vbExclamation, gAppTitle);
        return mRun.EndOfRun().Fail(mNominalMessage);
    }

    mEndAt = Iec427RunStage::Setup;
    if (SourceConnected()) {
        for (const QString& c : RunSetupCommands(Run.unom, Run.fnom, gAcqOffset, IsHvt())) RunSend(c);
        if (!RunWait(7.0f)) return;
    }
    if (mRun.ReadErrorsEndsRun()) {
        if (mRun.Refused())
            MsgBox(mRun.Refusal().text + kCrLf + QStringLiteral("Test sequence will be aborted."), vbInformation, gAppTitle);
        return;
    }
    mEndAt = Iec427RunStage::Entry;

    WaveListReady = false;
    cmbWaveform->clear();
    cmbWaveform->setEnabled(false);
    lblTimeStamp->clear();

    for (int i = 0; i < 3; ++i) {
        if (chkTestNo[size_t(i)]->checkState() != Qt::Checked) continue;   // a greyed test does not run
        TabStrip1->setCurrentIndex(0);
        ColourTestBox(chkTestNo[size_t(i)], true);
        FetchPhaseWaveforms(-1);
        if (mRun.LinkLost() || Closing()) return;
        const int n = RoundHalfEven(double(ToSingle(txtPreTest->text())));
        if (n > 0) {
            ProgressBar1->setMaximum(n);
            ProgressBar1->setValue(ProgressBar1->minimum());
            for (int s = 1; s <= n; ++s) {
                SetStatus(QStringLiteral("Counting down second %1 of %2 sec pre-test time...").arg(s).arg(n));
                RunWait(1.0f);
                ProgressBar1->setValue(std::min(ProgressBar1->value() + 1, ProgressBar1->maximum()));
                if (StopRequested()) return;
                if (chkDebug->isChecked()) break;
            }
        }
        std::array<std::array<QString, 3>, 3> rows;
        for (int k = 0; k < 3; ++k) {
            const int row = 3 * i + k + 1;
            rows[size_t(k)] = {grdLevels->text(row, 3), grdLevels->text(row, 4), grdLevels->text(row, 6)};
        }
        const std::optional<Iec427TestLevels> levels = ReadTestLevels(rows);
        if (!levels) {
            mEntryRefusal = QStringLiteral("Test level data entry error in Test # %1. Make sure").arg(i + 1) + kCrLf
                            + QStringLiteral("dwell times are the same for each test step");
            MsgBox(mEntryRefusal, vbInformation, gAppTitle);
            return mRun.EndOfRun().Fail(QStringLiteral("Data entry error, test aborted"));
        }
        Test = *levels;
        // From the test's first command on, a list with the test's angles may run on the source.
        mEndAt = Iec427RunStage::Test;
        const bool completed = RunUnbalanceTest(i);
        ColourTestBox(chkTestNo[size_t(i)], false);
        // A refused command, a lost source or a Stop ends the run at once: the next test number is not
        // programmed first, and no verdict is asked.
        if (!completed || StopRequested()) return;
        WaitSeconds(1.0f);
        // An error the source reported for the test number: its box, then the run ends naming it (the
        // status and the report's result; no verdict, and no "completed").
        if (mRun.ReadErrorsEndsRun()) {
            if (mRun.Refused())
                MsgBox(QStringLiteral("Error reported by Power Source.") + kCrLf + mRun.Refusal().text, vbInformation, gAppTitle);
            return;
        }
        mEndAt = Iec427RunStage::Entry;
    }
    for (const QString& c : RunClosingCommands()) RunSend(c);
    // A Stop after the last test asks no verdict.
    if (StopRequested()) return;
    // A closing command the source refused ends the run naming it: no verdict, no "completed".
    if (mRun.ReadErrorsEndsRun()) {
        if (mRun.Refused())
            MsgBox(mRun.Refusal().text + kCrLf + QStringLiteral("Test sequence will be aborted."), vbInformation, gAppTitle);
        return;
    }
    VerdictEnd();
}

void frmNewIEC427::EndThroughOutcome()
{
    const RunEnd ending = mRun.TheEnd();
    const bool testRan = mEndAt == Iec427RunStage::Test;
    // The end sequence: a list with the test's angles may still run after a test's failure, a refusal of
    // it, a lost source or a Stop; the abort and the angles of 0, 120 and 240 degrees go out unchecked.
    const bool stop = ending.kind == RunEnd::Kind::Stopped;
    const bool lostSequence = ending.kind == RunEnd::Kind::LinkLost || (ending.kind == RunEnd::Kind::Failed && testRan);
    if (stop || lostSequence || (ending.kind == RunEnd::Kind::Refused && testRan)) {
        mRun.SendNoCheck(0, QStringLiteral("abort"));
        Delay(100);
        mRun.SendNoCheck(0, QStringLiteral("abort"));
        // A stop during a dwell leaves phases B and C at the test's angles: they go back to 120 and 240.
        mRun.SendNoCheck(0, StandardAnglesCommand());
    }
    Iec427EndPlace where;
    where.stage = mEndAt;
    where.nominalMessage = mNominalMessage;
    where.entryRefusal = mEntryRefusal;
    // Whether the source took the abort and the angles, read as the run's (after a Stop, or a failure of the
    // run's own in a test). A source the run has lost is asked nothing: the read says so. A reply the Stop's
    // read leaves out ends the run as lost.
    if (stop) {
        mRun.Ask(0, QStringLiteral("*opc?"), 2);
        where.sequenceErrors = mRun.EndOfRun().ReadErrors().text;
    } else if (lostSequence) {
        where.sequenceErrors = mRun.EndOfRun().ReadErrors().text;
    }
    const RunEnd end = mRun.TheEnd();
    // The run ended when its end was decided, not when a box is answered.
    const QString now = ReportDateTime(end.EndedAt());
    const Iec427EndTexts texts = Iec427EndTextsFor(end, where);
    if (!texts.box.isEmpty()) MsgBox(texts.box, texts.icon, gAppTitle);
    if (stop)
        for (QCheckBox* b : chkTestNo) ColourTestBox(b, false);
    if (!texts.status.isEmpty()) SetStatus(texts.status);
    if (!texts.result.isEmpty()) Record.TestResult = texts.result;
    if (texts.endTimeSet) Record.EndTime = now;
    EndTail();
    if (!texts.label.isEmpty()) ShowColouredResult(lblResult, texts.label, ResultColour::Failed);
}

void frmNewIEC427::VerdictEnd()
{
    Record.EndTime = ReportDateTime(QDateTime::currentDateTime());
    // The status names the phases a capture did not give, also while the operator gives the verdict.
    const QString completed = RunCompletedStatus(LoadResString(2020), mCaptureTally);
    SetStatus(completed);
    Record.TestResult = AskEUTStatus(QStringLiteral("EN 61000-4-27"));
    SetResultLabel(Record.TestResult == LoadResString(2011));
    SetStatus(completed);
    mFinished = true;
}

void frmNewIEC427::EndTail()
{
    TestRunning = false;
    ProgressBar1->hide();
    ProgressBar1->setValue(ProgressBar1->minimum());
    lblProgress->hide();
    cmbWaveform->setEnabled(true);
    WaveListReady = true;
    // Every end without a verdict says so (a record naming why the run ended holds none): no earlier
    // verdict, no "BUSY" left standing.
    if (Record.TestResult != LoadResString(2011) && Record.TestResult != LoadResString(2012)) ShowNoVerdict();
}

void frmNewIEC427::ShowNoVerdict()
{
    ShowColouredResult(lblResult, LoadResString(2320), ResultColour::Failed);
}

bool frmNewIEC427::CheckPhaseRotation()
{
    if (gPhase[0].PhaseAngle == 0 && gPhase[1].PhaseAngle == 120 && gPhase[2].PhaseAngle == 240) return true;
    if (gOutputOn != 0) {
        const QString question =
            QStringLiteral("WARNING: To run the EN 61000-4-27 test, the phase") + kCrLf +
            QStringLiteral("rotation of the power source has to be changed to") + kCrLf +
            QStringLiteral("A = 0°, B = 120° and C = 240°. This requires the") + kCrLf +
            QStringLiteral("output to be turned off momentarily. Do you wish") + kCrLf +
            QStringLiteral("to proceed, Yes or No?");
        if (MsgBox(question, vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) != vbYes) return false;
        RunSend(QStringLiteral("outp 0"));
        RunWait(0.5f);
        RunSend(StandardAnglesCommand());
        RunWait(1.0f);
        RunSend(QStringLiteral("outp 1"));
        RunWait(1.0f);
    } else {
        RunSend(StandardAnglesCommand());
        RunWait(0.5f);
    }
    if (!SourceConnected()) {
        gPhase[1].PhaseAngle = 120;
        gPhase[2].PhaseAngle = 240;
    }
    return true;
}

bool frmNewIEC427::InitSourceNominal(float unom, QString& message)
{
    SetStatus(QStringLiteral("Initializing Source with nominal values..."));
    if (unom > NominalRangeMaximum()) {
        message = QLatin1String(kNominalAboveRange);
        return false;
    }
    if (SourceConnected()) {
        for (const QString& c : NominalInitCommands(unom)) RunSend(c);
        if (gOutputOn == 0) {
            gOutputOn = 1;
            RunSend(QStringLiteral("outp on"));
        }
        if (bIsMultiController(gModelIndex))
            for (int unit = 1; unit <= 2; ++unit) RunSend(QStringLiteral("outp on"), unit);
    } else {
        gOutputOn = 1;
    }
    UpdateOutputIndicator(this);
    const RunErrors errors = mRun.EndOfRun().ReadErrors();
    // A check the source left unanswered is a lost source, named as such.
    if (mRun.TakeEndsRun(errors)) {
        message = errors.IsLost() ? mRun.LinkFailure() : QStringLiteral("Failed to initialize AC Source.") + kCrLf + errors.text;
        return false;
    }
    if (SourceConnected()) {
        if (!RunWait(2.0f)) return false;
        RunSend(QStringLiteral("inst:nsel 1"));
        const SourceReading reply = mRun.Ask(0, QStringLiteral("meas:volt:ac?"), 6).Reading();
        if (mRun.LinkLost()) {
            message = mRun.LinkFailure();
            return false;
        }
        RunSend(QStringLiteral(":inst:coup all"));
        if (reply.state() == SourceReading::State::Empty || reply.state() == SourceReading::State::NoReply) {
            message = NoReplyText(QStringLiteral("meas:volt:ac?"));
            return false;
        }
        // A reply without a number is no reading of 0 V.
        if (!reply.Taken()) {
            message = RegulationUnreadText(reply);
            return false;
        }
        const float measured = *reply.Value();
        if (!WithinRegulation(measured, unom)) {
            message = RegulationFailureText(unom, measured);
            return false;
        }
    }
    message = QStringLiteral("No Error.");
    return true;
}

bool frmNewIEC427::RunUnbalanceTest(int t)
{
    const int delay = int(Run.seqDelay) * 60;
    ProgressBar1->setValue(0);
    ProgressBar1->setMaximum(std::max(1, TestProgressMaximum(Run.seqDelay, Test.dwell, Run.sequences)));
    auto step = [this] { ProgressBar1->setValue(std::min(ProgressBar1->value() + 1, ProgressBar1->maximum())); };
    grdLevels->setRangeSelected(QTableWidgetSelectionRange(3 * t, 0, 3 * t + 2, kLevelCols - 1), true);
    // True when the test ran to its end; false when the run ends (its outcome says how).
    auto end = [this](bool completed) {
        grdLevels->clearSelection();
        return completed;
    };

    for (int s = 1; s <= Run.sequences; ++s) {
        for (int r = 0; r < 3; ++r) {
            if (Closing()) return end(false);
            SetStatus(ApplicationStatus(t + 1, s, Run.sequences, r, Test.dwell));
            if (SourceConnected()) RunToAllUnits(SyncPhaseCommand(float(Test.angles[size_t(r)])));
            for (const QString& c : ApplicationListCommands(Test, Run.unom, r)) RunSend(c);
            // A read of the run's commands: a refusal ends the run, the box naming the source's errors; a check
            // left unanswered ends it as a lost source.
            const auto ended = [&]() {
                if (!mRun.ReadErrorsEndsRun()) return false;
                if (mRun.Refused()) {
                    MsgBox(mRun.Refusal().text + kCrLf + QStringLiteral("Test sequence will be aborted."), vbInformation, gAppTitle);
                    SetStatus(ErrorCheckEndText(mRun.Refusal().text));
                }
                return true;
            };
            if (!RunWait(3.0f)) return end(false);
            // The levels of this application (and the synchronisation every unit took): a refused level
            // would run the list at the levels before it.
            if (ended()) return end(false);
            RunSend(DwellCommand(Test.dwell));
            if (!RunWait(1.0f)) return end(false);
            if (ended()) return end(false);
            RunSend(TestAnglesCommand(Test));
            if (Closing()) return end(false);
            CaptureTime = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("hh:mm:ss, yyyy MMM dd"));
            if (SourceConnected())
                for (const QString& c : ArmAcquisitionCommands()) RunToAllUnits(c);
            if (Closing()) return end(false);
            // The angles and the start, of every unit started, before the dwell: a start the source
            // refused applies no unbalance, and nothing is captured of it.
            if (ended()) return end(false);

            if (Test.dwell >= 1) {
                const int seconds = RoundHalfEven(double(Test.dwell));
                for (int k = 0; k < seconds; ++k) {
                    WaitSeconds(1.0f);
                    if (StopRequested()) return end(false);
                    step();
                }
            } else {
                RunWait(0.8f);
            }

            if (SourceConnected()) {
                SetStatus(QStringLiteral("Waiting for transient completion for test step %1").arg(t + 1));
                // A reply the source leaves out ends the run as lost (the run's query).
                const TestRun::Outcome idle = mRun.WaitFor(
                    [this] { return mRun.Ask(0, QStringLiteral("trig:stat?"), 2).State().StartsWith(QStringLiteral("IDLE"), Qt::CaseInsensitive); },
                    Clock::NowMs() + kIdleWaitMs, 0.05f);
                // A close ends the application here: the stop sequence aborts it and returns the angles.
                if (Closing() || idle == TestRun::Outcome::Lost) return end(false);
                if (idle == TestRun::Outcome::TimedOut) {
                    mRun.EndOfRun().Fail(QStringLiteral("Test aborted: the source did not end the unbalance list in time "
                                                        "(\"trig:stat?\" never answered \"IDLE\")."));
                    return end(false);
                }
                mRun.Ask(0, QStringLiteral("*opc?"), 2);
                if (mRun.LinkLost()) return end(false);
                SetStatus(QStringLiteral("Test step completed."));
                mRun.SendNoCheck(0, QStringLiteral("abort"));
            }
            mRun.SendNoCheck(0, StandardAnglesCommand());
            if (!RunWait(0.5f)) return end(false);

            const qint64 t0 = Clock::NowMs();
            FetchPhaseWaveforms(r);
            if (mRun.LinkLost()) return end(false);
            lblTimeStamp->setText(CaptureTime);
            const QString name = CaptureFileName(t + 1, s, r);
            cmbWaveform->addItem(CaptureListItem(t + 1, s, r));
            cmbWaveform->setCurrentIndex(cmbWaveform->count() - 1);
            SaveWaveformFile(CaptureFilePath(name));
            mCaptureTally.Take(PhaseCaptured, name);

            const int elapsed = std::max(1, RoundHalfEven(double(Clock::NowMs() - t0) / 1000.0));
            for (int k = elapsed; k <= delay; ++k) {
                WaitSeconds(1.0f);
                if (StopRequested()) return end(false);
                step();
                SetStatus(QStringLiteral("Counting down second %1 of %2 second inter sequence delay...").arg(k).arg(delay));
                if (chkDebug->isChecked()) break;
            }
        }
    }
    SetStatus(QStringLiteral("Test step %1 completed.").arg(t + 1));
    return end(true);
}

// ---- Capture.

void frmNewIEC427::FetchPhaseWaveforms(int rotation)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failures;
    PhaseCaptured = {};
    for (int p = 0; p < 3; ++p) {
        SetStatus(QStringLiteral("Transfer voltage waveform data for phase %1").arg(p + 1));
        if (SourceConnected()) {
            QString why;
            if (!FetchScopeWaveform(p, why))
                failures += QStringLiteral("Phase %1: %2 ").arg(QString(QLatin1Char(char('A' + p))), why);
            else
                ScopeCaptured = PhaseCaptured[size_t(p)] = true;
            // A source that left the fetch unanswered is lost: the other phases are not asked; nor are
            // they once the window is closing.
            if (mRun.LinkLost() || Closing()) break;
        } else {
            Iec427Synthesis in;
            in.lastIndex = UsesNewSyntax() ? 2047 : 1023;
            in.interval = gAcqInterval;
            in.fallbackInterval = UsesNewSyntax() ? 31.2f : 76.8f;
            in.offsetMs = gAcqOffset;
            in.unom = Run.unom;
            in.fnom = Run.fnom;
            for (size_t k = 0; k < 3; ++k) {
                in.programmed[k] = gPhase[k].PhaseAngle;
                in.levels[k] = Test.levels[k];
                in.angles[k] = Test.angles[k];
            }
            const std::vector<float> samples = SimulatePhaseWaveform(in, rotation, p);
            std::copy(samples.begin(), samples.end(), PhaseSamples.begin());
            ScopeCaptured = PhaseCaptured[size_t(p)] = true;
        }
        // A phase whose fetch failed keeps no samples: those left in the buffer are another phase's or
        // another capture's.
        const auto trace = ScopeData.begin() + p * kTracePoints;
        if (PhaseCaptured[size_t(p)]) std::copy_n(PhaseSamples.begin(), kTracePoints, trace);
        else std::fill_n(trace, kTracePoints, 0.0f);
    }
    ShowScopeData();
    SetStatus(failures.isEmpty() ? QStringLiteral("Waveform transfer completed")
                                 : QStringLiteral("Waveform transfer failed, not measured: ") + failures.trimmed());
    QApplication::restoreOverrideCursor();
}

bool frmNewIEC427::FetchScopeWaveform(int p, QString& why)
{
    const bool newSyntax = UsesNewSyntax();
    const int count = newSyntax ? 2048 : 1024;
    const bool ascii = gAsciiTransfers;
    if (Closing()) return false;
    mRun.SendNoCheck(0, QStringLiteral("inst:nsel %1").arg(p + 1));
    bool ok = false;
    if (!SourceInterface().present) {
        why = QStringLiteral("the interface is not available.");
    } else {
        try {
            BlockFetch fetch;
            fetch.query = PhaseFetchQuery(newSyntax);
            // A source that sends its whole record is read whole; its first samples are the ones asked for.
            fetch.read.maxBytes = BlockReplyLength(kWaveMaxSamples, ascii ? 8 : 4);
            fetch.read.text = ascii;
            fetch.read.aborted = [this] { return StopRequested(); };
            fetch.count = count;
            const FetchedBlock got = FetchBlock(0, fetch);
            const DecodedBlock& block = got.block;
            // A fetch the source left without a byte, or one not sent because the link still owes a reply, loses
            // the run its source (a short or malformed block is only a failed capture).
            if (!StopRequested()) mRun.NoteLoss(FetchLoss(got, fetch.query));
            if (!got.notSent.isEmpty()) {
                why = FetchNotSentText(fetch.query, got.notSent) + QLatin1Char('.');
            } else if (block.status == BlockStatus::Whole) {
                std::copy(block.samples.begin(), block.samples.end(), PhaseSamples.begin());
                ok = true;
            } else if (!got.replied) {
                why = SourceInterface().open ? QStringLiteral("no reply.") : QStringLiteral("connection closed.");
            } else if (block.status == BlockStatus::Short) {
                why = QStringLiteral("%1 of %2 samples came.").arg(block.available).arg(count);
            } else if (block.status == BlockStatus::Unreadable) {
                why = UnreadableSampleText(block, count) + QLatin1Char('.');
            } else {
                why = QStringLiteral("the reply is no sample block.");
            }
        } catch (const std::exception& e) {
            why = QString::fromUtf8(e.what());
        }
    }
    if (mRun.LinkLost()) return ok;
    mRun.SendNoCheck(0, QStringLiteral("*cls"));
    mRun.SendNoCheck(0, QStringLiteral("*cls"));
    // The capture's discard: what the queue holds is dropped; a check left unanswered is the run's lost reply.
    mRun.DiscardEndsRun({0});
    return ok;
}

void frmNewIEC427::ShowScopeData()
{
    // A capture shown draws only the phases it gave.
    std::array<float, 3 * kTracePoints + 1> shown = ScopeData;
    if (ScopeCaptured) MaskUncapturedPhases(shown, PhaseCaptured);
    pegoScope->setData(shown.data(), 3 * kTracePoints);
    pegoScope->redraw();
}

void frmNewIEC427::SetupScopeDisplay(int points, float peak, float interval)
{
    pegoScope->reset();
    pegoScope->setFontFamily(QStringLiteral("Arial"));
    pegoScope->setSubsets(3);
    pegoScope->setPoints(points);
    for (int k = 0; k < 3; ++k) {
        pegoScope->setSubsetLabel(k, QStringLiteral("Phase ") + QLatin1Char(char('A' + k)));
        pegoScope->setSubsetPaletteColor(k, 10 + k);
    }
    SetGraphColors(*pegoScope, false);
    pegoScope->clearPointLabels();
    for (const Iec427AxisLabel& l : ScopeTimeLabels(points, interval, gAcqOffset, UsesNewSyntax() ? 31.2f : 76.8f))
        pegoScope->setPointLabel(l.point, l.text);
    pegoScope->setXAxisTitle(QStringLiteral("Time in msec."));
    pegoScope->setYAxisTitle(QStringLiteral("Voltage"));
    pegoScope->setYScale(-1.1 * double(peak), 1.1 * double(peak));
    pegoScope->setNoDataValue(kScopeNoSample);
    ShowScopeData();
}

void frmNewIEC427::SetGraphColors(Graph& graph, bool printing)
{
    graph.setBackColor(PaletteColor(printing ? 15 : 0));
    graph.setForeColor(PaletteColor(printing ? 0 : 15));
}

bool frmNewIEC427::SaveWaveformFile(const QString& path)
{
    QString error;
    if (!WriteFileAtomically(path, WriteCaptureFile(CaptureTime, gAcqOffset, gAcqInterval, ScopeData, PhaseCaptured), &error)) {
        MsgBox(error, vbInformation, gAppTitle);
        return false;
    }
    return true;
}

bool frmNewIEC427::LoadWaveformFile(const QString& path)
{
    // Only a regular file of a capture file's size: a FIFO would block the window.
    InputFileFault fault = InputFileFault::None;
    QString why, error;
    const std::optional<QByteArray> bytes = ReadInputFile(path, kDataFileMax, &fault, &why);
    std::optional<Iec427Capture> c;
    if (fault == InputFileFault::Missing) error = QStringLiteral("File not found: ") + path;
    else if (!bytes) error = why + QStringLiteral(": ") + path;
    else c = ReadCaptureFile(*bytes, &error);
    if (!c) {
        MsgBox(error, vbInformation, gAppTitle);
        return false;
    }
    CaptureTime = c->captureTime;
    gAcqOffset = c->offsetMs;
    gAcqInterval = c->interval;
    for (int i = 0; i < c->count; ++i)
        for (int k = 0; k < 3; ++k) ScopeData[size_t(k * kTracePoints + i)] = c->triples[size_t(3 * i + k)];
    // A phase the file names as not captured stays so.
    PhaseCaptured = c->captured;
    return true;
}

void frmNewIEC427::ShowWaveformFile(const QString& path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (LoadWaveformFile(path)) {
        ScopeCaptured = true;
        ShowScopeData();
        lblTimeStamp->setText(CaptureTime);
        SetStatus(QStringLiteral("Waveform transfer completed"));
    } else {
        SetStatus(QStringLiteral("Error: could not load waveform from disk file"));
    }
    QApplication::restoreOverrideCursor();
}

void frmNewIEC427::cmbWaveform_Click()
{
    if (!WaveListReady || cmbWaveform->currentIndex() < 0) return;
    ShowWaveformFile(CaptureFilePath(CaptureFileOfItem(cmbWaveform->currentText())));
}
