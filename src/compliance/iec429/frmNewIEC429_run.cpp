// The DC dips and variations run: for each ticked EUT voltage the source at its nominal voltage with the
// 2 % check, the pre-test countdown and the ticked step tables as DC voltage lists, then the verdict.
#include "compliance/iec429/frmNewIEC429.h"

#include "compliance/services/testreport.h"
#include "compliance/services/testrun.h"
#include "compliance/services/testwindow.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "io/queryanswer.h"
#include "link/predicates.h"
#include "core/roundhalfeven.h"
#include "shell/stringtable.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <cmath>
#include <exception>

namespace {

// The completion poll gives up this long after a row's list should have ended: the source stopped
// answering.
constexpr qint64 kPollMarginMs = 30000;

QString Now() { return ReportDateTime(QDateTime::currentDateTime()); }

float BoxNumber(const QLineEdit* box) { return ToSingle(box->text()); }

} // namespace

void frmNewIEC429::RunAll()
{
    if (TestRunning) return;
    // Every number a selected sequence will be programmed with is one, before anything is sent.
    for (int k = 0; k < 2; ++k) {
        if (!chkTestSelect[size_t(k)]->isChecked()) continue;
        const Grid& grid = k == 1 ? *grdVars : *grdVDips;
        const int columns = k == 1 ? kVarColumns : kDipColumns;
        QStringList titles;
        for (int c = 1; c <= columns; ++c) titles << grid.text(0, c);
        const QString problem = StepTableProblem(TableOf(grid, columns), k == 1 ? QStringLiteral("Variations")
                                                                                : QStringLiteral("Dips"), titles);
        if (!problem.isEmpty()) {
            MsgBox(problem, vbInformation, gAppTitle);
            SetStatus(QStringLiteral("Data entry error, test sequence aborted."));
            return;
        }
    }
    mStopFlag = false;
    const auto scope = mRun.Begin();
    SetRunLook(true);
    try {
        RunIECTest();
    } catch (const std::exception& e) {
        // An unexpected failure ends the run as a stop does, and says what it was.
        TestRunning = false;
        mRun.SendNoCheck(0, QStringLiteral("abort"));
        ShowColouredResult(lblResult, LoadResString(2320), ResultColour::Failed);
        MsgBox(QString::fromUtf8(e.what()), vbCritical, gAppTitle);
    }
    mStopFlag = false;
    SetRunLook(false);
    EndRun();
}

void frmNewIEC429::SetResultLabel(bool passed)
{
    ShowColouredResult(lblResult, LoadResString(passed ? 2011 : 2012), passed ? ResultColour::Passed : ResultColour::Failed);
}

void frmNewIEC429::StopRunItself()
{
    mStopFlag = true;
    mRun.EndOfRun().Stop();
}

void frmNewIEC429::RunIECTest()
{
    TestRunning = true;
    FillReportRecord();
    ShowColouredResult(lblResult, LoadResString(2067), ResultColour::Busy);
    lblResult->repaint();
    const bool verdict = RunDipsAndVariations();

    // The end, on every path.
    TestRunning = false;
    ProgressBar1->setHidden(true);
    ProgressBar1->setValue(ProgressBar1->minimum());
    // The report's result of an early end names the lost source or the source's errors (not "User Abort",
    // and not the operator's stop when a refusal came first); the status says the same, or the stop. A lost
    // source and a Stop stop the list (unchecked); a refusal's box has named the source's errors.
    const RunEnd end = mRun.TheEnd();
    if (end.kind != RunEnd::Kind::Completed) {
        const TestEndTexts texts = TestEndTextsFor(end, LoadResString(2062));
        if (end.kind == RunEnd::Kind::LinkLost || end.kind == RunEnd::Kind::Stopped) mRun.SendNoCheck(0, QStringLiteral("abort"));
        // The run ended when its end was decided, not when a box is answered.
        if (texts.resultSet) ReportData.TestResult = texts.result;
        ReportData.EndTime = ReportDateTime(end.EndedAt());
        if (texts.lostReport) ReportLinkFailure();
        else SetStatus(texts.status);
        for (QCheckBox* b : {chkDCVolt[0], chkDCVolt[1], chkTestSelect[0], chkTestSelect[1]}) b->setStyleSheet(QString());
    }
    if (!verdict) {
        // No verdict: the run ended early, whatever ended it.
        ShowColouredResult(lblResult, LoadResString(2320), ResultColour::Failed);
    }
}

