#include "transients/seq_logic.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "core/host.h"
#include "link/predicates.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/system/inifile.h"
#include "platform/events/msgbox.h"

#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace {

const QString kUserSection = QStringLiteral("UserData");
const char* const kUserKeys[3] = {"TestedBy", "EUT", "Comment"};

constexpr const char* kHeaders[kSeqCols] = {"Status", "F (Hz)", "Volt", "Cur Lim.", "Dwell (s)",
                                            "Vrms (V)", "Irms (A)", "Ipeak (A)", "Pwr(kW)", "PF"};
// The masks of the readings, in column order from Vrms.
constexpr const char* kReadingMasks[5] = {"###0.00", "##0.000", "##0.000", "##0.000", "##0.000"};

QString PhaseLetter(int phase) { return QString(QLatin1Char(char('A' + std::clamp(phase, 0, 2)))); }

bool IsEmpty(const Grid& grid, int row, int col) { return grid.text(row, col).trimmed().isEmpty(); }

} // namespace

QColor SeqWhite() { return QColor(255, 255, 255); }
QColor SeqGrey() { return QColor(192, 192, 192); }
QColor SeqFailRed() { return QColor(255, 192, 192); }

const std::array<const char*, kSeqOptions> kSeqOptionCaptions = {
    "Print report", "Fail", "Save data", "Output OFF", "Run in loop mode", "Abort test on any FAIL", "Auto Vrange change"};
const std::array<const char*, kSeqOptions> kSeqOptionTips = {
    "Print a test report after test is completed",
    "Print or save only when a FAIL occured",
    "Save data to a new file after each test",
    "Turn AC Source output of at the end of the test",
    "Repeat test sequence continuously",
    "Abort sequence on any compare failure",
    "Changes voltage ranges based on requested voltage setting"};

// ---- The grid --------------------------------------------------------------------------------------------

SeqGridContext SeqGridContextFromProgramState()
{
    SeqGridContext c;
    c.freqMin = gFreqMin;
    c.freqMax = gFreqMax;
    c.vmax = panelHost().RangeButtonSelected(RangeOptional) ? gVacOptMax : gVacHighMax;
    c.imax = gImax;
    c.dc = gOutputMode == ModeDc;
    c.decimal = QChar(ushort(gDecimalChar));
    return c;
}

void SetupSequencerGrid(Grid& grid, const SeqGridContext& c)
{
    const bool wasUpdating = grid.updatesEnabled();
    grid.setUpdatesEnabled(false);
    grid.setMaxCols(kSeqCols);
    grid.setMaxRows(kSeqRows);
    grid.setDecimalChar(c.decimal == QLatin1Char(',') ? QLatin1Char(',') : QLatin1Char('.'));
    for (int col = 1; col <= kSeqCols; ++col) grid.setText(0, col, QString::fromLatin1(kHeaders[col - 1]));

    grid.setTextCell(Grid::All, SeqStatus);
    grid.setAlignment(Grid::All, SeqStatus, Qt::AlignCenter);
    grid.setLocked(Grid::All, SeqStatus, true);
    for (int col = SeqFreq; col <= SeqPf; ++col) {
        grid.setNumberCell(Grid::All, col, 0, 1e300, 3);
        grid.setAlignment(Grid::All, col, Qt::AlignRight | Qt::AlignVCenter);
    }
    grid.setRange(Grid::All, SeqFreq, c.freqMin, c.freqMax);
    grid.setRange(Grid::All, SeqVolt, c.dc ? -c.vmax : 0, c.vmax);
    grid.setRange(Grid::All, SeqCurr, 0, c.imax);
    grid.setRange(Grid::All, SeqDwell, 0, 99999);
    for (int col = SeqVrms; col <= SeqPf; ++col) grid.setRange(Grid::All, col, -1000, 1000);

    const int base = grid.verticalHeader()->defaultSectionSize();
    for (int k = 1; k <= kSeqSteps; ++k) {
        const int r = SeqStepRow(k);
        grid.setText(r - 1, 0, QStringLiteral("Hi lim %1").arg(k));
        grid.setText(r, 0, QStringLiteral("Step #%1").arg(k));
        grid.setText(r + 1, 0, QStringLiteral("Lo lim %1").arg(k));
        grid.setRowHeight(r - 2, base);
        grid.setRowHeight(r - 1, base * 3 / 2);   // the step rows stand out from their limit rows
        grid.setRowHeight(r, base);
    }
    ShareSequencerColumns(grid);
    grid.setUpdatesEnabled(wasUpdating);
}

