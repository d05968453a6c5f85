#pragma once
// The comma-delimited text files of the list windows (".tls", ".dtl", ".TRL"): lines ended by CR LF in
// Latin-1, fields separated by commas, text fields in double quotes, numbers with ".".
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct DelimitedField {
    QString text;
    bool quoted = false;
};

// A text field as written: in double quotes (a quote inside would end the field early, so it becomes an
// apostrophe).
QString QuotedField(const QString& text);
// A plain first line: commas written as points, line breaks as blanks.
QString PlainCommentLine(const QString& comment);
// The lines of a file's bytes (CR LF or LF ends; no empty last line for the final line end).
QStringList DelimitedLines(const QByteArray& data);
// The fields of one record line; commas inside a quoted field are part of its text, blanks around an
// unquoted field are dropped, anything between a closing quote and the next comma is ignored.
QList<DelimitedField> SplitDelimitedRecord(const QString& line);
// The fields of lines[first..] in sequence (a comma and a line end both end a field; blank lines skipped).
QList<DelimitedField> DelimitedFields(const QStringList& lines, int first);
// Reads a whole file; false and the reason ("File not found", or the system's text) on failure.
bool ReadWholeFile(const QString& path, QByteArray& data, QString* error);

// What a reader throws for a damaged file: the reason shown after "Trapped error ".
struct DelimitedReadError {
    QString reason;
};

// Reads the fields of lines[firstLine..] one after another.
class DelimitedReader {
public:
    DelimitedReader(const QStringList& lines, int firstLine) : mFields(DelimitedFields(lines, firstLine)) {}
    // The next field; "Input past end of file" when there is none.
    DelimitedField next();
    // The field the last read took (an empty one before the first).
    DelimitedField last() const { return mNext > 0 ? mFields[mNext - 1] : DelimitedField{}; }
    QString text() { return next().text; }
    // An unquoted number in point notation (an empty field reads 0) within lo..hi: "Type mismatch" or
    // "Overflow" otherwise.
    double number(double lo, double hi);
    // A 16-bit whole number (the nearest, halves to even).
    int integer16();

private:
    QList<DelimitedField> mFields;
    int mNext = 0;
};
