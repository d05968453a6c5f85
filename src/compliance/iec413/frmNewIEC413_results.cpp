// The IEC 61000-4-13 window's pre-checks, result tables, scope trace and graphs: the window's side of
// iec413_results.h.
#include "compliance/iec413/frmNewIEC413.h"
#include "link/reading.h"
#include "compliance/iec413/iec413_results.h"

#include "compliance/services/testframe.h"
#include "compliance/services/testreport.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "shell/stringtable.h"
#include "measure/state.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"

#include <QLabel>
#include <QTabBar>
#include <algorithm>

namespace {

const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kWhite(255, 255, 255);

void SetNumber(Grid& g, int row, int col, float value, bool asValue)
{
    if (asValue) g.setValue(row, col, double(value));
    else g.setText(row, col, VthdCellText(row, col, value));
}

} // namespace

// ---- The voltage distortion pre-test.

void frmNewIEC413::SetupVTHDGrid()
{
    Grid& g = *grdVoltTHD;
    g.setVisible(false);
    g.setDecimalChar(QChar(gDecimalChar));
    g.setMaxRows(kVthdRows);
    g.setMaxCols(5);
    for (int c = 1; c <= 5; ++c) g.setText(0, c, LoadResString(2310 + c - 1));
    for (int r = 1; r <= kVthdRows; ++r) g.setText(r, 0, QString::number(r));
    for (int c = 1; c <= 4; ++c) g.setNumberCell(Grid::All, c, 0, 1000, 4);
    g.setTextCell(Grid::All, 5);
    g.setBackColor(Grid::All, 5, kWhite);
    for (int r = 2; r <= kVthdRows; ++r) g.setText(r, 3, VthdCellText(r, 3, VthdAllowed(r)));
    g.setColWidth(2, 12);
    g.setColWidth(4, 12);
    g.setVisible(true);
}

void frmNewIEC413::JudgeVTHD(int phase)
{
    phase = std::clamp(phase, 0, 2);
    Grid& g = *grdVoltTHD;
    std::array<float, kVthdRows + 1> allowed{};
    for (int r = 1; r <= kVthdRows && r <= g.maxRows(); ++r) allowed[size_t(r)] = ToSingle(g.text(r, 3));
    const std::array<bool, kHarmonicOrders>& orders = Results.VthdOrdersMeasured[size_t(phase)];
    const VthdJudgement j = JudgeVthd(Results.VthdMeasured[size_t(phase)], allowed, &orders);
    const bool asValue = IsDoubleByteSystem();
    lblTHDResult->clear();
    Results.VthdPass[size_t(phase)] = false;
    Results.VthdJudged[size_t(phase)] = orders[1];
    if (!orders[1]) {
        // No spectrum measured: the table shows no reading and no verdict, only the allowed values.
        for (int r = 1; r <= kVthdRows && r <= g.maxRows(); ++r) {
            for (int c : {1, 2, 4, 5}) g.setText(r, c, QString());
            g.setBackColor(r, 5, kWhite);
        }
        return;
    }
    SetNumber(g, 1, 1, j.fundamental, asValue);
    if (j.error) {
        g.setText(1, 5, QStringLiteral("ERROR"));
        Results.VthdPass[size_t(phase)] = false;
        return;
    }
    SetNumber(g, 1, 2, 100, asValue);
    for (int i = 0; i < j.rows.size(); ++i) {
        const int r = i + 2;
        const VthdRow& row = j.rows[i];
        if (!row.measured) {
            for (int c : {1, 2, 4, 5}) g.setText(r, c, QString());
            g.setBackColor(r, 5, kWhite);
            continue;
        }
        SetNumber(g, r, 1, row.absolute, asValue);
        SetNumber(g, r, 2, row.relative, asValue);
        if (row.shareInf) g.setText(r, 4, QStringLiteral("Inf"));
        else SetNumber(g, r, 4, row.share, asValue);
        g.setText(r, 5, row.failed ? QStringLiteral("FAIL") : QStringLiteral("pass"));
        g.setBackColor(r, 5, row.failed ? kRed : kWhite);
    }
    // A pass is given for a table measured whole; a failed row fails it whatever else is missing.
    Results.VthdPass[size_t(phase)] = j.passed;
    Results.VthdJudged[size_t(phase)] = j.complete || !j.passed;
    if (!Results.VthdJudged[size_t(phase)]) {
        lblTHDResult->setText(QLatin1String(kNotMeasuredText));
        lblTHDResult->setStyleSheet(QString());
        return;
    }
    SetLabel(lblTHDResult, j.passed ? QStringLiteral("PASS") : QStringLiteral("FAIL"), j.passed ? ResultColour::Passed : ResultColour::Failed);
}