void ResetSequenceGrid(Grid& grid)
{
    const bool wasUpdating = grid.updatesEnabled();
    grid.setUpdatesEnabled(false);
    grid.clearTexts(1, 1, kSeqRows, kSeqCols);
    grid.setBackColor(Grid::All, Grid::All, SeqWhite());
    for (int k = 1; k <= kSeqSteps; ++k)
        for (int col = SeqFreq; col <= SeqDwell; ++col) {
            grid.setBackColor(SeqStepRow(k) - 1, col, SeqGrey());
            grid.setBackColor(SeqStepRow(k) + 1, col, SeqGrey());
        }
    grid.clearSelection();
    grid.setUpdatesEnabled(wasUpdating);
}

void ClearMeasurementData(Grid& grid)
{
    const bool wasUpdating = grid.updatesEnabled();
    grid.setUpdatesEnabled(false);
    for (int k = 1; k <= kSeqSteps; ++k) {
        const int r = SeqStepRow(k);
        grid.clearTexts(r, kSeqFirstReading, r, SeqPf);
        for (int col = kSeqFirstReading; col <= SeqPf; ++col) grid.setBackColor(r, col, SeqWhite());
    }
    grid.clearTexts(1, SeqStatus, kSeqRows, SeqStatus);
    for (int r = 1; r <= kSeqRows; ++r) grid.setBackColor(r, SeqStatus, SeqWhite());
    grid.setUpdatesEnabled(wasUpdating);
}

void ShareSequencerColumns(Grid& grid)
{
    constexpr double kPowerShare = 140.0 / 125.0;
    double shares = 0;
    for (int col = 1; col <= grid.maxCols(); ++col)
        if (!grid.isColHidden(col)) shares += col == SeqPower ? kPowerShare : 1.0;
    if (shares <= 0) return;
    const int room = grid.width() - grid.verticalHeader()->width() - grid.verticalScrollBar()->sizeHint().width()
                   - 2 * grid.frameWidth() - 2;
    double each = std::max(48.0, room / shares);
    // The status column holds its longest word ("Not measured") whole; the others share what is left.
    const double statusMin = grid.fontMetrics().horizontalAdvance(QLatin1String(kSeqNotMeasured)) + 12.0;
    double status = each;
    if (!grid.isColHidden(SeqStatus) && each < statusMin && shares > 1) {
        status = statusMin;
        each = std::max(48.0, (room - statusMin) / (shares - 1));
    }
    for (int col = 1; col <= grid.maxCols(); ++col)
        grid.setColumnWidth(col - 1, int(std::floor(col == SeqPower ? each * kPowerShare : col == SeqStatus ? status : each)));
}

void ClearCellOnRightClick(Grid& grid, int row, int col)
{
    if (row < 1 || col < 1 || row > grid.maxRows() || col > grid.maxCols()) return;
    grid.setText(row, col, QString());
    grid.setBackColor(row, col, SeqWhite());
}

bool bCheckAgainstLimits(Grid& grid, int iStep, int* unjudgedCol)
{
    const int activeRow = grid.activeRow(), activeCol = grid.activeCol();
    bool highFailed = false, lowFailed = false;
    bool highUnjudged = false, lowUnjudged = false;
    if (unjudgedCol) *unjudgedCol = 0;
    if (iStep >= 2 && iStep + 1 <= grid.maxRows()) {
        for (int col = kSeqFirstReading; col <= SeqPf; ++col) {
            const bool highSet = !IsEmpty(grid, iStep - 1, col);
            const bool lowSet = !IsEmpty(grid, iStep + 1, col);
            // A reading that never came is judged against no limit: its limits are not measured.
            if (IsEmpty(grid, iStep, col)) {
                highUnjudged = highUnjudged || highSet;
                lowUnjudged = lowUnjudged || lowSet;
                if (unjudgedCol && !*unjudgedCol && (highSet || lowSet)) *unjudgedCol = col;
                continue;
            }
            const double m = grid.value(iStep, col);
            bool cellFailed = false;
            if (highSet && grid.value(iStep - 1, col) - m < 0) {
                highFailed = true;
                cellFailed = true;
            }
            if (lowSet && m - grid.value(iStep + 1, col) < 0) {
                lowFailed = true;
                cellFailed = true;
            }
            if (cellFailed) grid.setBackColor(iStep, col, SeqFailRed());
        }
        const auto verdict = [](bool failed, bool unjudged) {
            return failed ? QStringLiteral("FAIL") : unjudged ? QString::fromLatin1(kSeqNotMeasured) : QStringLiteral("pass");
        };
        grid.setText(iStep - 1, SeqStatus, verdict(highFailed, highUnjudged));
        grid.setBackColor(iStep - 1, SeqStatus, highFailed ? SeqFailRed() : SeqWhite());
        grid.setText(iStep + 1, SeqStatus, verdict(lowFailed, lowUnjudged));
        grid.setBackColor(iStep + 1, SeqStatus, lowFailed ? SeqFailRed() : SeqWhite());
    }
    if (activeRow >= 1 && activeCol >= 1) grid.setActiveCell(activeRow, activeCol);
    return highFailed || lowFailed;
}

