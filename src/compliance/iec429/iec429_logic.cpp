#include "compliance/iec429/iec429_logic.h"

#include "compliance/services/testrun.h"
#include "core/conversions.h"
#include "core/roundhalfeven.h"
#include "shell/stringtable.h"
#include "platform/widgets/grid.h"
#include "platform/system/inputfile.h"
#include "platform/system/safefile.h"

#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr const char* kDipsHeader = "Step\t% Unom\tTime\tRepeat\tDelay";
constexpr const char* kVarsHeader = "Step\t% Unom\tRise\tDwell\tFall\tRepeat\tDelay";
constexpr qint64 kMaxFileBytes = kSmallTextFileMax;

// A number of a cell or a line: its leading number, a point or a comma as the decimal separator.
double Number(const QString& text)
{
    const double v = LeadingNumber(CommaToPoint(text));
    return std::isfinite(v) && std::fabs(v) < 1e30 ? v : 0.0;
}

int32_t Whole(double v) { return int32_t(std::clamp(std::nearbyint(v), -2147483647.0, 2147483647.0)); }

QString Plain(double value)
{
    char buf[48];
    const auto r = std::to_chars(buf, buf + sizeof buf, float(value));
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

QString V(float v) { return FormatNumber(v, QStringLiteral("##0.0")); }
QString T(double v) { return FormatNumber(v, QStringLiteral("#0.000")); }
double NonZero(double v) { return v == 0 ? 0.001 : v; }

// Reads the lines of a file one by one; past the end is a failure.
class LineReader {
public:
    explicit LineReader(const QByteArray& bytes)
    {
        QString text = QString::fromLocal8Bit(bytes);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        mLines = text.split(QLatin1Char('\n'));
        // The line end after the last line does not start another.
        if (!mLines.isEmpty() && mLines.last().isEmpty()) mLines.removeLast();
    }
    bool Next(QString& line)
    {
        if (mNext >= mLines.size()) return false;
        line = mLines[mNext++];
        return true;
    }

private:
    QStringList mLines;
    qsizetype mNext = 0;
};

// Reads the rows of one table up to the line whose number is not 1..100 (consumed).
bool ReadTable(LineReader& in, StepTable& table, int columns)
{
    for (;;) {
        QString line;
        if (!in.Next(line)) return false;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        const int row = tab < 0 ? 0 : Whole(Number(line.left(tab)));
        if (row < 1 || row > kStepRows) return true;
        QStringList fields = line.mid(tab + 1).split(QLatin1Char('\t'));
        while (fields.size() < columns) fields << QString();
        if (fields.size() > columns) {
            // The last field is the rest of the line.
            const QString rest = fields.mid(columns - 1).join(QLatin1Char('\t'));
            fields = fields.mid(0, columns - 1) << rest;
        }
        for (QString& f : fields) f = CommaToPoint(f);
        table[size_t(row - 1)] = fields;
    }
}

void WriteTable(QByteArray& out, const StepTable& table, int columns)
{
    for (int r = 0; r < kStepRows; ++r) {
        const QStringList& row = table[size_t(r)];
        if (!IsStepRow(row)) continue;
        QString line = QString::number(r + 1);
        for (int c = 0; c < columns; ++c) line += QLatin1Char('\t') + CommaToPoint(row.value(c));
        out += line.toLocal8Bit() + "\r\n";
    }
}

} // namespace

bool IsStepRow(const QStringList& row) { return !row.isEmpty() && !row.first().trimmed().isEmpty(); }

// ---- The file.

QByteArray Iec429FileBytes(const Iec429Settings& s)
{
    QByteArray out;
    auto line = [&out](const QString& text) { out += text.toLocal8Bit() + "\r\n"; };
    line(QLatin1String(kDipsHeader));
    WriteTable(out, s.dips, kDipColumns);
    line(QLatin1String(kVarsHeader));
    WriteTable(out, s.vars, kVarColumns);
    line(QStringLiteral("Nominal Settings"));
    line(FormatNumber(s.eutVdc[0], QStringLiteral("#0.0")));
    line(FormatNumber(s.eutVdc[1], QStringLiteral("#0.0")));
    line(CommaToPoint(s.preTest));
    line(QStringLiteral("Test Selections"));
    for (int i = 0; i < 2; ++i)
        line(QLatin1String(kTestSelectCaptions[i]) + QStringLiteral(" : ") + (s.testSelect[size_t(i)] ? u'1' : u'0'));
    for (int i = 0; i < 2; ++i)
        line(QLatin1String(kDCVoltCaptions[i]) + QStringLiteral(" : ") + (s.dcVolt[size_t(i)] ? u'1' : u'0'));
    line(QStringLiteral("User Provided Information"));
    for (const QString& t : {s.testedBy, s.site, s.eut, s.comment}) line(t.isEmpty() ? QStringLiteral(" ") : t);
    return out;
}

