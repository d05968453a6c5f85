#pragma once
// The output check without its window: the plan of one check (full scale, step, set points, command
// words), the check itself over the exchange, and the printed report's header.
#include "link/runerrors.h"
#include "link/runsource.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

struct OutputCheckPlan {
    int phase = 1;             // 1..3 (A..C)
    int outputMode = 0;        // OutputMode
    double fullScale = 0;      // volts
    double frequency = 60;     // Hz
    double step = 10;          // volts per step
    int steps = 0;             // full scale / step, halves to the even neighbour
    int unit = 0;              // address offset of the measured unit
    bool multiUnit = false;    // set points and "OUTP ON" also go to offsets 1 and 2
    QString prefix;            // "VOLT:AC " or "VOLT:DC "
    QString suffix;            // "AC?" or "DC?"
};

// The full scale of the present range in `outputMode` (DC: the DC maxima; AC and AC+DC: the AC ones).
double OutputCheckFullScale(int outputMode, int voltRange);
// The plan for `phase` (1..3) from the program-wide model and limits.
OutputCheckPlan PlanOutputCheck(int phase, int outputMode, double fullScale, double frequency);
// The one mode set-up command, for example "SOURCE:MODE AC;:FREQ 60.00;:VOLT:AC 0".
QString OutputCheckModeCommand(int outputMode, double frequency);

// One step's values. A reading the source did not give (no reply, or a reply that is no number) is
// absent, and so are the differences that need it: nothing is read as 0.
struct OutputCheckRow {
    double setPoint = 0;
    std::optional<double> reading, delta, percent, current, power;
};
struct OutputCheckHooks {
    std::function<void(int row, double setPoint)> stepStarted;        // row 1..steps
    std::function<void(int row, const OutputCheckRow& values)> stepDone;
    std::function<void(const QString& text)> status;
    std::function<void()> outputChanged;                              // gOutputOn was set
};
// Runs the check as a run (link/runerrors.h): the queues emptied, phase selection, mode set-up, output on
// (the set-up's queue read), each step with its set point's queue read, its settling and readings, then the
// stored voltages back (unchecked) and the end's status (OutputCheckEndText: "Ready" after the last step or
// an abort). `abortRequested` is read before each step and during settling; a pending request ends the check
// before the next step and is cleared. A command the source refused or a reply it left out ends the check
// before its next step (the step the reply was lost at is not completed). Returns the steps completed.
int CheckPhaseOutput(const OutputCheckPlan& plan, bool& abortRequested, const OutputCheckHooks& hooks);
// The status at a check's end: "Ready", or what ended it (a lost source as LostRunStatus words it, the
// source's refusal "Output check aborted: the source reported <entries>.").
QString OutputCheckEndText(const RunEnd& end);

// The grid print's header: title, the frequency and range line, and the model line (", Phase = " only
// when `threePhase`) naming the source the check was made with (`source`).
QString OutputCheckReportHeader(int phase, bool threePhase, const RunSourceRecord& source = {});
QString OutputCheckReportFooter();
// The print's line for the readings the check did not get, said once: "Not measured: V meas. at 30.00 V;
// Irms (A) at 30.00 V and 40.00 V." (a column and the set points of its empty cells); empty when every
// step's readings came. Delta and % of FS follow V meas. and are not named.
QString OutputCheckNotMeasuredText(const QList<OutputCheckRow>& rows);
