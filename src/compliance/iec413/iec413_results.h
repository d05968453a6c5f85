#pragma once
// The measurements and results of the IEC 61000-4-13 window as plain procedures: the source pre-checks
// (regulation, voltage distortion judged harmonic by harmonic, reference impedance), the sweep and
// resonance lists the source keeps after the sweep group, the output voltage trace read as one block,
// the ideal curves of the previews and the simulated traces, and the layouts of the four graphs. The
// procedures that send take the run they send for (`run`, nullptr outside a run): their commands go out as
// the run's.
#include "compliance/iec413/state.h"
#include "io/queryanswer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <span>

class Graph;
class RunOutcome;

// ---- The voltage distortion pre-test.

inline constexpr int kVthdRows = 40;   // harmonic orders 1 to 40
// The allowed distortion of a harmonic order in % of the fundamental (0 for the fundamental).
float VthdAllowed(int order);
// The measured spectrum (orders 0..50) as stored for the judgement: odd orders 11 to 21 take
// `compensation` % of the measured value.
std::array<float, kHarmonicOrders> CompensatedSpectrum(std::span<const float> measured, int compensation);

// One judged row of the table (orders 2 to 40).
struct VthdRow {
    float absolute = 0;      // V
    float relative = 0;      // % of the fundamental
    float share = 0;         // % of the allowed value (shareInf: no allowed value)
    bool shareInf = false;
    bool failed = false;
    bool measured = true;    // the order was measured; a row without a reading is not judged
};
struct VthdJudgement {
    bool error = false;      // no fundamental: only row 1 is written ("ERROR")
    bool passed = false;     // no row failed
    bool complete = true;    // every row was measured (else a pass is no verdict: not measured)
    float fundamental = 0;
    QList<VthdRow> rows;     // rows 2..kVthdRows, in order
};
// Judges a phase: `measured` the stored spectrum (orders 0..50), `allowed` the allowed value of each
// row by its order (index 0 and 1 unused). A share of exactly 100 passes. `orders` (when given) says
// which orders were measured: a row of one that was not is not judged.
VthdJudgement JudgeVthd(std::span<const float> measured, std::span<const float> allowed,
                        const std::array<bool, kHarmonicOrders>* orders = nullptr);
// The texts of the table's cells: column 1 "##0.0000" (row 1) or "#0.0000", 2 "0.0000", 4 "#0.0000".
QString VthdCellText(int row, int col, float value);

// The distortion reading of one phase as the window shows it and the reports keep it.
struct Iec413Vthd {
    QString kept;    // the number as the source wrote it (or as the program made it in simulation); empty when none
    QString shown;   // VthdReadoutText, or the simulated number followed by " %"
};
// Measures the distortion of `phase` (0..2): "inst:nsel <n>" and "meas:volt:harm:thd?" (3 s) with a
// source, a random reading in simulation; then the voltage spectrum. Returns the reading and stores the
// compensated spectrum into `stored` (orders the reply does not reach are 0) and which of its orders were
// measured into `orders` (when given).
Iec413Vthd MeasureVthd(int phase, int compensation, std::array<float, kHarmonicOrders>& stored,
                       std::array<bool, kHarmonicOrders>* orders = nullptr, RunOutcome* run = nullptr);

// The distortion readout of a phase's reading as the window shows it and the reports take it: the reading as
// the source wrote it followed by " %" ("1.25 %"); "n/a (the source sent 9.91E37, not a number)" for a reply
// that is no reading (a code, "12abc"); empty when no reply came or it was empty. Never a verdict: that
// comes from the spectrum.
QString VthdReadoutText(const SourceReading& reading);

// ---- Regulation and impedance.

// Whether a reading lies within 2 % of the nominal voltage (exactly 2 % passes); false below 1 V.
bool RegulationPasses(float nominal, float measured);
// The outcome of the regulation check: the reading within 2 % (Passed), beyond it or a nominal below
// 1 V (Failed), or no reading at all (NotMeasured: the reply held no number; `reply` keeps it as it came,
// empty when none came).
struct Iec413Regulation {
    enum Outcome { Passed, Failed, NotMeasured };
    Outcome outcome = Failed;
    SourceReading reply;   // NotMeasured: what the source gave
};
// Programs the nominal voltage and judges the reading after 2 s: "inst:nsel 1", "volt:ac <Unom>",
// then "meas:volt:ac?" (2 s). Below 1 V nothing is sent; in simulation the reading is the nominal. A
// reply without a number is no reading of 0 V: the check is not measured.
Iec413Regulation CheckSourceRegulation(float nominal, RunOutcome* run = nullptr);
// Why a check was not measured: `the source gave no reading (it replied "x")`, or `the source did not
// reply` for an empty reply; a long reply is cut to its first 40 characters and "...".
QString Iec413RegulationUnreadText(const SourceReading& reply);
// The three commands of the IEC 725 reference impedance for the phase mode.
QStringList ReferenceImpedanceCommands(bool threePhase);

// ---- Sweep and resonance lists.

