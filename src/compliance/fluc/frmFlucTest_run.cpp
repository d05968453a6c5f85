// The run of the voltage fluctuation and frequency variation windows: the nominal programming and the
// regulation check, the rows as list transients with their repeats and gap delays, Stop, the verdict,
// the end step that returns the source to fixed mode, and the report.
#include "compliance/fluc/frmFlucTest.h"
#include "compliance/services/gridnumbers.h"

#include "compliance/services/report_dispatch.h"
#include "compliance/services/testreport.h"
#include "compliance/services/testrun.h"
#include "compliance/services/testwindow.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "io/queryanswer.h"
#include "link/predicates.h"
#include "shell/stringtable.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <cmath>
#include <exception>

namespace {

QString NowDateTime() { return ReportDateTime(QDateTime::currentDateTime()); }

void SetLabelLook(QLabel* l, const QString& text, const QColor& background)
{
    l->setText(text);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, background);
    l->setPalette(p);
}

const QColor kCyan(0, 255, 255), kGreen(0, 255, 0), kRed(255, 0, 0);

// A number as the operator reads it: shortest form, the locale's decimal character.
QString Plain(float v) { return QLocale().toString(double(v), 'g', 7); }

bool HvtSeries() { return gSeries == QLatin1String("HVT"); }

const char* const kListRefused = "Error programming transient system.";

} // namespace

// ---- Commands.

void frmFlucTest::RunAll() { RunIECTest(); }

void frmFlucTest::mnuRAbort_Click()
{
    // The disabled Stop is the request the run polls; Start comes back with the run's end step.
    RequestStop();
    ReportRecord.TestResult = LoadResString(2053);
    ReportRecord.EndTime = NowDateTime();
}

// ---- Window procedures.

void frmFlucTest::ReadRow(int row)
{
    if (row >= 1 && row <= grdSequence->maxRows()) grdSequence->setCurrentCell(row - 1, 0);
    ReadRowParams(*grdSequence, row, mProfile, Params);
}

void frmFlucTest::SetResultLabel(bool passed)
{
    SetLabelLook(lblResult, LoadResString(passed ? 2011 : 2012), passed ? kGreen : kRed);
}

bool frmFlucTest::CheckRowParameters() const { return ::CheckRowParameters(mProfile.test, Params); }

bool frmFlucTest::WaitForCompletion(bool allUnits, qint64 limitMs)
{
    // A Stop ends the wait as a completion does; the limit and a query left unanswered fail it.
    RunOutcome& run = mRun.EndOfRun();
    const TestRun::Outcome outcome = mRun.WaitFor([allUnits, &run] { return allUnits ? bOpcDoneAllUnits(run) : bOpcDone(run); },
                                                  Clock::NowMs() + limitMs, 0.05f);
    if (outcome == TestRun::Outcome::TimedOut) {
        // The row's end says so, not a parameter error.
        mRowEnd = QStringLiteral("Time-out waiting for Source complete status");
        SetStatus(mRowEnd);
    }
    return outcome == TestRun::Outcome::Done || outcome == TestRun::Outcome::Stopped;
}

void frmFlucTest::FillFixedReportFields()
{
    TestReportData& r = ReportRecord;
    r.Header1 = gReportHeader[0];
    r.Header2 = gReportHeader[1];
    r.Title = LoadResString(mProfile.titleString);
    const QString file = FileNameOfPath(mSetupFileName);
    r.TestFile = file.isEmpty() ? QStringLiteral(" ") : file;
    r.TestType = LoadResString(mProfile.typeString);
    // Typed or from the user file, with either decimal sign: in the report's.
    r.NominalVoltage = ReportNumberText(txtParm[0]->text());
    r.NominalFrequency = ReportNumberText(txtParm[1]->text());
    r.StandardEdition = mProfile.standardEdition;
}

void frmFlucTest::FillReportRecord()
{
    TestReportData& r = ReportRecord;
    FillFixedReportFields();
    CopyOperatorFields(r, this);
    r.StartTime = NowDateTime();
    // The previous run's outcome does not belong to this one.
    r.TestResult.clear();
    r.EndTime.clear();
    r.RegulationCheck.clear();
}

// ---- Regulation checks.

