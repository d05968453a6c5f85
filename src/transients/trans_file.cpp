#include "transients/trans_file.h"

#include "link/conversions.h"
#include "link/programfiles.h"
#include "link/roundhalfeven.h"
#include "platform/leadingnumber.h"
#include "platform/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <limits>

namespace {

const QString kEol = QStringLiteral("\r\n");

// A text field as the delimited writer puts it: in double quotes (a quote inside would end the field
// early, so it becomes an apostrophe).
QString Quoted(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('"'), QLatin1Char('\''));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString Flag(bool on) { return on ? QStringLiteral("-1") : QStringLiteral("0"); }

struct Field {
    QString text;
    bool quoted = false;
};

// The fields of one record line: separated by commas, text fields in double quotes (commas inside them
// are part of the text), blanks around unquoted fields dropped.
QList<Field> SplitRecord(const QString& line)
{
    QList<Field> fields;
    int i = 0;
    const int n = int(line.size());
    while (true) {
        while (i < n && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t'))) ++i;
        Field f;
        if (i < n && line[i] == QLatin1Char('"')) {
            const int close = int(line.indexOf(QLatin1Char('"'), i + 1));
            const int end = close < 0 ? n : close;
            f.text = line.mid(i + 1, end - i - 1);
            f.quoted = true;
            i = close < 0 ? n : close + 1;
            while (i < n && line[i] != QLatin1Char(',')) ++i;   // anything after the closing quote is dropped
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

class ReadError {
public:
    explicit ReadError(QString reason) : text(std::move(reason)) {}
    QString text;
};

// The fields after line 1, read one by one as the delimited reader does (a comma and a line end
// separate alike).
class FieldReader {
public:
    explicit FieldReader(const QStringList& lines)
    {
        for (int l = 1; l < lines.size(); ++l)
            if (!lines[l].trimmed().isEmpty()) mFields << SplitRecord(lines[l]);
    }
    bool atEnd() const { return mNext >= mFields.size(); }
    QString text()
    {
        if (atEnd()) throw ReadError(QStringLiteral("Input past end of file"));
        return mFields[mNext++].text;
    }
    int integer()
    {
        if (atEnd()) throw ReadError(QStringLiteral("Input past end of file"));
        const Field f = mFields[mNext++];
        if (f.quoted || (!f.text.isEmpty() && !IsPointNumber(f.text))) throw ReadError(QStringLiteral("Type mismatch"));
        const double v = LeadingNumber(f.text);
        if (!(std::fabs(v) <= 32767.5)) throw ReadError(QStringLiteral("Overflow"));
        const int i = RoundHalfEven(v);
        if (i < std::numeric_limits<int16_t>::min() || i > std::numeric_limits<int16_t>::max())
            throw ReadError(QStringLiteral("Overflow"));
        return i;
    }

private:
    QList<Field> mFields;
    int mNext = 0;
};

} // namespace

QByteArray TransientListFileData(const TransientListFile& list)
{
    QString comment = CommaToPoint(list.comment);
    comment.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    int flags = list.steady ? 1 : 0;
    for (int p = 0; p < 3; ++p)
        if (list.phase[size_t(p)]) flags += 1 << (p + 1);
    QStringList lines;
    lines << comment;
    lines << Flag(list.absolute) + QLatin1Char(',') + Quoted(list.vnom) + QLatin1Char(',') + Quoted(list.fnom);
    lines << QString::number(list.cycles ? 1 : 0);
    lines << QString::number(flags);
    lines << QString::number(list.runMode);
    lines << QString::number(list.runCount);
    lines << QString::number(list.trigSource);
    lines << Flag(!list.stepOnce);
    lines << Flag(list.stepOnce);
    lines << QString::number(list.banner ? 1 : 0);
    for (int i = 0; i < list.rows.size() && i < kTransientRows; ++i) {
        QStringList fields;
        for (int c = ColType; c <= ColStartPhase; ++c) fields << Quoted(list.rows[i][size_t(c)]);
        lines << fields.join(QLatin1Char(','));
        if (EndsTransientFileRows(list.rows[i][ColType])) break;
    }
    return (lines.join(kEol) + kEol).toLatin1();
}

bool SaveTransientList(const QString& path, const TransientListFile& list, QString* error)
{
    return WriteFileAtomically(path, TransientListFileData(list), error);
}

bool ParseTransientList(const QByteArray& data, TransientListFile& list, bool singlePhase, QString* error)
{
    try {
        QString text = QString::fromLatin1(data);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        QStringList lines = text.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        if (lines.size() < 5) throw ReadError(QStringLiteral("Input past end of file"));
        const bool hasRunSettings = !lines[4].contains(QLatin1Char('"'));

        TransientListFile out = list;
        const QString comment = CommaToPoint(lines[0].trimmed());
        if (!comment.isEmpty()) out.comment = comment;

        FieldReader in(lines);
        // A flag of -1 selects "Absolute"; 0, and any other value, "Relative (%)".
        out.absolute = in.integer() == -1;
        out.vnom = in.text();
        out.fnom = in.text();
        out.cycles = in.integer() != 0;
        const int flags = in.integer();
        if (flags == -1) {
            out.steady = true;
        } else {
            out.steady = flags & 1;
            out.phase[0] = (flags & 2) != 0;
            out.phase[1] = (flags & 4) != 0;
            out.phase[2] = (flags & 8) != 0;
        }
        if (singlePhase) out.phase[0] = true;
        if (hasRunSettings) {
            const int mode = in.integer();
            out.runMode = mode == 0 ? 0 : 1;
            out.runCount = in.integer();
            const int source = in.integer();
            out.trigSource = source >= 0 && source <= 2 ? source : 0;
            const int stepAuto = in.integer();
            const int stepOnce = in.integer();
            if (stepAuto != 0) out.stepOnce = false;
            if (stepOnce != 0) out.stepOnce = true;
            if (out.trigSource == 0) out.stepOnce = false;
            out.banner = in.integer() != 0;
        }
        out.rows.clear();
        for (int r = 1; r <= kTransientRows; ++r) {
            TransientRowTexts row;
            for (int c = ColType; c <= ColStartPhase; ++c) row[size_t(c)] = in.text();
            out.rows << row;
            if (EndsTransientFileRows(row[ColType])) break;
        }
        list = out;
        return true;
    } catch (const ReadError& e) {
        if (error) *error = e.text;
        return false;
    }
}

bool LoadTransientList(const QString& path, TransientListFile& list, bool singlePhase, QString* error)
{
    QFile file(path);
    if (!file.exists()) {
        if (error) *error = QStringLiteral("File not found");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    const QByteArray data = file.readAll();
    file.close();
    return ParseTransientList(data, list, singlePhase, error);
}

QString TrappedErrorMessage(const QString& reason)
{
    return QStringLiteral("Trapped error ") + reason;
}

QString TrappedSaveErrorMessage(const QString& reason)
{
    return QStringLiteral("Trapped error ") + reason + QStringLiteral("\r\ntrying to save transient list.");
}

QString WithTransientListExtension(const QString& name)
{
    return QFileInfo(name).fileName().contains(QLatin1Char('.')) ? name : name + QStringLiteral(".tls");
}

QString DefaultTransientListPath()
{
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QDir(ProgramFolder()).filePath(exe + QStringLiteral(".dtl"));
}
