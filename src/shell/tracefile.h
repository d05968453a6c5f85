#pragma once
// The bus monitor's trace file: three header lines and the list's lines, each ended by CR LF.
#include <QString>
#include <QStringList>

class QDateTime;

enum TraceMode : int {
    TraceAll = 0,        // every line
    TraceResponses = 1,  // only the reply lines (those holding "<")
    TraceCommands = 2,   // only the command lines (those without "<")
};

// `text` followed by blanks up to the start of the next 14-character print zone.
QString PadToPrintZone(const QString& text);

// The whole file: the program title and version, the model line (firmware with the locale's decimal
// separator), the date, time and title of the trace, then the lines the mode selects.
QString TraceFileText(const QStringList& lines, int mode, const QDateTime& now);

// Asks for the trace file name (the last name is offered and kept): appends ".txt" to a name without
// an extension and asks before overwriting. Returns false when cancelled or refused.
bool SaveTraceDialog(QString& name);

// Writes the bus monitor's list to `name` in `mode`. A failure is shown in a message box
// ("Error <n>: <text>") and the file is left as it was. Returns true when written.
bool WriteTraceFile(const QString& name, int mode);
