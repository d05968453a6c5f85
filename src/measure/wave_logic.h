#pragma once
// The plain functions of the waveform windows: the acquisition entries and spinners, the trace buffer
// sliders, the fetch query and its reply block, simulated samples, the graph's time axis and titles,
// the readout queries, the captured waveform data file (".wfd") and the printed sample table.
#include "io/sampleblock.h"
#include "link/reading.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <vector>

// The parameter list of the waveform window (index of cmbParam).
enum WaveParam : int {
    ParamVoltage = 0, ParamCurrent = 1, ParamPower = 2, ParamBoth = 3, ParamThreeVolt = 4, ParamThreeCurr = 5,
};

inline constexpr int kWaveBlock = 256;         // samples per block of the source's record
inline constexpr int kWaveRecordBlocks = 16;   // blocks of the whole record (4096 samples)
inline constexpr int kWaveMaxSamples = kWaveBlock * kWaveRecordBlocks;

// ---- Sampling interval, trigger offset ------------------------------------------------------------------

// The smallest interval (also the step) and the largest, in microseconds, by phase mode and syntax.
struct PeriodLimits {
    float step = 10.4f;
    float largest = 104.0f;
};
PeriodLimits SamplingLimits(bool threePhase, bool newSyntax);
// Enter in the sampling box: a whole number of steps (halves to even) within step .. largest.
float ApplyPeriodEntry(const QString& entry, const PeriodLimits& limits);
// The sampling spinner: index 0 up, 1 down, from the box's text.
float StepPeriod(const QString& entry, int index, const PeriodLimits& limits);
// The lowest trigger offset in milliseconds: -104 single-phase, -312 three-phase.
int OffsetFloor(bool threePhase);
// The offset box's check: the entry rounded (halves to even) and limited to floor .. 1000.
int ApplyOffsetValue(const QString& entry, bool threePhase);
// The offset spinner: index 0 adds 1 below 1000, index 1 subtracts 1 above the floor; no clamping.
int StepOffset(const QString& entry, int index, bool threePhase);

// ---- Trace buffer sliders -----------------------------------------------------------------------------

struct BufferWindow {
    int size = 16;     // blocks fetched
    int offset = 0;    // first block
};
// The limit of blocks: 8 with ASCII transfers, else 16.
int BufferLimit(bool ascii);
// The size slider moved to `size`: the size (cut to the limit) and the offset pulled back to fit.
BufferWindow SetBufferSize(BufferWindow pending, int size, bool ascii);
// The offset slider moved to `offset`: the offset (cut to limit - 1) and the size pulled back to fit.
BufferWindow SetBufferOffset(BufferWindow pending, int offset, bool ascii);
// The window's activation rule with ASCII transfers: size at most 8, an offset above the size becomes
// size - 1.
BufferWindow LimitBufferForAscii(BufferWindow buffer, bool ascii);
// A trace scale box: the entry limited to 0.01 .. `largest`.
float ClampTraceScale(float value, float largest);
// The print flags of the trace dialog: 1 colour, 2 border, 4 white background.
int TracePrintFlags(bool colour, bool border, bool whiteBackground);

// ---- Fetch query and reply ----------------------------------------------------------------------------

// "fetch:arr:volt?" / "fetch:arr:curr?"; on a bus or serial line " <offset>,<size>" unless the whole
// record is asked for; ";*wai" with the old syntax.
QString FetchQuery(int quantity, bool withBlocks, int bufOffset, int bufSize, bool newSyntax);
// ---- Simulation ---------------------------------------------------------------------------------------

struct SimulationInput {
    int samples = kWaveMaxSamples;   // N
    float interval = 25.6f;          // us (gAcqInterval)
    float sampleInterval = 25.6f;    // us (the interval of the samples held)
    float freq = 60;
    int bufSize = 16;
    int offsetMs = 0;
    bool relayClosed = true;
    int outputMode = 0;              // OutputMode
    int quantity = 0;                // 0 voltage, 1 current
    float trigPhase = 0;             // degrees
    float phaseAngle = 0;            // programmed angle of the phase
    float voltage = 0, current = 0, dcOffset = 0;
};
// Synthesised samples: a sine (or DC level) from the trigger on, zeros before it; noise with the relay
// open. `random` gives uniform draws in [0, 1).
std::vector<float> SimulateSamples(const SimulationInput& in, float (*random)());
// The first sample of the sine for a negative offset: |offset| x 1000 / interval, at most N - 1.
int SimulationStart(int offsetMs, float sampleInterval, int samples);

// ---- Graph ----------------------------------------------------------------------------------------------