RegulationOutcome frmFlucTest::CheckSourceRegulation(float unom, float fnom)
{
    RegulationReadings.clear();
    try {
        if (gOutputOn == 0) {
            SendToAllUnits(QStringLiteral("outp 1"), &mRun.EndOfRun());
            gOutputOn = 1;
            UpdateOutputIndicator(this);
        }
        if (unom < 1) return RegulationOutcome::Failed;
        if (!SourceConnected()) return RegulationOutcome::Passed;
        return mProfile.test == FlucFrequency ? CheckSourceRegulation428(unom, fnom) : CheckSourceRegulation414(unom);
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbInformation, gAppTitle);
        return RegulationOutcome::Failed;
    }
}

RegulationOutcome frmFlucTest::CheckSourceRegulation414(float unom)
{
    mRun.SendNoCheck(0, QStringLiteral("inst:nsel 1"));
    for (float level : {unom, 1.1f * unom, 0.9f * unom}) {
        mRun.SendNoCheck(0, QStringLiteral("volt:ac ") + FormatNumber(level, QStringLiteral("##0.0")));
        Delay(500);
        RegulationReading r{level, level};
        // A reply without a number is no reading of 0 V.
        const SourceReading measured = mRun.Ask(0, QStringLiteral("meas:volt:ac?"), 2).Reading();
        r.read = measured.Taken();
        r.measured = measured.ValueOr(0.0f);
        if (mRun.LinkLost()) return RegulationOutcome::Failed;
        RegulationReadings << r;
    }
    return JudgeRegulation(RegulationReadings, unom);
}

RegulationOutcome frmFlucTest::CheckSourceRegulation428(float unom, float fnom)
{
    mRun.SendNoCheck(0, QStringLiteral("inst:nsel 1"));
    bool first = true;
    for (float f : {fnom, 1.1f * fnom, 0.9f * fnom}) {
        mRun.SendNoCheck(0, QStringLiteral("freq ") + FormatNumber(f, QStringLiteral("##0.00")));
        if (first) mRun.SendNoCheck(0, QStringLiteral("volt:ac ") + FormatNumber(unom, QStringLiteral("##0.0")));
        first = false;
        Delay(2000);
        RegulationReading r{f, unom};
        const SourceReading measured = mRun.Ask(0, QStringLiteral("meas:volt:ac?"), 2).Reading();
        r.read = measured.Taken();
        r.measured = measured.ValueOr(0.0f);
        if (mRun.LinkLost()) return RegulationOutcome::Failed;
        RegulationReadings << r;
    }
    return JudgeRegulation(RegulationReadings, unom);
}

// ---- One row.

std::optional<float> frmFlucTest::AcquisitionWait(int row)
{
    const SourceReading reply = mRun.Ask(0, QStringLiteral("SENS:SWE:TINT?"), 2).Reading();
    if (mRun.LinkLost()) return std::nullopt;
    const std::optional<float> tint = AcquisitionInterval(reply, row, &mRowEnd);
    if (!tint) {
        SetStatus(mRowEnd);
        MsgBox(mRowEnd, vbExclamation, gAppTitle);
        return std::nullopt;
    }
    return AcquisitionWaitMs(*tint, gPhaseMode, gFreqMin);
}

frmFlucTest::RowOutcome frmFlucTest::ExecuteRow(int levelRepeats, int row)
{
    mRowEnd.clear();
    try {
        return mProfile.test == FlucFrequency ? ExecuteRow428(levelRepeats, row) : ExecuteRow414(levelRepeats, row);
    } catch (const std::exception& e) {
        MsgBox(mProfile.errorCode + QStringLiteral("\r\n") + QString::fromUtf8(e.what()), vbCritical, gAppTitle);
        return RowOutcome::Failed;
    }
}