bool ParseIec429File(const QByteArray& bytes, Iec429Settings& settings, QString* error)
{
    LineReader in(bytes);
    Iec429Settings s = settings;
    s.dips = {};
    s.vars = {};
    QString line;
    const auto cut = [error] {
        if (error) *error = QStringLiteral("Input past end of file");
        return false;
    };
    if (!in.Next(line)) return cut();
    if (!ReadTable(in, s.dips, kDipColumns)) return cut();
    if (!ReadTable(in, s.vars, kVarColumns)) return cut();
    for (int i = 0; i < 2; ++i) {
        if (!in.Next(line)) return cut();
        s.eutVdc[size_t(i)] = float(Number(line));
    }
    if (!in.Next(line)) return cut();
    s.preTest = Plain(Number(line));
    if (!in.Next(line)) return cut();
    for (int i = 0; i < 2; ++i) {
        if (!in.Next(line)) return cut();
        s.testSelect[size_t(i)] = line.contains(QLatin1Char('1'));
    }
    for (int i = 0; i < 2; ++i) {
        if (!in.Next(line)) return cut();
        s.dcVolt[size_t(i)] = line.contains(QLatin1Char('1'));
    }
    if (!in.Next(line)) return cut();
    for (QString* t : {&s.testedBy, &s.site, &s.eut, &s.comment})
        if (!in.Next(*t)) return cut();
    settings = s;
    return true;
}

bool WriteIec429File(const QString& path, const Iec429Settings& settings, QString* error)
{
    return WriteFileAtomically(path, Iec429FileBytes(settings), error);
}

bool ReadIec429File(const QString& path, Iec429Settings& settings, QString* error)
{
    // Only a regular file (a FIFO named in the dialog would block the window), and only up to the bound.
    InputFileFault fault = InputFileFault::None;
    QString why;
    const std::optional<QByteArray> bytes = ReadInputFile(path, kMaxFileBytes, &fault, &why);
    if (!bytes) {
        if (error)
            *error = fault == InputFileFault::Missing ? QStringLiteral("File not found: ") + path
                     : fault == InputFileFault::TooLarge
                         ? WithFileName(QStringLiteral("File too large: a .429 file holds at most 1 MiB."), path)
                         : WithFileName(why, path);
        return false;
    }
    if (ParseIec429File(*bytes, settings, &why)) return true;
    if (error) *error = WithFileName(why, path);
    return false;
}

QString CompleteIec429Name(const QString& name)
{
    if (name.isEmpty() || QFileInfo(name).fileName().contains(QLatin1Char('.'))) return name;
    return name + QLatin1String(kIec429Extension);
}

bool HasIec429Extension(const QString& name)
{
    return QFileInfo(name).suffix().compare(QLatin1String("429"), Qt::CaseInsensitive) == 0;
}

QString Iec429WrongTypeMessage()
{
    return QStringLiteral("File type selected is not a valid for this test mode.\r\nIEC 61000-4 file type must be .429.");
}

// ---- Lists.

QString StepTableProblem(const StepTable& table, const QString& sequence, const QStringList& titles)
{
    const int rows = StepRowCount(table);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < titles.size(); ++c) {
            const QString text = table[size_t(r)].value(c);
            const QString t = CommaToPoint(text).trimmed();
            bool inner = false;
            for (QChar ch : t) inner = inner || ch.isSpace();
            const bool number = !inner && IsPointNumber(t);
            // A number beyond the bound would be read as 0 or cut to a 32-bit whole number.
            if (t.isEmpty() || (number && std::fabs(LeadingNumber(t)) <= kGridNumberMax)) continue;
            return QStringLiteral("%1 sequence, step %2, column \"%3\" holds \"%4\", which is %5.")
                       .arg(sequence)
                       .arg(r + 1)
                       .arg(titles[c], text, number ? QStringLiteral("out of range") : QStringLiteral("not a number"))
                 + QStringLiteral("\r\nTest sequence aborted.");
        }
    }
    return {};
}