// ---- Files -----------------------------------------------------------------------------------------------

QString SequenceFileName(const QString& chosen)
{
    return chosen.contains(QLatin1Char('.')) ? chosen : chosen + QStringLiteral(".seq");
}

QString CompanionIniPath(const QString& sequencePath)
{
    return sequencePath.left(std::max<qsizetype>(0, sequencePath.size() - 4)) + QStringLiteral(".ini");
}

QString ResultFileName(const QString& sequencePath, const QDateTime& when)
{
    const qsizetype at = sequencePath.indexOf(QStringLiteral(".seq"), 0, Qt::CaseInsensitive);
    if (at < 0) return {};
    return sequencePath.left(at) + when.toString(QStringLiteral("'_'yyyyMMdd'_'HHmmss")) + QStringLiteral(".seq");
}

bool ReadUserData(const QString& path, SeqUserData& data, QString* error)
{
    const IniFile ini(path);
    QString* fields[3] = {&data.testedBy, &data.eut, &data.comment};
    for (int i = 0; i < 3; ++i) {
        const QString v = ini.ReadString(kUserSection, QLatin1String(kUserKeys[i])).trimmed();
        if (!v.isEmpty()) *fields[i] = v;
    }
    if (error) error->clear();
    return true;
}

bool WriteUserData(const QString& path, const SeqUserData& data, QString* error)
{
    IniFile ini(path);
    const QString* fields[3] = {&data.testedBy, &data.eut, &data.comment};
    for (int i = 0; i < 3; ++i) ini.WriteString(kUserSection, QLatin1String(kUserKeys[i]), *fields[i]);
    if (!ini.IsModified() && ini.Exists()) return true;
    return ini.Save(error);
}

// ---- The report ------------------------------------------------------------------------------------------

QString SequenceReportHeader(const SeqReportInfo& info)
{
    static const char* kModes[3] = {"AC", "DC", "AC+DC"};
    auto esc = [](const QString& t) { return Grid::EscapePrintText(t); };
    QString line = QStringLiteral("Model = ") + esc(info.modelName) + QStringLiteral(", Serial no.= ")
                 + esc(info.serialNumber) + QStringLiteral(", Volt mode = ");
    if (info.outputMode >= 0 && info.outputMode < 3) line += QLatin1String(kModes[info.outputMode]);
    if (info.threePhase) line += QStringLiteral(", Phase = ") + PhaseLetter(info.phase);
    const QString rule(128, QLatin1Char('-'));
    const QString nl = QStringLiteral("/n");
    QString h = esc(info.appTitle) + QStringLiteral("/cSource Output Sequence/rPage #/p/n") + line + nl + rule + nl
              + QStringLiteral("Information about this test run:") + nl + rule + nl
              + QStringLiteral("Tested by: ") + esc(info.user.testedBy) + nl
              + QStringLiteral("EUT info  : ") + esc(info.user.eut) + nl
              + QStringLiteral("Comment  : ") + esc(info.user.comment) + nl + rule + nl
              + QStringLiteral("Test options selected:") + nl + rule + nl;
    for (int i = 0; i < kSeqOptions; ++i)
        if (info.options[size_t(i)]) h += QLatin1String(kSeqOptionCaptions[size_t(i)]) + nl;
    return h + rule + nl;
}