frmFlucTest::RowOutcome frmFlucTest::ExecuteRow414(int levelRepeats, int row)
{
    const bool hvt = HvtSeries();
    const Fluc414Row d = DeriveRow414(Params, gFreq);
    const auto stopped = [&] {
        SetStatus(LoadResString(1517) + QString::number(row));
        return RowOutcome::Stopped;
    };
    SendToAllUnits(QStringLiteral("volt:ac ") + FormatNumber(d.B, QStringLiteral("##0.0")), &mRun.EndOfRun());

    // The base level before the fluctuations.
    const int hold = WholeSeconds(Params[4]);
    const QString shown = QString::number(int(std::trunc(Params[4])));
    for (int i = 1; i <= hold; ++i) {
        SetStatus(QStringLiteral("Holding voltage at ") + Plain(Params[1]) + QStringLiteral(" % of Unom. Counting ")
                  + QString::number(i) + QStringLiteral(" of ") + shown + QStringLiteral(" second delay..."));
        if (!WaitOneSecond(true)) return stopped();
    }

    const std::optional<float> wait = AcquisitionWait(row);
    if (!wait) return RowOutcome::Failed;
    const int passes = d.mirrored ? 2 : 1;
    for (int i = 1; i <= levelRepeats; ++i) {
        if (i == 1) {
            SetSyncPhaseAll(270, &mRun.EndOfRun());
            for (const QString& c : ListCommands414(d, levelRepeats, hvt)) SendToAllUnits(c, &mRun.EndOfRun());
            WaitSeconds(0.1f);
            if (ListRefused()) return RowOutcome::Failed;
            ArmAcquisitionAll(&mRun.EndOfRun());
            // A start a unit refused runs no fluctuation there: the list is stopped on every unit.
            if (ListRefused()) {
                if (!mRun.LinkLost()) SendToAllUnits(QStringLiteral("abort"), &mRun.EndOfRun());
                return RowOutcome::Failed;
            }
            Delay(*wait);
            gTransientStarted = true;
        }
        for (int pass = 0; pass < passes; ++pass) {
            const int holdSeconds = WholeSeconds(2.04f);
            for (int k = 1; k <= holdSeconds; ++k) {
                SetStatus(LoadResString(2041) + QString::number(k) + LoadResString(2042) + QString::number(holdSeconds)
                          + LoadResString(2043));
                WaitOneSecond(false);
            }
            const float rest = 5.0f - FluctuationCycleTime(gFreq);
            if (rest > 0) {
                SetStatus(QStringLiteral("Waiting between reps ") + Plain(rest) + QStringLiteral(" secs at test level repeat no. ")
                          + QString::number(i));
                StatusBar1->repaint();
                Delay(rest * 1000.0f);
            }
        }
        if (i == levelRepeats) {
            // The source's list runs its count; a source that never completes ends the row a minute late.
            if (!WaitForCompletion(true, 60000 + qint64(levelRepeats) * passes * 5000)) return RowOutcome::Failed;
            SendToAllUnits(QStringLiteral("abort"), &mRun.EndOfRun());
        }
        if (StopRequested()) return stopped();
    }
    for (const QString& c : ResetCommands414(Params[0], hvt)) SendToAllUnits(c, &mRun.EndOfRun());
    return RowOutcome::Ran;
}

bool frmFlucTest::ListRefused()
{
    if (!mRun.ReadErrorsEndsRun()) return false;
    // A check the source left unanswered is the run's lost reply, not a refused list.
    if (mRun.Refused()) SetStatus(QLatin1String(kListRefused) + QLatin1Char(' ') + SourceErrorEndText(mRun.Refusal()));
    return true;
}

void frmFlucTest::CountSeconds(float seconds, int textId, bool& stopped)
{
    const int n = WholeSeconds(seconds);
    if (n <= 1) {
        if (n > 0) Delay(float(n) * 1000.0f);
        return;
    }
    for (int k = 1; k <= n && !stopped; ++k) {
        SetStatus(LoadResString(2041) + QString::number(k) + LoadResString(2042) + QString::number(n) + LoadResString(textId));
        if (!WaitOneSecond(true)) {
            stopped = true;
            SetStatus(LoadResString(2062));
        }
    }
}

