#pragma once
// The IEC 61000-4-13 result data file (".dat"): the run's header items and, per phase, the sweep and
// resonance tables, as tab-separated lines ending in CR LF. Numbers are written with a point and read
// with either decimal separator; the reader reads whole lines (the record's times hold a comma).
// A file holds only what was measured: a sweep not measured has no rows, and a resonance table not
// measured has its ten rows with empty fields (a measured one writes its empty points as zeros). A read
// marks measured what the file holds so; a file written before the marks (zeros for a table not
// measured) reads as it always did.
#include "compliance/iec413/state.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The phase indexes a file carries for the phase mode: 0; 0, 1, 2; or 0 and 2 on a split-phase model.
QList<int> DataFilePhases(int phaseMode, bool splitPhase);

// What a file holds besides the record's other items.
struct Iec413ResultTables {
    std::array<SweepTable, 3> sweep{};
    std::array<ResonanceTable, 3> resonance{};
    // Which tables hold a measurement: only those are written with their values.
    std::array<bool, 3> sweepMeasured{};
    std::array<bool, 3> resonanceMeasured{};
};

// The file's text.
QByteArray ResultDataText(const Iec413ReportData& record, const Iec413ResultTables& tables, const QList<int>& phases);
// Writes the file in one atomic replace; false (and `error`) when it could not: the old file stays.
bool SaveResultData(const QString& path, const Iec413ReportData& record, const Iec413ResultTables& tables,
                    const QList<int>& phases, QString* error = nullptr);

// The outcome of a read: a marker line missing where a block must start, or another failure (the file
// missing, ending early, a point number outside 0 to 500) whose reason goes to a box of its own.
enum class ResultReadOutcome { Read, MissingMarker, Failed };
struct ResultRead {
    ResultReadOutcome outcome = ResultReadOutcome::Failed;
    QString error;   // with Failed: why
    std::array<int, 3> rows{};   // each phase's sweep points read: its last point number, 0 when it has none
};
// Reads `text` into copies of the ten record items and of the tables of `phases`, each phase's tables
// replaced whole (point 0 of the sweep kept) with their marks: a sweep is measured when it has rows, a
// resonance table when a row holds a value; only a whole read is taken over, otherwise nothing changes.
ResultRead ReadResultData(const QByteArray& text, const QList<int>& phases, Iec413ReportData& record,
                          Iec413ResultTables& tables);
// The same from a file.
ResultRead LoadResultData(const QString& path, const QList<int>& phases, Iec413ReportData& record,
                          Iec413ResultTables& tables);

// The path a data file dialog's choice names: ".dat" appended when it holds no "." at all.
QString DataFileName(const QString& chosen);