QString SequenceReportFooter(const QDateTime& now)
{
    return QStringLiteral("Printed on: ") + Grid::EscapePrintText(QLocale().toString(now, QLocale::ShortFormat))
         + QStringLiteral("/rPage #/p");
}

GridPrintOptions SequenceReportOptions(const SeqReportInfo& info, const QDateTime& now)
{
    GridPrintOptions o;
    o.abortMessage = QStringLiteral("Printing Output Sequencer Report - Click Cancel to quit");
    o.jobName = info.appTitle + QStringLiteral(" Stimulus - Response Test Report");
    o.header = SequenceReportHeader(info);
    o.footer = SequenceReportFooter(now);
    o.border = o.colHeaders = o.colour = o.gridLines = o.rowHeaders = true;
    o.shadows = false;
    o.orientation = 1;
    o.marginTop = 1440;
    o.marginBottom = 1440;
    o.marginLeft = 720;
    o.marginRight = 720;
    o.useDataMax = true;
    return o;
}

// ---- A pass ----------------------------------------------------------------------------------------------

SeqServices DefaultSeqServices()
{
    SeqServices s;
    s.msgBox = [](const QString& prompt, int style) { return MsgBox(prompt, style, gAppTitle); };
    s.send = [](RunOutcome& pass, int unit, const QString& command) { pass.SendNoCheck(unit, command); };
    // A reading or an error check without a reply loses the pass its source: the pass ends saying so (never
    // a reading of 0 judged against the limits).
    s.query = [](RunOutcome& pass, int unit, const QString& q) { return pass.Ask(unit, q, 2); };
    s.sourceErrors = [](RunOutcome& pass) { return pass.ReadErrors(); };
    s.discardErrors = [](RunOutcome& pass) { pass.DiscardEndsRun(); };
    s.waitRangeSettled = [] { return refreshHost().CompletionWait(); };
    s.busy = [](bool) {};
    s.now = [] { return QDateTime::currentDateTime(); };
    s.delayMs = [](double ms) { Delay(float(ms)); };
    s.waitOrStop = [](double ms, const std::function<bool()>& stop) {
        return WaitUntil([&] { return stop(); }, ms);
    };
    s.outputChanged = [] {};
    s.setStatus = [](const QString&) {};
    s.option = [](int) { return false; };
    s.singleStep = [] { return false; };
    s.stopRequested = [] { return false; };
    s.closing = [] { return false; };
    s.currentFile = [] { return QString(); };
    s.saveResult = [](const QString&, QString*) { return false; };
    s.printReport = [](int, int) {};
    s.passSent = [] {};
    return s;
}

QString SeqUserAbortText(int step) { return QStringLiteral("Test sequence aborted by user at step %1").arg(step); }
QString SeqFailAbortText(int step) { return QStringLiteral("Test sequence aborted on FAIL at step %1").arg(step); }
QString SeqSettingErrorText(int step)
{
    return QStringLiteral("Test sequence aborted at step %1. Setting error occurred.").arg(step);
}

QString SeqNotMeasuredCause(const SourceReading& reading)
{
    switch (reading.state()) {
    case SourceReading::State::Empty: return QStringLiteral("an empty reply to \"%1\"").arg(reading.Query());
    case SourceReading::State::NotNumber:
        return QStringLiteral("the reply \"%1\" to \"%2\"").arg(reading.Quoted(), reading.Query());
    default: return reading.Cause();
    }
}

QString SeqNotMeasuredAbortText(int step, const QString& cause)
{
    return QStringLiteral("Test sequence aborted at step %1: not measured (%2)").arg(step).arg(cause);
}

QString SeqNotMeasuredStatus(const QString& status, int step, const QString& cause, int more)
{
    QString text = status + (status.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". "))
                 + QStringLiteral("Not measured: step %1, %2").arg(step).arg(cause);
    if (more > 0) text += QStringLiteral(" (and %1 more)").arg(more);
    return text + QLatin1Char('.');
}