frmFlucTest::RowOutcome frmFlucTest::ExecuteRow428(int levelRepeats, int row)
{
    const bool hvt = HvtSeries();
    const float fnom = Params[0];
    const Fluc428Row d = DeriveRow428(Params);
    const std::optional<float> wait = AcquisitionWait(row);
    if (!wait) return RowOutcome::Failed;
    SetSyncPhaseAll(0, &mRun.EndOfRun());
    const QString list = ListCommand428(d, fnom, hvt);
    bool stopped = false;
    for (int f = 1; f <= levelRepeats; ++f) {
        if (f == 1) {
            SendToAllUnits(QStringLiteral("list:coun ") + QString::number(levelRepeats), &mRun.EndOfRun());
            mRun.SendNoCheck(0, list);
            mRun.SendNoCheck(0, QStringLiteral("abort"));
            WaitSeconds(0.1f);
            if (ListRefused()) return RowOutcome::Failed;
            if (SourceConnected())
                for (const QString& c : ArmAcquisitionCommands()) mRun.SendNoCheck(0, c);
            // The list starts on the first unit only; a start it refused runs no variation.
            if (ListRefused()) return RowOutcome::Failed;
            Delay(*wait);
            gTransientStarted = true;
        }
        CountSeconds(d.T, 2066, stopped);
        CountSeconds(d.H, 2043, stopped);
        CountSeconds(d.T, 2066, stopped);
        if (f == levelRepeats || stopped || StopRequested()) {
            const float variation = 2 * d.T + d.H;
            if (!WaitForCompletion(false, 60000 + qint64(std::ceil(variation * 1000.0f)) * levelRepeats))
                return RowOutcome::Failed;
        }
        if (stopped || StopRequested()) {
            SetStatus(LoadResString(1517) + QString::number(row));
            return RowOutcome::Stopped;
        }
    }
    SendToAllUnits(QStringLiteral("list:coun 1"), &mRun.EndOfRun());
    return RowOutcome::Ran;
}

// ---- The run.

void frmFlucTest::SetResultOfEnd(const QString& result)
{
    ReportRecord.TestResult = result;
    ReportRecord.EndTime = NowDateTime();
}

void frmFlucTest::RunIECTest()
{
    if (mRun.Running()) return;
    // Every number a row will be programmed with is one (Grid::value reads any other text as 0): checked
    // before anything is sent, also the end step.
    if (const QString problem = SequenceCellProblem(*grdSequence, int(mProfile.columns.size())); !problem.isEmpty()) {
        MsgBox(problem, vbInformation, gAppTitle);
        SetResultOfEnd(NoVerdictResult(LoadResString(2061)));
        return;
    }
    const auto scope = mRun.Begin();
    SetRunLook(true);
    SetStatus(LoadResString(2025));
    float unom = 0, fnom = 0;
    FlucEndPlace at;
    try {
        RunFlucSequence(at, unom, fnom);
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbInformation, gAppTitle);
    }
    ShowRunEnd(at);
    EndStep(unom, fnom);
}

void frmFlucTest::RunFlucSequence(FlucEndPlace& at, float& unom, float& fnom)
{
    unom = ToSingle(txtParm[0]->text());
    if (unom > gVacHighMax) {
        unom = gPhase[0].Voltage;
        txtParm[0]->setText(Plain(unom));
        txtParm[0]->repaint();
    }
    fnom = ToSingle(txtParm[1]->text());
    if (fnom > gFreqMax || fnom < gFreqMin) {
        fnom = gFreq;
        txtParm[1]->setText(Plain(fnom));
    } else {
        gFreq = fnom;
    }
    FillReportRecord();
    SetLabelLook(lblResult, LoadResString(2067), kCyan);
    lblResult->repaint();

    if (mProfile.test == FlucVoltage && unom < 1) {
        at.box = LoadResString(2058) + QStringLiteral("\r\n") + LoadResString(2068);
        mRun.EndOfRun().Fail(LoadResString(2061));
        return;
    }
    if (!PrepareSource(at, unom, fnom) || !RunRows(at, unom, fnom)) return;
    at.stage = FlucRunStage::FixedMode;
    if (SourceConnected()) {
        if (mProfile.test == FlucVoltage) {
            // The return to fixed mode is the run's own command: a refusal there ends it too.
            if (mRun.TakeEndsRun(bSetupListMode(ListModeFixed, &mRun.EndOfRun()))) return;
            SendToAllUnits(QStringLiteral("volt ") + FormatNumber(unom, QStringLiteral("##0.0")), &mRun.EndOfRun());
        } else {
            mRun.SendNoCheck(0, QStringLiteral("freq ") + FormatNumber(fnom, QStringLiteral("##0.00")));
        }
        // What the last row's reset and the return to the nominal level left in the queues: a refusal
        // ends the run before its verdict.
        if (mRun.ReadErrorsEndsRun()) return;
    }
    if (at.row == 1) {
        // No row was defined: the run applied nothing, so there is no verdict and no question.
        SetResultOfEnd(QLatin1String(kNoSequenceResult));
        SetStatus(ReportRecord.TestResult);
        return;
    }
    const QString verdict = AskEUTStatus(mProfile.questionTitle);
    SetResultOfEnd(verdict);
    SetResultLabel(verdict == QLatin1String("PASS"));
    SetStatus(LoadResString(2020));
}

