#pragma once
// The transient list window's rules without the window: the run count and trigger step boxes, the
// nominal value boxes, the report's data-mode text, end row and print settings, the run's log and the
// readouts of voltage and current.
#include "platform/widgets/grid.h"
#include "transients/trans_logic.h"

#include <QDateTime>
#include <QString>
#include <utility>

class DataLogFile;
struct MeasSelection;

// txtMode's change: the text to show ("1" for 0 or less, "999" for 1000 or more, else the text as typed).
QString RunCountText(const QString& text);
// txtTrigger: its change ("1" for 0 or less), its Enter key (also "100" above 100) and the spin buttons
// spnTrigger(0) (one up, to 100) and spnTrigger(1) (one down, to 1). Each returns the text to show.
QString TriggerStepOnChange(const QString& text);
QString TriggerStepOnEnter(const QString& text);
QString TriggerStepSpin(const QString& text, int index);

// The limits of txtVnom (voltage) or txtFnom for the output mode and range (gVoltRange, model limits).
std::pair<float, float> NominalLimits(bool voltage, int outputMode, int voltRange);
// The checked text of a nominal box: the value formatted "##0.0" when the text is a number within the
// limits (`accepted` true), else the steady-state value (phase A voltage, or its DC value, or gFreq).
QString CheckNominalText(const QString& text, bool voltage, bool* accepted);
// The message of a refused nominal value.
QString NominalEntryErrorText();

// The report: the data-mode text of its header, its last row (the first "Empty" row, else 100) and the
// grid's print settings.
QString TransientDataModeText(bool absolute, int outputMode, const QString& vnom, const QString& fnom);
int TransientReportEndRow(const RowEventTypes& rowType);
GridPrintOptions TransientReportOptions(const QString& comment, const QString& gridCaption,
                                        const QString& dataModeText, int endRow, const QDateTime& printedOn);

// The phase-angle column's name in the run's log header.
inline const QString kTransientLogPhaseAngleName = QStringLiteral("PHS (? [Ph");
// Opens the run's log, gLogSettings(0), in the measurement window's format: for a new file the two header
// lines for `selection`. False and the message to show (critical icon) when it cannot be opened.
bool OpenTransientRunLog(DataLogFile& log, const MeasSelection& selection, const QDateTime& now, QString* message);
QString TransientLogOpenFailedText(const QString& reason, const QString& fileName);

// The readouts of one phase: `command` followed by ":volt:dc?" (DC) or ":volt:ac?", then "fetc:curr:dc?"
// or "fetc:curr:ac?"; the labels' texts ("##0.000" and "V", "A"; kReadingNotTaken for a reading not taken).
struct PhaseReadout {
    QString volt, curr;
};
PhaseReadout QueryPhaseReadout(const QString& command, int outputMode);
// The queries' prefixes of QueryVoltCurrent by phase mode and model: phase index and command.
QList<std::pair<int, QString>> VoltCurrentQueries(bool threePhase, bool splitPhase);
