#pragma once
// The standard measurement pass: frequency, and per phase voltage, current, phase angle, power,
// apparent power, power factor, peak current, crest factor and DC offset, with the three line-to-line
// voltages computed from them. The pass is a plain procedure over a selection and a sink (the
// measurement window, or the transient editor driving that window), so it runs without a window.
#include "link/reading.h"
#include "measure/datalog.h"

#include <QString>
#include <QTime>
#include <QStringList>
#include <optional>

// One readout of a phase, in the order a phase takes them.
enum MeasReadout : int {
    ReadVoltage = 0, ReadCurrent, ReadPhase, ReadPower, ReadApparent, ReadPowerFactor, ReadPeakCurrent,
    ReadCrestFactor, ReadDcOffset,
    ReadVac = 9, ReadVab, ReadVbc,
};

struct ReadoutInfo {
    const char* caption;      // the box caption (AC modes)
    const char* acQuery;      // the query in AC and AC+DC mode ("" for the computed apparent power)
    const char* dcQuery;      // the query in DC mode
    const char* labelFormat;  // mask of the shown value
    const char* traceFormat;  // mask of the simulated trace
};
// The readout table, k = 0..8.
const ReadoutInfo& MeasReadoutInfo(int k);
// The query of readout k for the output mode (the peak current by the command syntax).
QString ReadoutQuery(int k, int outputMode, bool newSyntax);
// The measurement trigger: "inst:nsel 1;:meas:volt:dc?" in DC mode, else "...:ac?".
QString TriggerQuery(int outputMode);

// Apparent power in VA: voltage x current in single precision, raised to the real power (W) when below it
// (not finite when the product is beyond the single range: no value then).
float ApparentPower(float voltage, float current, float realPowerW);
// The power factor shown: the reply, or, on new-syntax firmware below 4.2 where the phase's apparent power
// was asked for and is above 0, real power / apparent power. Nothing when what it is made of was not taken
// (a reading missing is never read as 0) or the ratio is not finite.
std::optional<float> ShownPowerFactor(std::optional<float> reply, std::optional<float> realPowerW,
                                      std::optional<float> apparentVA, bool apparentAsked, bool newSyntax,
                                      float firmware);

// Line-to-line voltage between two phases of `va` and `vb` volts whose angles differ by `angleDeg`.
double LineToLine(double va, double vb, double angleDeg);
// Vac, Vab, Vbc from the phase voltages and the programmed angles of B and C (A at 0).
std::array<double, 3> LineToLineVoltages(double va, double vb, double vc, double angleB, double angleC);

// What the pass writes and reads on its window.
class MeasSink {
public:
    virtual ~MeasSink() = default;
    // The phase mode changed since the previous pass: set the phase boxes for `phaseMode`.
    virtual void PhaseModeChanged(int phaseMode) = 0;
    // The phases and readouts ticked and enabled (read after PhaseModeChanged).
    virtual MeasSelection Selection() const = 0;
    virtual void SetCaption(const QString& caption) = 0;
    virtual void SetFrequency(const QString& text) = 0;
    virtual QString Frequency() const = 0;
    // Readout k (0..8) of `phase`; k 9..11 the line-to-line labels (phase ignored).
    virtual void SetReadout(int phase, int k, const QString& text) = 0;
    virtual QString Readout(int phase, int k) const = 0;
    // Progress lamps: the frequency lamp, and lamp phase x 9 + k.
    virtual void ShowFrequencyLamp(bool visible) = 0;
    virtual void ShowLamp(int phase, int k, bool visible) = 0;
    // The pass's note (MeasPassNote) in the window's own text; never a message box, which would hold a
    // cycle or a log that runs unattended.
    virtual void ShowPassNote(const QString& text) = 0;
};

// What a pass took and met.
struct MeasPassOutcome {
    bool skipped = false;    // the watt-hour meter was reading: nothing was asked, nothing written
    QStringList notRead;     // the readings not taken: "F (Hz)", "Irms A (the source sent 9.91E37, not a
                             // number)", "Vab (V)", ...
    QString lost;            // the source was lost: why, a cause of lostlink.h (the pass asked nothing more
                             // and logged nothing)
    bool logLeft = false;    // lost with a log given: the log was left as it was
    bool tookAny = false;    // the pass took a reading before it ended
    QString error;           // the pass failed: its record could not be written, or another error
    QString doubt;           // lines nobody asked for found during the pass name the last pass as in doubt
    // A cycle ends after such a pass: it failed (its record could not be written). A lost source loses the
    // pass alone; the cycle goes on.
    bool EndsCycle() const { return !error.isEmpty(); }
};
// The window's text for a pass: the lost source (with the way back, and that the log was left as it was),
// the pass's failure, or the readings not taken, each named; empty when every reading was taken. The doubt it
// found in the pass before comes first.
QString MeasPassNote(const MeasPassOutcome& outcome);
// The window's text after a pass of a cycle that has lost `lost` passes: a pass that lost the source says so
// with the time `at` ("12:04:05: Source lost: ... The cycle goes on."), and every note adds the count
// ("Passes lost since the cycle began: 2.").
QString CycleNote(const MeasPassOutcome& outcome, const QTime& at, int lost);
// The window's text for a logging run that did not start: the connection to the source was known closed
// before it, so no log was opened and the file keeps what it holds.
QString MeasLostBeforeLogNote();
// A readout's name in that note: "Vrms", "Irms", "PHS", "PWR", "APP PWR", "PF", "Ipk", "CF", "DCofs".
QString ReadoutShortName(int k);

// One pass. `log` (may be null) is an open log file; the pass writes exactly one record to it at its
// end, unless it lost the source. A reading not taken (no reply, an empty reply, a reply that is no
// reading, a value computed from one not taken or not finite) shows kReadingNotTaken and leaves its field
// of the record empty. The source counts as lost when its connection has closed, when a query found the
// link out of step, or when the pass's first two queries got no reply: the pass then asks nothing more
// and writes no record. Skipped, with the caption "Waiting for WHM Meas", while the watt-hour meter is
// reading.
MeasPassOutcome MeasData(MeasSink& sink, DataLogFile* log);

// Simulation: shows what would have been exchanged in the bus monitor and waits `delayMs`.
void TraceExchange(const QString& command, const QString& reply, float delayMs);

// The log file name as the measurement window shows it: whole up to 20 characters, else "..." and its
// last 14 characters.
QString ShortLogName(const QString& fileName);
// The interval box's rule: below 1 or no number gives 1, above 3600 gives 3600, else the whole number.
int ClampMeasInterval(const QString& text);

// Peak clear: the commands for the ticked phases (multi-unit: one "MEAS:CURR:AMPL:RESET" per unit).
struct OffsetCommand {
    int offset;
    QString command;
};
QList<OffsetCommand> PeakClearCommands(const std::array<bool, 3>& phases, bool multiUnit);
