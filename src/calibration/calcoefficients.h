#pragma once
// The calibration coefficient sets of the two command dialects: every cell as text (the store the
// report windows show, save, print and write back), the tables that tie each cell to its label, query
// and write command, and the read from and write-back into the source.
//
// Cells are named as the windows' label arrays: "OutCoef", "MeasCoef", "Temp", "Z", "PhaseCal",
// "IHarmCal", "IHarmFCal", "HarmCal", each with its index. Numbers in cells always carry a point.
#include "io/queryanswer.h"

#include <QMap>
#include <QString>
#include <QStringList>

enum class CalDialect { Old, New };   // older command syntax (frmRuqs), newer (frmRNewuQ)

// How a reply becomes a cell.
enum class CalShow {
    AsReceived,     // the reply as it came
    WholeValue,     // its numeric value with "##0"; a reply that is no number leaves the cell empty (not read)
    WholeText,      // a number with "##0"; an empty reply stays empty, other text as it came
    TwoDecimals,    // a number with "##0.00"; otherwise as "WholeText"
    OneDecimal,     // a number with "##0.0"; otherwise as "WholeText"
    CoefTemp,       // "coef,temp": the coefficient cell and its "Temp" cell; no comma changes neither
    IHarm,          // "coef[,freq]": "IHarmCal" with "##0", "IHarmFCal" with "##0" or "1500"
};

// One coefficient of one phase: where it lives, how it is read and written.
struct CalRow {
    QString cell;      // e.g. "OutCoef(4)"
    QString label;     // the row's label
    QString query;
    QString write;     // the command text before the value ("" = not written)
    CalShow show = CalShow::AsReceived;
};

// The coefficient set: every cell of a dialect with its text.
class CalCoefficientSet {
public:
    explicit CalCoefficientSet(CalDialect dialect = CalDialect::New);
    CalDialect Dialect() const { return mDialect; }
    QString Cell(const QString& name) const { return mCells.value(name); }
    void SetCell(const QString& name, const QString& text);
    bool HasCell(const QString& name) const { return mCells.contains(name); }
    QStringList CellNames() const { return mCells.keys(); }

private:
    CalDialect mDialect;
    QMap<QString, QString> mCells;
};

// The default caption of a cell that nothing has filled.
QString DefaultCellText(const QString& cell);

// The conditions of the connected source.
bool CalImpedanceCondition(CalDialect dialect);   // impedance coefficients exist
bool CalHarmonicsCondition();                     // the IEC 61000-4-13 option (newer syntax only)
bool CalReadsHighFrequencyFactors();              // firmware 0.4 for "KQ15-1Ze", else 4.2
bool CalWritesHighFrequencyFactors();             // firmware 4.2, whatever the model

// The phases the read and the write visit (0 = A).
QList<int> CalVisitedPhases();

// The rows of phase p in the order the read asks them, under the present conditions.
QList<CalRow> CalReadRows(CalDialect dialect, int phase);

// Stores one answer into the set as the row shows it. An empty reply, or none, empties the row's cells.
void StoreCalReply(CalCoefficientSet& set, const CalRow& row, const QueryAnswer& reply);

// Fills the visited phases' cells from the source (simulated values without one). `notRead` gets a line for
// each coefficient left empty: its label (and phase, when more than one is read) and what the source sent
// ("DC offset adjust-AC: the source sent 9.91E37, not a number"), or that no reply came.
void ReadCalCoefficients(CalCoefficientSet& set, QStringList* notRead = nullptr);
// What became of a coefficient's answer that left its cell empty, in words: what the source sent and why it is
// no number, "an empty reply", "no reply", "answered twice" (more than one line came for it) or "not asked"
// (the read had lost the source before it).
QString CalNotReadReason(const QueryAnswer& answer);

// A write-back's commands: unit, command, the wait after it in ms.
struct CalCommand {
    int unit = 0;
    QString command;
    int waitMs = 0;
};
// The commands that write the set back (after the unlock), or empty with `error` naming the first cell
// that holds no number (seven numbers for a factor list).
QList<CalCommand> CalWriteCommands(const CalCoefficientSet& set, QString* error);

// Unlocks every unit and writes the set back. Returns true when it wrote; false (after saying why in a
// message box) when a cell holds no number or the unlock was refused, and in simulation.
bool WriteCalCoefficients(const CalCoefficientSet& set);