bool frmNewIEC429::RunDipsAndVariations()
{
    // What the queues hold before the run's first command is not the run's.
    if (mRun.DiscardEndsRun() || StopRequested()) return false;
    if (gSeries != QLatin1String("HVT")) mRun.SendNoCheck(0, QStringLiteral("trace:del:all"));
    if (gOutputOn == 0) {
        mRun.SendNoCheck(0, QStringLiteral("outp 1"));
        gOutputOn = 1;
        UpdateOutputIndicator(this);
    }
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setHidden(false);
    if (!CheckEutRange(chkDCVolt[0]->isChecked(), chkDCVolt[1]->isChecked(), BoxNumber(txtDCVolt[0]), BoxNumber(txtDCVolt[1]))
        && MsgBox(EutRangeQuestion(), vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) != vbYes) {
        StopRunItself();
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (!chkDCVolt[size_t(i)]->isChecked()) continue;
        if (StopRequested()) return false;
        EutVdc[size_t(i)] = BoxNumber(txtDCVolt[size_t(i)]);
        QString message, note;
        const bool nominal = InitSourceNominal(gPhaseMode, EutVdc[size_t(i)], message, &note);
        // A source that left a reply out cannot be run on, and a stopped run asks nothing: no question, the
        // run ends (naming the lost reply).
        if (mRun.LinkLost() || StopRequested() || mRun.EndOfRun().Ended()) return false;
        if (!nominal && MsgBox(message, vbYesNo | vbExclamation, gAppTitle) != vbYes) {
            // The operator's abort: it ends as a Stop does (its status, its end time).
            StopRunItself();
            return false;
        }
        // The operator's verdict stands; the reports say the run went on without the check.
        if (!nominal) RegulationNotes[size_t(i)] = note;
        for (int k = 0; k < 2; ++k) {
            if (!chkTestSelect[size_t(k)]->isChecked()) continue;
            if (StopRequested()) return false;
            TabStrip1->setCurrentIndex(0);
            chkTestSelect[size_t(k)]->setStyleSheet(QStringLiteral("background-color: cyan;"));
            chkDCVolt[size_t(i)]->setStyleSheet(QStringLiteral("background-color: cyan;"));
            if (!PreTestCountdown()) return false;
            TabStrip1->setCurrentIndex(1 + k);
            const bool ran = RunSequence(i, k == 1);
            chkTestSelect[size_t(k)]->setStyleSheet(QString());
            chkDCVolt[size_t(i)]->setStyleSheet(QString());
            if (!ran) return false;
            if (mRun.ReadErrorsEndsRun()) {
                if (mRun.Refused())
                    MsgBox(QStringLiteral("Error reported by DC Source.\r\n") + mRun.Refusal().text, vbInformation, gAppTitle);
                return false;
            }
        }
    }
    ReportData.EndTime = Now();
    if (StopRequested()) return false;
    ReportData.TestResult = AskEUTStatus(QLatin1String(kIec429Title));
    SetResultLabel(ReportData.TestResult == LoadResString(2011));
    SetStatus(LoadResString(2020));
    return true;
}

bool frmNewIEC429::PreTestCountdown()
{
    const int n = RoundHalfEven(double(ToSingle(txtPreTest->text())));
    if (n <= 0) return !StopRequested();
    ProgressBar1->setRange(0, n);
    ProgressBar1->setValue(0);
    for (int j = 1; j <= n; ++j) {
        SetStatus(LoadResString(2324) + QString::number(j) + LoadResString(2325) + QString::number(n) + LoadResString(2515));
        mRun.Wait(1.0f);
        ProgressBar1->setValue(j);
        if (StopRequested()) return false;
    }
    return true;
}

bool frmNewIEC429::InitSourceNominal(int phaseMode, float unom, QString& message, QString* regulationNote)
{
    if (regulationNote) regulationNote->clear();
    const float limit = gVoltRange == RangeHigh ? gVdcHighMax : gVdcLowMax;
    if (unom > limit) {
        // Nothing is programmed: the run ends on its own failure, named in a box and as its result.
        message = NominalRangeMessage();
        MsgBox(message, vbExclamation, gAppTitle);
        mRun.EndOfRun().Fail(NoVerdictResult(message));
        return false;
    }
    SetStatus(QStringLiteral("Initializing Source with nominal values..."));
    const bool multi = bIsMultiController(gModelIndex);
    const bool hvt = gSeries == QLatin1String("HVT");
    if (gInterfaceType != InterfaceSimulation) {
        const QList<UnitCommand> commands = NominalModeCommands(multi, unom, SelectedChannel(), hvt);
        for (qsizetype k = 0; k < commands.size(); ++k) {
            mRun.SendNoCheck(commands[k].offset, commands[k].command);
            // A multi-unit system takes three seconds to change its mode.
            if (multi && k == 2) WaitSeconds(3.0f);
            if (mRun.Running() && StopRequested()) return false;
        }
        gOutputOn = 1;
        for (const UnitCommand& c : NominalOutputCommands(multi)) mRun.SendNoCheck(c.offset, c.command);
    } else {
        if (phaseMode != 0) {
            for (PhaseSetting& p : gPhase) p.DcOffset = unom;
        } else {
            gPhase[0].DcOffset = unom;
        }
        gOutputOn = 1;
    }
    UpdateOutputIndicator(this);
    Delay(2000);
    // A Stop (or a close) of the run during the settling time: nothing more is asked.
    if (mRun.Running() && StopRequested()) return false;
    // A refused programming is the operator's question (the run may go on without it); a check left
    // unanswered is the run's lost source.
    const RunErrors errors = mRun.EndOfRun().ReadErrors();
    if (errors.IsLost()) {
        mRun.TakeEndsRun(errors);
        return false;
    }
    if (errors.IsRefused()) {
        message = QStringLiteral("Failed to initialize DC Source.\r\n") + errors.text;
        return false;
    }
    if (mRun.Running() && StopRequested()) return false;
    if (gInterfaceType != InterfaceSimulation) {
        if (optPhase[3]->isChecked()) mRun.SendNoCheck(0, QStringLiteral("inst:nsel 1"));
        const SourceReading reply = mRun.Ask(0, QStringLiteral("meas:volt:dc?"), 6).Reading();
        // An unanswered reading is no reading of 0 V, nor is a reply without a number or with one no reading
        // is (SCPI's 9.91E37).
        if (mRun.LinkLost()) return false;
        const std::optional<double> reading = reply.Exact();
        const float m = reading ? float(*reading) : 0.0f;
        if (!reading) {
            message = NominalUnreadMessage(unom, reply);
            if (regulationNote) *regulationNote = RegulationSkippedNote(unom, false, 0);
            return false;
        }
        if (!NominalWithin2Percent(unom, m)) {
            message = NominalMismatchMessage(unom, m);
            if (regulationNote) *regulationNote = RegulationSkippedNote(unom, true, m);
            return false;
        }
    }
    message = QStringLiteral("No Error.");
    return true;
}