SeqPassEndTexts SeqPassEndTextsFor(const RunEnd& end, int step)
{
    SeqPassEndTexts texts;
    switch (end.kind) {
    case RunEnd::Kind::Completed: texts.status = QString::fromLatin1(kSeqReady); break;
    case RunEnd::Kind::Stopped:
        // Cut short by the operator's power cut: the step it stopped at, and why.
        texts.status = end.outputOpened
                           ? QStringLiteral("Test sequence stopped at step %1: the output relay was opened from the main window.").arg(step)
                           : SeqUserAbortText(step);
        break;
    case RunEnd::Kind::Refused:
        texts.status = SeqSettingErrorText(step);
        texts.box = end.read.text;
        break;
    case RunEnd::Kind::LinkLost:
        // A reading or a check the source left unanswered: no setting error, the source is lost. The status
        // and the box say so, with the way back.
        texts.status = texts.box = LostRunStatus(end) + QLatin1Char(' ') + QLatin1String(kSeqLostAborted);
        texts.icon = vbExclamation;
        break;
    case RunEnd::Kind::Failed: texts.status = end.failure; break;
    }
    return texts;
}

std::array<QString, 5> SeqReadingQueries(int outputMode)
{
    const bool dc = outputMode == ModeDc;
    return {dc ? QStringLiteral("MEAS:VOLT:DC?") : QStringLiteral("MEAS:VOLT:AC?"),
            dc ? QStringLiteral("FETC:CURR:DC?") : QStringLiteral("FETC:CURR:AC?"),
            QStringLiteral("FETC:CURR:AMPL:MAX?"),
            dc ? QStringLiteral("FETC:POW:DC?") : QStringLiteral("FETC:POW:AC?"),
            QStringLiteral("FETC:POW:AC:PFAC?")};
}

QString SeqStepCommand(int outputMode, double freq, double volt, double curr, bool withFreq)
{
    const bool dc = outputMode == ModeDc;
    QString cmd;
    if (withFreq && !dc) cmd = QStringLiteral("FREQ ") + FormatNumber(freq, QStringLiteral("##0.00")) + QStringLiteral(";:");
    cmd += (dc ? QStringLiteral("VOLT:DC ") : QStringLiteral("VOLT:AC ")) + FormatNumber(volt, QStringLiteral("##0.00"));
    return cmd + QStringLiteral(";:CURR ") + FormatNumber(curr, QStringLiteral("##0.00"));
}

std::array<double, 5> SimulatedReadings(double v, double c) { return {v, c, 2.5 * c, v * c * 0.0008, 0.8}; }

RunErrors AutoSelectVoltageRange(float volt, const SeqServices& s, RunOutcome& pass)
{
    gVoltRange = std::fabs(volt) > gVacLowMax ? RangeHigh : RangeLow;
    const QString command = QStringLiteral("VOLT:RANG ")
                          + FormatNumber(gVoltRange == RangeHigh ? gVacHighMax : gVacLowMax, QStringLiteral("##0.0"));
    const bool outputWasOn = s.query(pass, 0, QStringLiteral("outp?")).Relay().Closed();
    if (pass.LinkLost()) return pass.LostRead();
    if (outputWasOn) s.send(pass, 0, QStringLiteral("OUTP OFF"));
    s.send(pass, 0, command);
    // The source changes its range with the output open; the main window's completion poll waits for it.
    s.busy(true);
    s.waitRangeSettled();
    s.busy(false);
    // A relay the operator opened from the main window meanwhile stays open.
    if (outputWasOn && !pass.TheEnd().outputOpened) s.send(pass, 0, QStringLiteral("OUTP ON"));
    if (bIsMultiController(gModelIndex)) {
        s.send(pass, 1, command);
        s.send(pass, 2, command);
    }
    s.delayMs(200);
    return s.sourceErrors(pass);
}