bool frmFlucTest::ProgramNominal(FlucEndPlace& at, float unom, float fnom, bool& unread)
{
    // A nominal programming that failed, also one the source left unanswered (the run's lost reply), ends
    // the run with its message.
    at.stage = FlucRunStage::Nominal;
    bool lost = false;
    if (Program_Nominal_Voltage(unom, fnom, at.nominalMessage, &mRun.EndOfRun(), &lost, &unread)) return true;
    if (lost) mRun.NoteLinkFailure(QStringLiteral("Test aborted: ") + at.nominalMessage.section(QStringLiteral("\r\n"), 0, 0));
    else mRun.EndOfRun().Fail(at.nominalFailed);
    return false;
}

bool frmFlucTest::PrepareSource(FlucEndPlace& at, float unom, float fnom)
{
    const bool voltage = mProfile.test == FlucVoltage;
    // What the queues hold before the run's first command is not the run's.
    if (SourceConnected() && mRun.DiscardEndsRun()) return false;
    if (!HvtSeries()) mRun.SendNoCheck(0, QStringLiteral("trace:del:all"));

    // The nominal programming and the regulation check.
    at.nominalFailed = voltage ? QStringLiteral("Source Programming error.") : LoadResString(2038);
    bool unread = false;
    const bool ticked = chkSourceQualification->isChecked();
    if (!voltage && !ProgramNominal(at, unom, fnom, unread)) return false;
    if (ticked) {
        if (voltage && !ProgramNominal(at, unom, fnom, unread)) {
            // A reply without a number is no failed reading: nothing was read.
            if (unread) SetLabelLook(lblRegulationResult, QLatin1String(kNotMeasuredText), kCyan);
            else SetLabelLook(lblRegulationResult, LoadResString(2012), kRed);
            ReportRecord.RegulationCheck = RegulationCheckText(mProfile.test, lblRegulationResult->text(), {}, unom);
            return false;
        }
        at.stage = FlucRunStage::Regulation;
        SetLabelLook(lblRegulationResult, LoadResString(2057), kCyan);
        lblRegulationResult->repaint();
        const RegulationOutcome outcome = CheckSourceRegulation(unom, fnom);
        if (outcome == RegulationOutcome::NotMeasured)
            SetLabelLook(lblRegulationResult, QLatin1String(kNotMeasuredText), kCyan);
        else if (outcome == RegulationOutcome::Passed)
            SetLabelLook(lblRegulationResult, LoadResString(2011), kGreen);
        else
            SetLabelLook(lblRegulationResult, LoadResString(2012), kRed);
        if (mRun.LinkLost()) return false;
    } else {
        SetLabelLook(lblRegulationResult, LoadResString(2010), kCyan);
    }
    // The readings behind a verdict other than a pass go into the report with it.
    ReportRecord.RegulationCheck = RegulationCheckText(mProfile.test, lblRegulationResult->text(),
                                                       ticked ? RegulationReadings : QList<RegulationReading>(), unom);

    if (gOutputOn == 0) {
        SendToAllUnits(QStringLiteral("outp 1"), &mRun.EndOfRun());
        gOutputOn = 1;
        UpdateOutputIndicator(this);
    }
    if (!ProgramNominal(at, unom, fnom, unread)) {
        at.nominalStatus = true;
        return false;
    }
    at.stage = FlucRunStage::ListMode;
    return !mRun.TakeEndsRun(bSetupListMode(mProfile.listMode, &mRun.EndOfRun()));
}