void frmNewIEC413::MeasureVTHD(int phase)
{
    phase = std::clamp(phase, 0, 2);
    const Iec413Vthd vthd =
        ::MeasureVthd(phase, gIec413DistComp, Results.VthdMeasured[size_t(phase)], &Results.VthdOrdersMeasured[size_t(phase)],
                      &mRun.EndOfRun());
    // A reply that is no reading shows "n/a" naming it (and the reports take it so); none leaves the label
    // empty. The verdict comes from the spectrum alone.
    Results.VthdReading[size_t(phase)] = vthd.kept;
    lblVTHD[size_t(phase)]->setText(vthd.shown);
    JudgeVTHD(phase);
}

int frmNewIEC413::TabPhase(const QTabBar* bar) const
{
    int phase = std::max(0, bar->currentIndex());
    if (IsSplitPhase(gModelIndex) && phase == 1) phase = 2;
    return std::min(phase, 2);
}

void frmNewIEC413::tbsPhaseVTHD_Click() { JudgeVTHD(TabPhase(tbsPhaseVTHD)); }

// ---- Regulation and impedance.

Iec413Regulation frmNewIEC413::CheckSourceRegulation(float nominal) { return ::CheckSourceRegulation(nominal, &mRun.EndOfRun()); }

void frmNewIEC413::SetReferenceImpedance()
{
    for (const QString& c : ReferenceImpedanceCommands(gPhaseMode != PhaseSingle)) mRun.SendNoCheck(0, c);
}

// ---- Sweep and resonance tables.

void frmNewIEC413::SetupSweepGrid(int rows)
{
    Grid& g = *grdCurrData;
    g.setVisible(false);
    g.setDecimalChar(QChar(gDecimalChar));
    g.setMaxRows(std::max(0, rows));
    g.setMaxCols(2);
    g.setText(0, 1, LoadResString(2315));
    g.setText(0, 2, LoadResString(2316));
    g.setNumberCell(Grid::All, 1, 0, 9999, 2);
    g.setNumberCell(Grid::All, 2, 0, 9999, 3);
    g.setVisible(true);
}

void frmNewIEC413::SetupResonanceGrid()
{
    Grid& g = *grdResData;
    g.setVisible(false);
    g.setDecimalChar(QChar(gDecimalChar));
    g.setMaxRows(kResonanceCapacity);
    g.setMaxCols(2);
    g.setText(0, 1, LoadResString(2315));
    g.setText(0, 2, LoadResString(2317));
    g.setNumberCell(Grid::All, 1, 0, 9999, 2);
    g.setNumberCell(Grid::All, 2, 0, 9999, 3);
    g.setColWidth(1, 12);
    g.setColWidth(2, 23);
    g.setVisible(true);
}

void frmNewIEC413::FillSweepGrid(int phase)
{
    phase = std::clamp(phase, 0, 2);
    const SweepTable& t = Results.SweepData[size_t(phase)];
    // The table and the graph are laid out for this phase's points (their labels anew: a point without a
    // frequency shows its number, not another phase's frequency).
    SetupSweepGrid(Results.SweepRows[size_t(phase)]);
    ::PlotCurrentVsFrequency(*pegoCurrData, Results.SweepRows[size_t(phase)]);
    Grid& g = *grdCurrData;
    // No sweep measured, no points: the cells stay empty (never a 0 nobody measured).
    const bool measured = Results.SweepMeasured[size_t(phase)];
    if (!measured) g.clearTexts(1, 1, g.maxRows(), g.maxCols());
    for (int r = 1; measured && r <= g.maxRows() && r <= kSweepCapacity; ++r) {
        g.setValue(r, 1, double(t.frequency[size_t(r)]));
        g.setValue(r, 2, double(t.current[size_t(r)]));
    }
    ShowSweepOnGraph(*pegoCurrData, t, measured);
}

void frmNewIEC413::FillResonanceGrid(int phase)
{
    phase = std::clamp(phase, 0, 2);
    const ResonanceTable& t = Results.ResonanceData[size_t(phase)];
    Grid& g = *grdResData;
    const bool measured = Results.ResonanceMeasured[size_t(phase)];
    if (!measured) g.clearTexts(1, 1, g.maxRows(), g.maxCols());
    for (int r = 1; measured && r <= kResonanceCapacity; ++r) {
        g.setValue(r, 1, double(t.frequency[size_t(r)]));
        g.setValue(r, 2, double(t.current[size_t(r)]));
    }
    // Not measured is no count of 0.
    lblResPointsFound->setText(measured ? ResonancePointsText(ResonancePointsFound(t))
                                        : ResonancePointsText(0).chopped(1) + QLatin1String(kReadingNotTaken));
}

