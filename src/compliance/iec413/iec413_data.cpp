#include "compliance/iec413/iec413_data.h"

#include "core/conversions.h"
#include "core/roundhalfeven.h"
#include "platform/system/bytelines.h"
#include "platform/system/inputfile.h"
#include "platform/system/leadingnumber.h"
#include "platform/system/safefile.h"

#include <algorithm>
#include <cmath>

QList<int> DataFilePhases(int phaseMode, bool splitPhase)
{
    QList<int> phases;
    for (int p = 0; p <= 2 * phaseMode; p += splitPhase ? 2 : 1) phases << p;
    return phases;
}

namespace {

const QByteArray kEnd("\r\n");
const QString kColumns = QStringLiteral("Index\tFrequency (Hz)\tCurrent (Arms)");
const QString kFrequencyFormat = QStringLiteral("##0.00");

QString Row(int index, float frequency, float current)
{
    return QString::number(index) + QLatin1Char('\t') + FormatNumber(frequency, kFrequencyFormat) +
           QLatin1Char('\t') + FormatNumber(current, QStringLiteral("##0.000"));
}

// A point of a table not measured: its number and two empty fields.
QString EmptyRow(int index) { return QString::number(index) + QStringLiteral("\t\t"); }

// Whether a field holds anything (a value, or a text the reader takes as 0).
bool Filled(QStringView field) { return !field.trimmed().isEmpty(); }

// The number a field starts with, with a point or a comma as its decimal separator.
double FieldNumber(const QString& field)
{
    QString t = field.trimmed();
    const qsizetype comma = t.indexOf(QLatin1Char(','));
    if (comma >= 0 && !t.left(comma).contains(QLatin1Char('.'))) t[comma] = QLatin1Char('.');
    const double v = LeadingNumber(t);
    return std::isfinite(v) ? v : 0.0;
}

float FieldSingle(const QString& field)
{
    const double v = FieldNumber(field);
    return std::fabs(v) > 3.0e38 ? 0.0f : float(v);
}

// A header line's value: its text after the first tab, when it starts with `tag` (letter case ignored).
bool TaggedValue(const QString& line, const char* tag, QString& value)
{
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    if (!line.startsWith(QLatin1String(tag), Qt::CaseInsensitive) || tab < 0) return false;
    value = line.mid(tab + 1);
    return true;
}

} // namespace

QByteArray ResultDataText(const Iec413ReportData& r, const Iec413ResultTables& t, const QList<int>& phases)
{
    QStringList lines{QStringLiteral("Testfile:\t") + r.TestFile,
                      r.Header1,
                      r.Header2,
                      QStringLiteral("Start time:\t") + r.StartTime,
                      QStringLiteral("End time:\t") + r.EndTime,
                      QStringLiteral("EUT:\t") + r.EUT,
                      QStringLiteral("Comment:\t") + r.Comment,
                      QStringLiteral("User:\t") + r.TestedBy,
                      QStringLiteral("Nominal voltage:\t") + r.NominalVoltage,
                      QStringLiteral("Nominal frequency:\t") + r.NominalFrequency};
    for (int p : phases) {
        const QChar letter(u'A' + p);
        const SweepTable& s = t.sweep[size_t(p)];
        lines << QStringLiteral("CURRENT Phase ") + letter << kColumns;
        // A sweep not measured has no rows (nothing of it is a reading).
        for (int i = 1; t.sweepMeasured[size_t(p)] && i <= kSweepCapacity && s.frequency[size_t(i)] != 0; ++i)
            lines << Row(i, s.frequency[size_t(i)], s.current[size_t(i)]);
        const ResonanceTable& res = t.resonance[size_t(p)];
        lines << QStringLiteral("RESONANCE Phase ") + letter << kColumns;
        const bool resonance = t.resonanceMeasured[size_t(p)];
        for (int k = 1; k <= kResonanceCapacity; ++k)
            lines << (resonance ? Row(k, res.frequency[size_t(k)], res.current[size_t(k)]) : EmptyRow(k));
    }
    QByteArray out;
    for (const QString& l : lines) out += l.toLocal8Bit() + kEnd;
    return out;
}

bool SaveResultData(const QString& path, const Iec413ReportData& record, const Iec413ResultTables& tables,
                    const QList<int>& phases, QString* error)
{
    return WriteFileAtomically(path, ResultDataText(record, tables, phases), error);
}