bool frmNewIEC429::RunSequence(int voltageIndex, bool variations)
{
    Grid& grid = variations ? *grdVars : *grdVDips;
    const StepTable table = TableOf(grid, variations ? kVarColumns : kDipColumns);
    const float unom = EutVdc[size_t(voltageIndex)];
    const QString name = variations ? QStringLiteral(" of Variations sequence...") : QStringLiteral(" of Dips sequence...");
    const int32_t total = SequenceDuration(table, variations);
    ProgressBar1->setRange(0, int(std::min<int32_t>(total, 2000000000)));
    ProgressBar1->setValue(0);
    const int rows = StepRowCount(table);
    bool go = true;
    for (int k = 1; k <= rows && go; ++k) {
        // After a stop nothing more is programmed.
        if (StopRequested()) {
            go = false;
            break;
        }
        grid.setActiveCell(k, 1);
        const RowList list = variations ? VarRowList(unom, VarStepOf(table[size_t(k - 1)]))
                                        : DipRowList(unom, DipStepOf(table[size_t(k - 1)]));
        for (const QString& c : list.commands) mRun.SendNoCheck(0, c);
        mRun.SendNoCheck(0, QStringLiteral("init:imm"));
        // A list the source refused (its levels or its start) applies no dip: the queue is read before the
        // step's wait, and a refusal stops the list and ends the run.
        if (mRun.ReadErrorsEndsRun()) {
            if (mRun.Refused()) {
                mRun.SendNoCheck(0, QStringLiteral("abort"));
                MsgBox(QStringLiteral("Error reported by DC Source.\r\n") + mRun.Refusal().text, vbInformation, gAppTitle);
            }
            grid.clearSelection();
            return false;
        }
        for (int32_t n = 0; n < list.waitSeconds; ++n) {
            SetStatus(QStringLiteral("Running step ") + QString::number(k) + name);
            mRun.Wait(1.0f);
            if (ProgressBar1->value() < ProgressBar1->maximum()) ProgressBar1->setValue(ProgressBar1->value() + 1);
            if (StopRequested()) {
                grid.clearSelection();
                return false;
            }
        }
        if (gInterfaceType == InterfaceSimulation) continue;
        SetStatus(QStringLiteral("Waiting for transient completion for step ") + QString::number(k));
        const qint64 deadline = Clock::NowMs() + kPollMarginMs;
        bool idle = false;
        while (!StopRequested()) {
            DoEvents();
            mRun.Wait(0.5f);
            if (mRun.Ask(0, QStringLiteral("trig:stat?"), 2).State().StartsWith(QStringLiteral("IDLE"))) {
                idle = true;
                break;
            }
            // A poll the source left unanswered ends the run (the end names it).
            if (mRun.LinkLost()) {
                grid.clearSelection();
                return false;
            }
            if (Clock::NowMs() > deadline) break;
        }
        if (!idle && !StopRequested()) {
            // The source never reported the list's end: a lost reply, not a finished step.
            const QString text = QStringLiteral("No reply from the DC source: step ") + QString::number(k) +
                                 QStringLiteral(" did not report its end (\"trig:stat?\").");
            SetStatus(text);
            MsgBox(text, vbExclamation, gAppTitle);
            mRun.SendNoCheck(0, QStringLiteral("abort"));
            // The run ends with it: the report's result and end time name the time-out.
            mRun.EndOfRun().Fail(text);
            grid.clearSelection();
            return false;
        }
        SetStatus(QStringLiteral("Step ") + QString::number(k) + QStringLiteral(" completed."));
        mRun.SendNoCheck(0, QStringLiteral("abort"));
    }
    grid.clearSelection();
    return go;
}
