#include "transients/delimited.h"

#include "core/conversions.h"
#include "core/roundhalfeven.h"
#include "platform/system/inputfile.h"
#include "platform/system/leadingnumber.h"

#include <QFile>

QString QuotedField(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('"'), QLatin1Char('\''));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString PlainCommentLine(const QString& comment)
{
    QString line = CommaToPoint(comment);
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QStringList DelimitedLines(const QByteArray& data)
{
    QString text = QString::fromLatin1(data);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QList<DelimitedField> SplitDelimitedRecord(const QString& line)
{
    QList<DelimitedField> fields;
    int i = 0;
    const int n = int(line.size());
    while (true) {
        while (i < n && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t'))) ++i;
        DelimitedField f;
        if (i < n && line[i] == QLatin1Char('"')) {
            const int close = int(line.indexOf(QLatin1Char('"'), i + 1));
            f.text = line.mid(i + 1, (close < 0 ? n : close) - i - 1);
            f.quoted = true;
            i = close < 0 ? n : close + 1;
            while (i < n && line[i] != QLatin1Char(',')) ++i;
        } else {
            const int comma = int(line.indexOf(QLatin1Char(','), i));
            const int end = comma < 0 ? n : comma;
            f.text = line.mid(i, end - i).trimmed();
            i = end;
        }
        fields << f;
        if (i >= n) break;
        ++i; // the comma
    }
    return fields;
}

QList<DelimitedField> DelimitedFields(const QStringList& lines, int first)
{
    QList<DelimitedField> fields;
    for (int l = first; l < lines.size(); ++l)
        if (!lines[l].trimmed().isEmpty()) fields << SplitDelimitedRecord(lines[l]);
    return fields;
}

bool ReadWholeFile(const QString& path, QByteArray& data, QString* error)
{
    InputFileFault fault = InputFileFault::None;
    const auto read = ReadInputFile(path, kSmallTextFileMax, &fault, error);
    if (!read) {
        if (error && fault == InputFileFault::Missing) *error = QStringLiteral("File not found");
        return false;
    }
    data = *read;
    return true;
}

DelimitedField DelimitedReader::next()
{
    if (mNext >= mFields.size()) throw DelimitedReadError{QStringLiteral("Input past end of file")};
    return mFields[mNext++];
}

double DelimitedReader::number(double lo, double hi)
{
    const DelimitedField f = next();
    if (f.quoted || (!f.text.isEmpty() && !IsPointNumber(f.text))) throw DelimitedReadError{QStringLiteral("Type mismatch")};
    const double v = LeadingNumber(f.text);
    if (!(v >= lo && v <= hi)) throw DelimitedReadError{QStringLiteral("Overflow")};
    return v;
}

int DelimitedReader::integer16()
{
    return RoundHalfEven(number(-32768.5, 32767.5));
}