// The label step of the time axis: n / 4096 x 390.625, halves to even.
int TimeAxisStep(int samples);
struct AxisLabel {
    int point;
    QString text;
};
// The eleven labels of the time axis ("<ms> ms").
QList<AxisLabel> TimeAxisLabels(int samples, float sampleInterval, int offsetMs);
// " in DC mode." or " @ <freq> Hz".
QString WaveTitleSuffix(bool dcMode, float freq);
QString WaveTitle(int param, int phase, bool dcMode, float freq);
// The extremes of a trace. `read` false: none was captured or loaded, and each value shows as not taken
// ("Vmax = n/a, Vmin = n/a, Vpkpk = n/a"), never as 0.
QString VoltageSubtitle(float max, float min, bool read = true);
QString CurrentSubtitle(float max, float min, bool read = true);
QString PowerSubtitle(float max, float min, bool read = true);
// The kind text of a trace: "Voltage phase A" ... "Three phase Current"; empty for another index.
QString WaveKindText(int param, int phase);
// Parameter list texts by phase mode and model.
QStringList WaveParamTexts(bool threePhase, bool splitPhase);

// ---- Readouts -----------------------------------------------------------------------------------------

struct ReadoutItem {
    QString query;     // "fetc:volt:ac?"; empty: 0 is shown without a query
    QString mask;
    QString suffix;    // " %"
    float scale = 1;   // power in kW shown in W
    QString name;      // "V rms", as the window names it
};
// The eight readouts of the window by output mode.
QList<ReadoutItem> WaveReadoutPlan(int outputMode);
// The reading of readout `k` from the answer to its query. The power factor's reply is read by its first
// field when it holds several.
SourceReading WaveReadoutReading(int k, const QueryAnswer& answer);
// The text shown for a readout: its value scaled and masked, kReadingNotTaken when not taken; 0 for a
// readout the mode gives without a query.
QString WaveReadoutText(const ReadoutItem& item, const SourceReading& reading);
// The status after the readouts of a capture: "Not read: V rms ("x" is not a number), I rms (no reply),
// PF (an empty reply)."; empty when every readout was taken.
QString WaveReadoutsNotReadText(const QList<ReadoutItem>& items, const QList<SourceReading>& readings);
// The simulated readout texts by the programmed settings of the phase and the relay.
QStringList SimulatedWaveReadouts(bool relayClosed, float voltage, float dcOffset, float current);

// ---- Captured waveform data file ------------------------------------------------------------------------

struct WaveFile {
    QString acqDate;
    QString kind;
    int count = 0;
    QString offsetText;    // line 4 as written
    QString intervalText;  // line 5 as written
    float interval = 0;
    int param = ParamVoltage;           // the layout
    std::vector<float> samples;         // the layout's array: trace after trace (n, 2n or 3n values)
    // The phases the file holds as captured: a phase a three-phase capture did not give has samples of 0
    // and is named in a mark on the line after the samples ("Not measured: phase B", quoted).
    std::array<bool, 3> captured{true, true, true};
};
// The layout by the kind text (case-sensitive tests in the file's order).
int WaveFileLayout(const QString& kind);
// Traces of a layout: 1, 2 or 3.
int WaveTraces(int param);
// How line 4 (the trigger offset) is written: the measurement window writes the quoted text of its offset
// box, the IEC 61000-4-27 window a plain number. Both read back the same way.
enum class WaveOffsetLine { QuotedText, Number };
// The file's text: five header lines, then the samples (pairs and triples interleaved per index); with
// `param` < 0 only the header. `samples` holds the traces one after the other, `count` each.
QByteArray WriteWaveFileText(const QString& acqDate, const QString& kind, int count, const QString& offsetText,
                             float interval, int param, std::span<const float> samples,
                             WaveOffsetLine offsetLine = WaveOffsetLine::QuotedText);
// Reads a file's text; nullopt (and `error`) when it is damaged: a count or sample that is not a number,
// fewer lines than the layout needs, a line after the samples that begins as a mark ("Not measured", in
// any letter case) but is none. A count above 4096 reads 4096 per trace, 0 or below none. Any other line
// after the samples is none of the file's and stays unread.
std::optional<WaveFile> ReadWaveFileText(const QByteArray& text, QString* error);

// The mark of the phases a capture did not give, named once ("Not measured: phase B", "Not measured:
// phases A, C"); "" when it gave all three.
QString UncapturedPhasesText(const std::array<bool, 3>& captured);
// The mark's line in a file: the mark quoted, CR LF; empty when every phase was captured.
QByteArray UncapturedPhasesLine(const std::array<bool, 3>& captured);
// The phases a mark leaves captured ("Not measured: phases A, C" leaves B), read without regard to
// letter case; nullopt for a text that is not one of the marks UncapturedPhasesText writes.
std::optional<std::array<bool, 3>> CapturedPhasesOfMark(const QString& mark);
// A point of a graph's data that is drawn as nothing (no sample).
inline constexpr float kNoSampleValue = -std::numeric_limits<float>::max();
// Each phase not captured of `samples` (the phases one after the other, `perPhase` points each) made
// points of no sample.
void MaskUncapturedTraces(std::span<float> samples, int perPhase, const std::array<bool, 3>& captured);

// ---- Table print ----------------------------------------------------------------------------------------

// The lines of the printed sample table: two heading lines, the column headings, then rows of four
// samples; the rows stop at n; the column headings again after every 58 rows (a new page). A point of no
// sample (kNoSampleValue) reads "n/a".
struct TablePage {
    QStringList lines;
};
QList<TablePage> WaveTablePages(const QString& kind, float freq, const QString& manufacturer,
                                const QString& acqDate, std::span<const float> samples);