void frmNewIEC413::tbsPhaseResults_Click()
{
    const int phase = TabPhase(tbsPhaseResults);
    FillSweepGrid(phase);
    FillResonanceGrid(phase);
}

void frmNewIEC413::SetupResultDisplays()
{
    SetupVTHDGrid();
    SetupResonanceGrid();
    FillSweepGrid(0);
    lblResPointsFound->setText(ResonancePointsText(0));
}

// ---- Scope and graphs.

void frmNewIEC413::SetupScopeDisplay(int traceLength)
{
    const float scale = gVoltRange == RangeHigh ? gVacHighMax : gVacLowMax;
    ::PlotScopeTrace(*pegoScope, traceLength, scale, gAcqInterval, float(gAcqOffset));
}

void frmNewIEC413::SetupScopeTimebase()
{
    ::SetupScopeTimebase(
        Results.LastScopeInterval,
        [this](int points, float scale, float interval) { ::PlotScopeTrace(*pegoScope, points, scale, interval, float(gAcqOffset)); },
        &mRun.EndOfRun());
}

void frmNewIEC413::CaptureScopeTrace(bool acquire)
{
    if (SourceConnected()) {
        mRun.SendNoCheck(0, QStringLiteral("trig:sync:sour sync"));
        QString failure;
        if (!GetVoltageTrace(Results.ScopeTrace, acquire, &failure, &mRun.EndOfRun())) SetStatus(failure);
        else Results.TraceMeasured = true;
    }
    HandOverCurve(*pegoScope, Results.ScopeTrace);
    mRun.SendNoCheck(0, QStringLiteral("trig:sync:sour imm"));
}

void frmNewIEC413::PlotTestCurves()
{
    const float urms = gPhase[0].Voltage;
    const float peak = urms * 1.414f;
    ::PlotTestCurves(*pegoCurve[0], 0, 360, peak);
    ::PlotTestCurves(*pegoCurve[1], 1, 360, peak);
    BuildFlatTopCurve(360, Results.FlatCurvePoints, Settings.FCURV_LEV / 100.0f, urms, gFreq);
    BuildOverswingCurve(360, Results.OverswingCurvePoints, Settings.OSWCURV3_LEV / 100.0f, Settings.OSWCURV5_LEV / 100.0f,
                        Settings.OSWCURV3_PHS, Settings.OSWCURV5_PHS, urms);
    HandOverCurve(*pegoCurve[0], Results.FlatCurvePoints);
    HandOverCurve(*pegoCurve[1], Results.OverswingCurvePoints);
}

namespace {

// The simulated trace's length and voltage for phase p.
std::pair<int, float> SimulatedTrace(int p)
{
    const int n = ScopeTraceLength(UsesNewSyntax(), gPhaseMode == PhaseSingle);
    const int phase = gPhaseMode == PhaseSingle ? std::clamp(p, 0, 2) : ((p % 3) + 3) % 3;
    return {n, gPhase[size_t(phase)].Voltage};
}

} // namespace

void frmNewIEC413::SimulateFlatTopTrace(int p)
{
    const auto [n, urms] = SimulatedTrace(p);
    BuildFlatTopCurve(n, Results.ScopeTrace, Settings.FCURV_LEV / 100.0f, urms, gFreq);
    Results.TraceMeasured = true;
    HandOverCurve(*pegoScope, Results.ScopeTrace);
}

void frmNewIEC413::SimulateSineTrace(int p)
{
    const auto [n, urms] = SimulatedTrace(p);
    BuildSineCurve(n, Results.ScopeTrace, urms, gFreq);
    Results.TraceMeasured = true;
    HandOverCurve(*pegoScope, Results.ScopeTrace);
}

void frmNewIEC413::SimulateOverswingTrace(int p)
{
    const auto [n, urms] = SimulatedTrace(p);
    BuildOverswingCurve(n, Results.ScopeTrace, Settings.OSWCURV3_LEV / 100.0f, Settings.OSWCURV5_LEV / 100.0f,
                        Settings.OSWCURV3_PHS, Settings.OSWCURV5_PHS, urms);
    Results.TraceMeasured = true;
    HandOverCurve(*pegoScope, Results.ScopeTrace);
}