namespace {

// How a pass ends: its outcome, and the step it ended at.
struct SeqPassEnd {
    RunOutcome outcome;
    int step = 0;
    int runningRow = 0;   // the step row whose status cell reads "Running", 0 when none
};

// A setting error at step row `r`: the source refused what the step (or the pass before its first step)
// programmed. Its box with the source's text comes once the end-of-test actions have opened the output;
// the step keeps no reading or verdict of an earlier pass (loop mode): nothing was measured at it.
void RefuseStep(Grid& grid, int r, const RunErrors& errors, SeqPassResult& result, SeqPassEnd& end)
{
    for (int col = kSeqFirstReading; col <= kSeqCols; ++col) {
        grid.setText(r, col, QString());
        grid.setBackColor(r, col, SeqWhite());
    }
    for (int limitRow : {r - 1, r + 1}) grid.setText(limitRow, SeqStatus, QString());
    result.settingError = errors.text;
    end.outcome.TakeEndsRun(errors);
    end.step = SeqStepOfRow(r);
}

// The pass lost its source at step `n` (a reading or a check the source left unanswered): nothing more is
// asked; the step keeps what it read.
void LoseStep(int n, const RunErrors& lost, SeqPassEnd& end)
{
    end.outcome.TakeEndsRun(lost);
    end.step = n;
}

// The operator's stop (Cancel at the single-step prompt, the stop request, a close) at step `n`.
void StopPass(int n, SeqPassResult& result, SeqPassEnd& end)
{
    result.userAbort = true;
    end.outcome.Stop();
    end.step = n;
}

// A step the pass ended at before its check says so in its status cell.
void MarkStepAborted(Grid& grid, const SeqPassEnd& end)
{
    if (end.runningRow) grid.setText(end.runningRow, SeqStatus, QString::fromLatin1(kSeqStepAborted));
}

// The body of a pass up to its end-of-test actions.
void RunSteps(Grid& grid, int p, int mode, const SeqServices& s, SeqPassResult& result, SeqPassEnd& end)
{
    const bool multi = bIsMultiController(gModelIndex);
    const int unit = multi ? p : 0;
    const bool simulation = gInterfaceType == InterfaceSimulation;
    const std::array<QString, 5> queries = SeqReadingQueries(mode);
    RunOutcome& pass = end.outcome;

    // What the queues hold before the pass's first command is not the pass's.
    s.discardErrors(pass);
    if (pass.LinkLost()) return;
    if (multi) s.send(pass, p, QStringLiteral(":INST:COUP NONE;:INST:NSEL %1").arg(p + 1));
    else s.send(pass, 0, QStringLiteral(":INST:COUP ALL;NSEL %1").arg(p + 1));
    s.delayMs(50);
    gOutputOn = 1;
    s.send(pass, 0, QStringLiteral("inst:coup all"));
    s.send(pass, 0, QStringLiteral("outp on"));
    s.delayMs(500);
    if (multi) {
        s.send(pass, 1, QStringLiteral("OUTP ON"));
        s.send(pass, 2, QStringLiteral("OUTP ON"));
    }
    s.outputChanged();

    for (int r = SeqStepRow(1); r <= SeqStepRow(kSeqSteps); r += 3) {
        const int n = SeqStepOfRow(r);
        if (s.closing()) return StopPass(n, result, end);
        grid.clearSelection();
        grid.setRangeSelected(QTableWidgetSelectionRange(r - 1, 0, r - 1, grid.maxCols() - 1), true);
        if (s.singleStep()) {
            const int answer = s.msgBox(QStringLiteral("SINGLE STEP MODE\r\nHalted at step %1").arg(n), vbOKCancel | vbInformation);
            // A close (or the program's end) while the box was open: the step is not programmed.
            if (answer == vbCancel || s.closing()) return StopPass(n, result, end);
        }
        grid.setText(r, SeqStatus, QStringLiteral("Running"));
        end.runningRow = r;
        if (IsEmpty(grid, r, SeqVolt)) {
            end.runningRow = 0;
            grid.setText(r, SeqStatus, QStringLiteral("End"));
            grid.clearSelection();
            return;
        }
        const double v = grid.value(r, SeqVolt);
        if (s.option(SeqOptAutoRange)) {
            const RunErrors e = AutoSelectVoltageRange(float(v), s, pass);
            if (e.IsLost()) return LoseStep(n, e, end);
            if (!e.IsClear()) return RefuseStep(grid, r, e, result, end);
        }
        if (IsEmpty(grid, r, SeqFreq)) grid.setText(r, SeqFreq, QString::number(double(gFreq)));
        const double f = grid.value(r, SeqFreq);
        if (IsEmpty(grid, r, SeqCurr)) grid.setText(r, SeqCurr, QString::number(double(gPhase[size_t(p)].CurrLimit)));
        const double c = grid.value(r, SeqCurr);
        s.send(pass, 0, SeqStepCommand(mode, f, v, c, true));
        s.delayMs(50);
        if (multi) {
            for (int u = 1; u <= 2; ++u) {
                s.send(pass, u, SeqStepCommand(mode, f, v, c, false));
                s.delayMs(50);
            }
        }
        s.delayMs(100);
        // The queues of every unit the pass commanded, each further unit's entries named by its phase.
        const RunErrors e = s.sourceErrors(pass);
        if (e.IsLost()) return LoseStep(n, e, end);
        if (!e.IsClear()) return RefuseStep(grid, r, e, result, end);

        if (IsEmpty(grid, r, SeqDwell)) grid.setText(r, SeqDwell, QStringLiteral("0"));
        const double d = grid.value(r, SeqDwell);
        if (d < 1) {
            s.delayMs(d * 1000);
        } else {
            // The dwell ends at its length from its start by the clock, however long one of its waits took
            // (a handler run inside it); its text and its look at the stop request stay once a second.
            const double begin = double(Clock::NowMs());
            const auto left = [begin](double fromStartMs) {
                return std::max(0.0, begin + fromStartMs - double(Clock::NowMs()));
            };
            const long long whole = (long long)std::floor(d);
            const double rest = d - double(whole);
            for (long long i = 1; i <= whole; ++i) {
                s.setStatus(QStringLiteral("Executing %1 of %2 second dwell time for step %3").arg(i).arg(whole).arg(n));
                if (s.waitOrStop(left(double(i) * 1000), [&] { return s.stopRequested() || s.closing(); }))
                    return StopPass(n, result, end);
            }
            if (rest > 0) {
                const double ms = left(d * 1000);
                if (ms > 0) s.delayMs(ms);
            }
        }

        s.setStatus(QStringLiteral("Checking phase ") + PhaseLetter(p) + QStringLiteral(" output at ")
                    + FormatDisplay(v, QStringLiteral("##0.00")) + QStringLiteral(" Volt..."));
        const std::array<double, 5> simulated = SimulatedReadings(v, c);
        std::array<QString, 5> causes{};   // why each reading was not taken; empty when it was
        for (int i = 0; i < 5; ++i) {
            const int col = kSeqFirstReading + i;
            if (simulation) {
                grid.setText(r, col, FormatNumber(simulated[size_t(i)], QLatin1String(kReadingMasks[i])));
                continue;
            }
            // The program's close stops the pass between two readings: nothing more is asked of the source.
            if (s.closing()) return StopPass(n, result, end);
            const SourceReading reading = s.query(pass, unit, queries[size_t(i)]).Reading();
            if (pass.LinkLost()) return LoseStep(n, pass.LostRead(), end);
            if (col == SeqIpeak) s.send(pass, unit, QStringLiteral("MEAS:CURR:AMPL:RESET"));
            // A reply without a number, or with one no reading is (SCPI's 9.91E37), is no reading: the cell
            // stays empty and is judged against no limit; the step is not measured, naming the reply.
            const std::optional<double> value = reading.Exact();
            grid.setText(r, col, value ? FormatNumber(*value, QLatin1String(kReadingMasks[i])) : QString());
            if (!value) causes[size_t(i)] = SeqNotMeasuredCause(reading);
        }
        int unjudgedCol = 0;
        const bool failed = bCheckAgainstLimits(grid, r, &unjudgedCol);
        if (failed) result.failed = true;
        if (unjudgedCol) result.unjudged = true;
        end.runningRow = 0;
        QString cause;
        for (const QString& c : causes)
            if (cause.isEmpty()) cause = c;
        grid.setText(r, SeqStatus, cause.isEmpty() ? QString() : QString::fromLatin1(kSeqNotMeasured));
        if (!cause.isEmpty()) {
            if (result.notMeasured++ == 0) {
                result.notMeasuredStep = n;
                result.notMeasuredCause = cause;
            }
            s.setStatus(QStringLiteral("Not measured: step %1, %2.").arg(n).arg(cause));
        }
        if (failed && s.option(SeqOptAbortOnFail)) {
            end.outcome.Fail(SeqFailAbortText(n));
            end.step = n;
            return;
        }
        // A step that could not be judged stops the sequence as a failed one would, saying why.
        if (unjudgedCol && s.option(SeqOptAbortOnFail)) {
            end.outcome.Fail(SeqNotMeasuredAbortText(n, causes[size_t(unjudgedCol - kSeqFirstReading)]));
            end.step = n;
            result.endedNotMeasured = true;
            return;
        }
    }
}

void SwitchOutputOff(const SeqServices& s, RunOutcome& pass)
{
    gOutputOn = 0;
    s.send(pass, 0, QStringLiteral("OUTP OFF"));
    if (bIsMultiController(gModelIndex)) {
        s.send(pass, 1, QStringLiteral("OUTP OFF"));
        s.send(pass, 2, QStringLiteral("OUTP OFF"));
    }
    s.outputChanged();
}

// An unexpected error of a pass: the critical box, and the text as the pass's status.
void ReportPassError(const std::exception_ptr& error, const SeqServices& s, SeqPassResult& result)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        result.status = QString::fromLocal8Bit(e.what());
    } catch (...) {
        result.status = QStringLiteral("Unexpected error during the test sequence.");
    }
    result.error = true;
    try {
        s.msgBox(result.status, vbCritical);
    } catch (...) {
    }
}

} // namespace