bool frmFlucTest::RunRows(FlucEndPlace& at, float unom, float fnom)
{
    const bool voltage = mProfile.test == FlucVoltage;
    at.stage = FlucRunStage::Rows;
    for (int row = 1;; ++row) {
        at.row = row;
        grdSequence->clearSelection();
        if (row <= grdSequence->maxRows()) grdSequence->selectRow(row - 1);
        if (EndsSequence(*grdSequence, row)) {
            if (row == 1) MsgBox(LoadResString(2063) + QStringLiteral("\r\n") + LoadResString(2064), vbInformation, gAppTitle);
            return true;
        }
        Params[0] = voltage ? unom : fnom;
        ReadRow(row);
        const QString n = QString::number(row);
        if (!CheckRowParameters()) {
            if (SourceConnected())
                mRun.SendNoCheck(0, voltage ? QStringLiteral("volt ") + FormatNumber(unom, QStringLiteral("##0.0"))
                                            : QStringLiteral("freq ") + FormatNumber(fnom, QStringLiteral("##0.00")));
            at.box = LoadResString(2058) + QStringLiteral("\r\n") + LoadResString(2059) + n + QStringLiteral("\r\n")
                     + LoadResString(2060);
            mRun.EndOfRun().Fail(LoadResString(2061));
            return false;
        }
        const int repeats = WholeSeconds(Params[size_t(mProfile.repeatCol)]);
        const int levelRepeats = WholeSeconds(Params[size_t(mProfile.levelRepeatsCol)]);
        const int delay = WholeSeconds(Params[size_t(mProfile.delayCol)]);
        for (int i = 1; i <= repeats; ++i) {
            SetStatus(LoadResString(2027) + QString::number(i) + LoadResString(2028) + QString::number(repeats)
                      + LoadResString(2029) + n);
            StatusBar1->repaint();
            const RowOutcome ran = ExecuteRow(levelRepeats, row);
            // A row the source refused, that failed or was stopped would leave a verdict on a test that did
            // not run: the run goes no further.
            if (ran == RowOutcome::Failed) mRun.EndOfRun().Fail(mRowEnd.isEmpty() ? LoadResString(2061) : mRowEnd);
            if (mRun.EndOfRun().Ending() != RunOutcome::End::Completed || mRun.StopRequested()) return false;
            for (int j = 1; j <= delay; ++j) {
                SetStatus(LoadResString(2030) + QString::number(j) + LoadResString(2031) + QString::number(delay)
                          + LoadResString(2032) + n);
                if (!WaitOneSecond(true)) return false;
            }
        }
    }
}

void frmFlucTest::ShowRunEnd(const FlucEndPlace& at)
{
    const RunEnd end = mRun.TheEnd();
    const FlucEndTexts texts = FlucEndTextsFor(end, at);
    // The run ended when its end was decided, not when a box is answered.
    if (texts.resultSet) {
        ReportRecord.TestResult = texts.result;
        ReportRecord.EndTime = ReportDateTime(end.EndedAt());
    }
    if (!texts.status.isEmpty()) SetStatus(texts.status);
    if (!texts.box.isEmpty()) MsgBox(texts.box, texts.icon, gAppTitle);
    if (texts.lostReport) ReportLinkFailure();
}

void frmFlucTest::EndStep(float unom, float fnom)
{
    QString lostAtEnd;
    try {
        // After a lost reply the restore goes out unchecked: the source answers no error check.
        if (mRun.LinkLost()) {
            SendListModeCommands(ListModeFixed, &mRun.EndOfRun());
        } else if (const RunErrors restored = bSetupListMode(ListModeFixed, &mRun.EndOfRun()); restored.IsLost()) {
            lostAtEnd = restored.text.section(QLatin1Char('\n'), 0, 0).trimmed();
        }
        if (SourceConnected()) {
            if (mProfile.test == FlucVoltage)
                SendToAllUnits(QStringLiteral("volt ") + FormatNumber(unom, QStringLiteral("##0.0")), &mRun.EndOfRun());
            else
                mRun.SendNoCheck(0, QStringLiteral("freq ") + FormatNumber(fnom, QStringLiteral("##0.00")));
        }
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbInformation, gAppTitle);
    }
    if (!lostAtEnd.isEmpty()) {
        // The source may have stayed in list mode.
        const QString text = QStringLiteral("Returning the source to fixed mode: ") + lostAtEnd;
        SetStatus(text);
        MsgBox(text, vbExclamation, gAppTitle);
    }
    if (lblResult->text() == LoadResString(2067)) {
        lblResult->clear();
        lblResult->setAutoFillBackground(false);
    }
    SetRunLook(false);
    grdSequence->clearSelection();
    EndRun();
}

// ---- The report.

void frmFlucTest::PrintReport()
{
    // Before any run the page still says which test it is and with what settings (its result stays empty):
    // the report is this window's, on its own template and under its own name.
    if (ReportRecord.StartTime.isEmpty()) FillFixedReportFields();
    PrintTestReport(ReportRecord, LoadResString(1543), LoadResString(1135), LoadResString(1546));
}
