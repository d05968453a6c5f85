#pragma once
// The plain functions of the calibration report windows: the printed report's lines, the save name,
// the authorization password that guards a write-back, and the windows' messages.
#include "calibration/calcoefficients.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class PrinterReport;

// The password asked before a loaded file may be written into a connected source (compared in lower
// case).
inline constexpr const char* kCalReportPassword = "pormika_vend";
bool CalReportPasswordAccepted(const QString& entry);

// One printed line: a text, or items in the printer's 14-character print zones.
struct CalPrintLine {
    QStringList items;
    bool zones = false;
};
// The report's lines for the set as the windows hold it, printed at `printed`. Coefficients not read
// (empty cells) print empty and are counted once, by phase, in a "Not measured:" line.
QList<CalPrintLine> CalPrintLines(const CalCoefficientSet& set, const QDateTime& printed);
// That line for the visited phases, or empty when every coefficient was read.
QString CalNotMeasuredText(const CalCoefficientSet& set);
// The window's note of the coefficients the read left empty (ReadCalCoefficients' `notRead`), one a line
// under "Not read, left empty:"; empty when every one was read.
QString CalNotReadNote(const QStringList& notRead);
// Prints the lines in Courier New 10 and ends the document.
void PrintCalReport(PrinterReport& printer, const QList<CalPrintLine>& lines);

// The name a file is saved or loaded under: ".cal" appended when the file name (not its folder) holds
// no point.
QString CalFileName(const QString& chosen);

// The file dialogs' filter.
inline constexpr const char* kCalFileFilter = "ZQ Calibration Data (*.cal)|*.cal|All Files (*.*)|*.*";

// Messages.
QString CalOverwriteQuestion();
QString CalPasswordRefused();
QString CalWriteQuestion();
QString CalWriteFailed(const QString& errors);
QString CalWriteCompleted();
QString CalFileUnreadable();   // the older dialect's explanation of a file it could not load
QString CalNotSavedQuestion();