std::optional<SeqCellProblem> SeqStimulusCellProblem(const Grid& grid)
{
    for (int r = SeqStepRow(1); r <= SeqStepRow(kSeqSteps) && r <= grid.maxRows(); r += 3) {
        if (IsEmpty(grid, r, SeqVolt)) break;
        for (int col : {int(SeqFreq), int(SeqVolt), int(SeqCurr), int(SeqDwell)}) {
            const Grid::NumberReading reading = grid.numberReading(r, col);
            if (reading == Grid::NumberReading::Sound) continue;
            return SeqCellProblem{SeqStepOfRow(r), GridNumberRefusal(SeqStepOfRow(r), grid.text(0, col), grid.text(r, col), reading)};
        }
    }
    return std::nullopt;
}

SeqPassResult RunSequenceStep(Grid& grid, int phase, int outputMode, const SeqServices& s)
{
    SeqPassResult result;
    result.status = QString::fromLatin1(kSeqReady);
    // A stimulus the grid would read as 0: nothing of the pass goes out.
    if (const std::optional<SeqCellProblem> problem = SeqStimulusCellProblem(grid)) {
        s.passSent();
        s.msgBox(problem->message, vbInformation);
        result.status = SeqSettingErrorText(problem->step);
        return result;
    }
    const int p = std::clamp(phase, 0, 2);
    // The pass is a run: it records the units it commands, its scope finishes it on every way out, and its
    // end is its outcome's.
    SeqPassEnd end;
    const RunOutcome::Scope scope = end.outcome.Begin();
    try {
        RunSteps(grid, p, outputMode, s, result, end);
        MarkStepAborted(grid, end);
    } catch (...) {
        // The pass ends here; the output is still opened when the operator asked for it, before the box.
        const std::exception_ptr error = std::current_exception();
        try {
            MarkStepAborted(grid, end);
        } catch (...) {
        }
        try {
            if (s.option(SeqOptOutputOff)) SwitchOutputOff(s, end.outcome);
        } catch (...) {
        }
        s.passSent();
        ReportPassError(error, s, result);
        try {
            s.setStatus(result.status);
        } catch (...) {
        }
        return result;
    }

    const SeqPassEndTexts texts = SeqPassEndTextsFor(end.outcome.TheEnd(), end.step);
    result.status = texts.status;
    // The steps not measured are named after how the pass ended, unless that already names the first.
    if (result.notMeasured > 0 && !result.endedNotMeasured)
        result.status = SeqNotMeasuredStatus(result.status, result.notMeasuredStep, result.notMeasuredCause, result.notMeasured - 1);
    result.lost = end.outcome.LinkLost();
    try {
        if (s.option(SeqOptOutputOff)) SwitchOutputOff(s, end.outcome);
        s.passSent();
        // The source's text of a setting error, once the output is open as asked.
        if (!texts.box.isEmpty()) s.msgBox(texts.box, texts.icon);
        // "Fail" keeps the record of a pass with a step that could not be judged as of a failed one.
        const bool onlyOnFail = s.option(SeqOptFailOnly);
        const bool keep = !onlyOnFail || result.failed || result.unjudged;
        if (s.option(SeqOptSaveData) && keep) {
            const QString current = s.currentFile();
            const QString target = ResultFileName(current, s.now());
            if (current.isEmpty()) result.status = QString::fromLatin1(kSeqNoFileName);
            else if (target.isEmpty() || !s.saveResult(target, nullptr)) result.status = QString::fromLatin1(kSeqSaveFailed);
        }
        if (s.option(SeqOptPrintReport) && keep) s.printReport(outputMode, p);
    } catch (...) {
        ReportPassError(std::current_exception(), s, result);
    }
    s.setStatus(result.status);
    return result;
}