// Parses a comma-separated list reply into list[1], list[2], ...: each piece one number in point
// notation; a trailing comma adds nothing. Values beyond the list's room are dropped. Returns the number
// of values stored, or -1 (nothing stored) when a piece is no number: such a list is not read.
int ParseResultList(const ReplyFields& reply, std::span<float> list);
// Takes a reply into one list of a table: a reply with values replaces the list whole (points past them
// become 0); an empty reply, or one with a value that is no number (-1), leaves it. Returns the values
// taken.
int TakeResultList(const ReplyFields& reply, std::span<float> list);
// The simulated sweep of a phase: 152 points from 34 to 2450 Hz around 0.7 x `currentLimit`, rising
// by 1 to 10 % over points 77 to 86. `random` gives numbers in [0, 1).
int SimulateSweep(SweepTable& table, float currentLimit, const std::function<float()>& random);
// The simulated resonance: one point, the sweep's point 86.
int SimulateResonance(ResonanceTable& table, const SweepTable& sweep);
// Reads the sweep of `phase` from the source ("inst:nsel", "iec413:sweep:freq?", "iec413:sweep:curr?",
// 6 s each) or simulates it; current[0] becomes kNoData. The sweep counts as read only when both lists came
// whole with the same number of points: then the table holds them and their count comes back. Otherwise the
// table is emptied, 0 comes back, `answered` (when given) is false and `notRead` (when given) names the list
// ("Sweep data of phase A not read: the frequency list ("iec413:sweep:freq?") came empty."); a list the run's
// query lost (no reply, a reply that is no reading) is the run's to name, and `notRead` is then empty.
int GetSweepData(SweepTable& table, int phase, bool* answered = nullptr, RunOutcome* run = nullptr,
                 QString* notRead = nullptr);
// "Sweep data of phase <A|B|C> not read: <why>."
QString SweepNotReadText(int phase, const QString& why);
// Clears the resonance table, reads it ("iec413:sweep:freq:res?", "iec413:sweep:curr:res?") or
// simulates it from `sweep`. Returns the points read; `answered` as for the sweep.
int GetResonanceData(ResonanceTable& table, const SweepTable& sweep, int phase, bool* answered = nullptr,
                     RunOutcome* run = nullptr);
// The resonance points of a table: rows whose frequency is not 0.
int ResonancePointsFound(const ResonanceTable& table);
// "Number of Resonance points found = <n>".
QString ResonancePointsText(int found);

// ---- The output voltage trace.

// The scope's point count after a time base change: 641 three-phase or 1923 single-phase with the new
// syntax, 2047 with the old.
int ScopeSetupPoints(bool newSyntax, bool threePhase);
// Whether the display must be laid out again: the whole part of the last interval differs from the new
// interval rounded (halves to even).
bool ScopeNeedsSetup(float lastInterval, float interval);
// The wait after "init:acq" in ms: 4096 samples and 20 ms, rounded (halves to even).
int AcquireWaitMs(float interval);
// Blocks of 256 points: 8 with the new syntax in single phase, else 4.
int TraceBlocks(bool newSyntax, bool threePhase);
// "fetc:array:volt? 0,<blocks>", with ";*wai" for the old syntax.
QString TraceFetchCommand(int blocks, bool newSyntax);

// Reads the sampled interval ("sens:swe:tint?", 2 s; 0 keeps the last one) into gAcqInterval and, when
// the display needs it, lays the scope out through `plot` (points, scale, interval) and programs the
// trigger ("sens:swe:offs 0", "trig:sync:sour phase", "trig:sync:phas 0.0", "trig:acq:sour sync").
void SetupScopeTimebase(float& lastInterval, const std::function<void(int, float, float)>& plot, RunOutcome* run = nullptr);
// Fetches the output voltage as one block over the interface in use ("init:acq" and its wait first when
// `acquire`), decoded into trace[0..]; "*cls" twice and the error queue after the read (dropped; in `run`,
// a read left unanswered ends it). A reply that is not a whole block leaves the trace as it was: false, with
// the reason in `failure`.
bool GetVoltageTrace(std::span<float> trace, bool acquire, QString* failure = nullptr, RunOutcome* run = nullptr);

// ---- Curves.

// The flat-top curve over points[0..n]: a sine of rms `urms` clipped at `level` of its peak, scaled to
// rms `urms`; one period at 50 Hz (1.2 at 60). n is limited to the list.
void BuildFlatTopCurve(int n, std::span<float> points, float level, float urms, float freq);
// The overswing curve: fundamental with the 3rd and 5th harmonics at their levels and phases (whole
// degrees), one period, scaled to rms `urms`.
void BuildOverswingCurve(int n, std::span<float> points, float level3, float level5, int phase3, int phase5,
                         float urms);
// A sine of rms `urms` over points[0..n] (one period at 50 Hz), not rescaled.
void BuildSineCurve(int n, std::span<float> points, float urms, float freq);

// ---- Graphs.

// A label at one point of a graph's x axis.
struct PointLabel {
    int point = 0;
    QString text;
    bool operator==(const PointLabel&) const = default;
};
// The scope's time labels: point 0 at `offset`, then every 2 ms (m = 2000 / T points) up to one step
// past the last point, in ms ("##0.0").
QList<PointLabel> ScopeTraceLabels(int n, float interval, float offset);
// The preview labels "0°" to "360°" at points 0, 45, ..., 360.
QList<PointLabel> CurveLabels();

// Lays out a preview (k 0 flat top, 1 overswing) for n points and peak P.
void PlotTestCurves(Graph& graph, int k, int n, float peak);
// Lays out the current-versus-frequency graph for n points labelled 1..n.
void PlotCurrentVsFrequency(Graph& graph, int n);
// Lays out the scope for n points, scale ±1.5 S, interval T (µs) and the time offset.
void PlotScopeTrace(Graph& graph, int n, float scale, float interval, float offset);
// Hands a curve to a graph in one block (points x subsets values) and redraws it.
void HandOverCurve(Graph& graph, std::span<const float> values);
// The sweep into the current graph: the frequencies as labels ("###0"; a point without one keeps its
// number), the currents from index 0 (index 0 always as no data). A sweep not `measured` (none run yet,
// or its reading lost) is drawn as no data at every point: the graph says "No data".
void ShowSweepOnGraph(Graph& graph, const SweepTable& table, bool measured);