ResultRead ReadResultData(const QByteArray& text, const QList<int>& phases, Iec413ReportData& record,
                          Iec413ResultTables& tables)
{
    ResultRead result;
    // The lines one at a time, as far as the reading goes (a final line end starts no further line).
    ByteLines in(text);
    bool ended = false;
    auto next = [&]() -> QString {
        QByteArray line;
        if (!in.Next(line)) {
            ended = true;
            return QString();
        }
        return QString::fromLocal8Bit(ByteLines::WithoutCr(line));
    };
    auto failed = [&](const QString& why) {
        result.outcome = ResultReadOutcome::Failed;
        result.error = why;
        return result;
    };
    const QString kPastEnd = QStringLiteral("Input past end of file");

    Iec413ReportData r = record;
    // The file names no source: the run it holds is no run of this window's, and a report names the source
    // connected when it is printed.
    r.Source.Forget();
    Iec413ResultTables t = tables;
    struct Tagged { const char* tag; QString* item; };
    const Tagged header[] = {{"Testfile:", &r.TestFile}, {nullptr, &r.Header1},          {nullptr, &r.Header2},
                             {"Start time:", &r.StartTime}, {"End time:", &r.EndTime},   {"EUT:", &r.EUT},
                             {"Comment:", &r.Comment},    {"User:", &r.TestedBy},        {"Nominal voltage:", &r.NominalVoltage},
                             {"Nominal frequency:", &r.NominalFrequency}};
    for (const Tagged& h : header) {
        const QString line = next();
        if (ended) return failed(kPastEnd);
        if (!h.tag) {
            if (!line.isEmpty()) *h.item = line;
            continue;
        }
        QString value;
        if (TaggedValue(line, h.tag, value)) *h.item = value;
    }

    for (int p : phases) {
        const QString title = next();
        const QString columns = next();
        if (ended) return failed(kPastEnd);
        if (!title.contains(QLatin1String("CURRENT"), Qt::CaseInsensitive)
            || !columns.contains(QLatin1String("Index"), Qt::CaseInsensitive)) {
            result.outcome = ResultReadOutcome::MissingMarker;
            return result;
        }
        SweepTable sweep;
        sweep.frequency[0] = t.sweep[size_t(p)].frequency[0];
        sweep.current[0] = t.sweep[size_t(p)].current[0];
        int rows = 0;   // the points this phase's table holds (0: none)
        // A point whose frequency is written as zero ends the table, as it ends it when written: points
        // after it would be shown now and lost at the next save.
        bool tableEnded = false;
        for (;;) {
            const QString line = next();
            if (ended) return failed(kPastEnd);
            if (line.startsWith(QLatin1String("RESONANCE"), Qt::CaseInsensitive)) break;
            // The fields up to the first tab, up to the second, and the rest.
            const qsizetype tab1 = line.indexOf(QLatin1Char('\t'));
            const qsizetype tab2 = tab1 < 0 ? -1 : line.indexOf(QLatin1Char('\t'), tab1 + 1);
            const QStringView first = tab1 < 0 ? QStringView(line) : QStringView(line).left(tab1);
            const QStringView second = tab1 < 0 ? QStringView() : QStringView(line).mid(tab1 + 1, tab2 < 0 ? -1 : tab2 - tab1 - 1);
            const QStringView rest = tab2 < 0 ? QStringView() : QStringView(line).mid(tab2 + 1);
            const double index = FieldNumber(first.toString());
            if (std::fabs(index) > 2147483647.0) return failed(QStringLiteral("Overflow"));
            const int i = RoundHalfEven(index);
            if (i < 0 || i > kSweepCapacity) return failed(QStringLiteral("Subscript out of range"));
            const float frequency = FieldSingle(second.toString());
            if (i >= 1 && !tableEnded && FieldNumber(FormatNumber(frequency, kFrequencyFormat)) == 0) tableEnded = true;
            if (tableEnded && i != 0) continue;
            sweep.frequency[size_t(i)] = frequency;
            sweep.current[size_t(i)] = FieldSingle(rest.toString());
            if (i >= 1) rows = i;
            if (i == 0) break;
        }
        sweep.frequency[0] = sweep.frequency[1];
        if (!next().contains(QLatin1String("Index"), Qt::CaseInsensitive)) {
            if (ended) return failed(kPastEnd);
            result.outcome = ResultReadOutcome::MissingMarker;
            return result;
        }
        ResonanceTable res;
        res.current[0] = t.resonance[size_t(p)].current[0];
        bool resonanceHeld = false;   // a row holds a value: the table was measured
        for (int k = 1; k <= kResonanceCapacity; ++k) {
            const QString line = next();
            if (ended) return failed(kPastEnd);
            // After the first tab: the field up to the next, and the rest.
            const QStringView after = QStringView(line).mid(line.indexOf(QLatin1Char('\t')) + 1);
            const qsizetype tab = after.indexOf(QLatin1Char('\t'));
            const QStringView frequency = tab < 0 ? after : after.left(tab);
            const QStringView current = tab < 0 ? QStringView() : after.mid(tab + 1);
            res.frequency[size_t(k)] = FieldSingle(frequency.toString());
            res.current[size_t(k)] = FieldSingle(current.toString());
            resonanceHeld = resonanceHeld || Filled(frequency) || Filled(current);
        }
        t.sweep[size_t(p)] = sweep;
        t.resonance[size_t(p)] = res;
        // A sweep with no rows was not measured (a measured one has points, the first above 0 Hz).
        t.sweepMeasured[size_t(p)] = rows > 0;
        t.resonanceMeasured[size_t(p)] = resonanceHeld;
        result.rows[size_t(p)] = rows;
    }
    record = r;
    tables = t;
    result.outcome = ResultReadOutcome::Read;
    return result;
}

ResultRead LoadResultData(const QString& path, const QList<int>& phases, Iec413ReportData& record,
                          Iec413ResultTables& tables)
{
    QString why;
    // A file the program writes holds three phases of at most 500 sweep and 10 resonance rows: some tens
    // of kilobytes. 1 MiB leaves room for any hand-made one.
    const std::optional<QByteArray> data = ReadInputFile(path, kSmallTextFileMax, nullptr, &why);
    if (!data) {
        ResultRead r;
        r.error = why;
        return r;
    }
    return ReadResultData(*data, phases, record, tables);
}

QString DataFileName(const QString& chosen)
{
    return chosen.contains(QLatin1Char('.')) ? chosen : chosen + QStringLiteral(".dat");
}