DipStep DipStepOf(const QStringList& row)
{
    DipStep s;
    s.level = float(Number(row.value(0)));
    s.time = float(Number(row.value(1)));
    s.repeat = Whole(Number(row.value(2)));
    s.delay = Whole(Number(row.value(3)));
    return s;
}

VarStep VarStepOf(const QStringList& row)
{
    VarStep s;
    s.level = float(Number(row.value(0)));
    s.fall = float(Number(row.value(1)));
    s.hold = float(Number(row.value(2)));
    s.rise = float(Number(row.value(3)));
    s.repeat = Whole(Number(row.value(4)));
    s.delay = Whole(Number(row.value(5)));
    return s;
}

RowList DipRowList(float unom, const DipStep& step)
{
    const double t = NonZero(step.time);
    const double w = NonZero(step.delay);
    const int32_t r = step.repeat == 0 ? 1 : step.repeat;
    RowList l;
    l.commands << QStringLiteral("list:volt ") + V(unom) + u',' + V(unom * step.level / 100.0f) + u',' + V(unom)
               << QStringLiteral("list:volt:slew max")
               << QStringLiteral("list:dwell 0.001,") + T(t) + u',' + T(w)
               << QStringLiteral("list:count ") + QString::number(r);
    l.waitSeconds = Whole((t + w) * r);
    return l;
}

RowList VarRowList(float unom, const VarStep& step)
{
    const double f = NonZero(step.fall), h = NonZero(step.hold), s = NonZero(step.rise), w = NonZero(step.delay);
    const int32_t r = step.repeat == 0 ? 1 : step.repeat;
    const float level = float(RoundHalfEven(double(step.level) / 100.0 * unom * 10.0)) / 10.0f;
    const double fallSlew = std::fabs(unom - level) / f + 0.0005;
    const double riseSlew = std::fabs(unom - level) / s;
    RowList l;
    l.commands << QStringLiteral("list:volt ") + V(unom) + u',' + V(level) + u',' + V(level) + u',' + V(unom) + u',' + V(unom)
               << QStringLiteral("list:volt:slew max,") + T(fallSlew) + QStringLiteral(",max,") +
                      (riseSlew == 0 ? QStringLiteral("min") : T(riseSlew)) + QStringLiteral(",max")
               << QStringLiteral("list:dwell 0.001,") + T(f) + u',' + T(h) + u',' + T(s) + u',' + T(w)
               << QStringLiteral("list:count ") + QString::number(r);
    l.waitSeconds = Whole((f + h + s + w) * r);
    return l;
}

int StepRowCount(const StepTable& table)
{
    int n = 0;
    while (n < kStepRows && IsStepRow(table[size_t(n)])) ++n;
    return n;
}

int32_t SequenceDuration(const StepTable& table, bool variations)
{
    double sum = 0;
    for (int k = 0; k < StepRowCount(table); ++k) {
        const QStringList& row = table[size_t(k)];
        if (variations) {
            const VarStep s = VarStepOf(row);
            sum += (double(s.fall) + s.hold + s.rise + s.delay) * (s.repeat == 0 ? 1 : s.repeat);
        } else {
            const DipStep s = DipStepOf(row);
            sum += (double(s.time) + s.delay) * (s.repeat == 0 ? 1 : s.repeat);
        }
    }
    // One second more than the rows take, capped after adding (the sum may already be at the cap).
    return Whole(std::nearbyint(sum) + 1.0);
}

bool CheckEutRange(bool maxTicked, bool minTicked, float maxVolts, float minVolts)
{
    if (maxTicked && minTicked) return true;
    if (minVolts == 0) return false;
    // Compared in the singles the boxes give, so that exactly 0.2 passes.
    return (maxVolts - minVolts) / minVolts <= 0.2f;
}

QString EutRangeQuestion()
{
    return QStringLiteral("Warning. EUT input range requires testing at both\r\nMax. and Min. Do you want to proceed anyway?");
}

// ---- The source at its nominal voltage.

