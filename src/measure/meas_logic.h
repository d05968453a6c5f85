#pragma once
// The standard measurement pass: frequency, and per phase voltage, current, phase angle, power,
// apparent power, power factor, peak current, crest factor and DC offset, with the three line-to-line
// voltages computed from them. The pass is a plain procedure over a selection and a sink (the
// measurement window, or the transient editor driving that window), so it runs without a window.
#include "measure/datalog.h"

#include <QString>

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

// The query rule: on a multi-unit system the query for `phase` goes to that unit and its reply is taken;
// otherwise it goes to offset 0 and an empty reply is asked once more. The reply's leading number
// (point notation); an empty or non-numeric reply gives 0.
float QueryReadout(int phase, const QString& query, bool multiUnit);

// Apparent power in VA: voltage x current, raised to the real power (W) when below it.
float ApparentPower(float voltage, float current, float realPowerW);
// The power factor shown: the reply, or real power / apparent power on new-syntax firmware below 4.2.
float ShownPowerFactor(float reply, float realPowerW, float apparentVA, bool newSyntax, float firmware);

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
    // An error of the pass (a message box with the error's text).
    virtual void ReportError(const QString& text) = 0;
};

// One pass. `log` (may be null) is an open log file; the pass writes exactly one record to it at its
// end. Skipped, with the caption "Waiting for WHM Meas", while the watt-hour meter is reading.
void MeasData(MeasSink& sink, DataLogFile* log);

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