QList<UnitCommand> NominalModeCommands(bool multiUnit, float unom, int channel, bool hvt)
{
    QList<UnitCommand> out;
    const QString volts = V(unom);
    if (multiUnit) {
        for (int u = 0; u < 3; ++u) out.append({u, QStringLiteral("source:mode dc")});
        // (the caller waits 3 s here)
        for (int u = 0; u < 3; ++u) out.append({u, QStringLiteral("volt:dc ") + volts});
        for (int u = 0; u < 3; ++u) {
            out.append({u, QStringLiteral("ABORT;:TRIG:TRAN:SOURCE BUS;:LIST:STEP AUTO;:VOLT:MODE LIST;:VOLT:SLEW:MODE LIST")});
            out.append({u, QStringLiteral("list:count 1")});
            if (!hvt) out.append({u, QStringLiteral("list:ttlt 0")});
            out.append({u, QStringLiteral("list:rep 0")});
        }
        return out;
    }
    out.append({0, QStringLiteral("source:mode dc")});
    out.append({0, channel == 3 ? QStringLiteral(":inst:coup all")
                                : QStringLiteral(":inst:coup none;:inst:nsel ") + QString::number(channel + 1)});
    out.append({0, QStringLiteral("ABORT;:TRIG:TRAN:SOURCE IMM;:LIST:STEP AUTO")});
    out.append({0, QStringLiteral(":volt:dc ") + volts});
    out.append({0, QStringLiteral(":volt:mode list;:volt:slew:mode list")});
    out.append({0, QStringLiteral("list:count 1")});
    if (!hvt) out.append({0, QStringLiteral("list:ttlt 0")});
    out.append({0, QStringLiteral("list:rep 0")});
    return out;
}

QList<UnitCommand> NominalOutputCommands(bool multiUnit)
{
    QList<UnitCommand> out{{0, QStringLiteral("inst:coup all")}, {0, QStringLiteral("outp on")}};
    if (multiUnit) out << UnitCommand{1, QStringLiteral("outp on")} << UnitCommand{2, QStringLiteral("outp on")};
    return out;
}

QString NominalRangeMessage()
{
    return QStringLiteral("ERROR: Requested nominal voltage exceeds selected\r\nvoltage range maximum. Change voltage range\r\n"
                          "from steady state control screen. Test aborted.");
}

bool NominalWithin2Percent(float unom, float measured)
{
    const float u = std::fabs(unom), m = std::fabs(measured);
    return 0.98f * u < m && m < 1.02f * u;
}

QString NominalMismatchMessage(float unom, float measured)
{
    return QStringLiteral("The test cannot continue as the set voltage ") + FormatNumber(unom, QStringLiteral("##0.00")) +
           QStringLiteral("V and measured output voltage ") + FormatNumber(measured, QStringLiteral("##0.00")) +
           QStringLiteral("V are more then 2% different Please check calibration\r\n Do you want to continue this test "
                          "without 2% regulation specificaion check? ");
}

QString NominalUnreadMessage(float unom, const SourceReading& reply)
{
    return QStringLiteral("The test cannot continue as the output voltage at the set voltage ") +
           FormatNumber(unom, QStringLiteral("##0.00")) + QStringLiteral("V could not be measured: the source gave no reading (it replied \"") +
           reply.Quoted() + QStringLiteral("\").\r\n Do you want to continue this test without 2% regulation specificaion check? ");
}

QString RegulationSkippedNote(float unom, bool read, float measured)
{
    const QString set = FormatDisplay(unom, QStringLiteral("##0.00")) + QStringLiteral(" V");
    const QString went = QStringLiteral("; the test went on without it.");
    if (!read) return QStringLiteral("Not measured at ") + set + QStringLiteral(" (no reading)") + went;
    return QStringLiteral("FAIL: ") + FormatDisplay(measured, QStringLiteral("##0.00")) + QStringLiteral(" V measured at ") + set +
           QStringLiteral(" (more than 2 % off)") + went;
}

QStringList ResetSourceListsCommands(int phaseMode, bool hvt, bool optAdv)
{
    QStringList out;
    if (phaseMode == 1) out << QStringLiteral("inst:coup all");
    out << QStringLiteral("list:dwell 1") << QStringLiteral("list:freq 50") << QStringLiteral("list:freq:slew max")
        << QStringLiteral("list:volt 0") << QStringLiteral("list:volt:slew max");
    if (!hvt && optAdv) out << QStringLiteral("list:func sine");
    out << QStringLiteral("list:rep 0");
    if (!hvt) out << QStringLiteral("list:ttlt 0");
    return out;
}

