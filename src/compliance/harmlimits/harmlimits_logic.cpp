#include "compliance/harmlimits/harmlimits_logic.h"

#include "compliance/harmlimits/state.h"
#include "compliance/services/testreport.h"
#include "io/exchange.h"
#include "core/conversions.h"
#include "core/globals.h"
#include "core/host.h"
#include "link/predicates.h"
#include "platform/system/inputfile.h"
#include "platform/system/leadingnumber.h"
#include "platform/events/msgbox.h"
#include "platform/system/rnd.h"
#include "platform/system/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

const QColor kRed = QColor(255, 0, 0);
const QColor kGreen = QColor(0, 255, 0);
const QColor kWhite = QColor(255, 255, 255);
const QColor kUnjudgedGrey = QColor(192, 192, 192);

// The fields of a limit file, as a sequential comma-and-line reader takes them.
class FieldReader {
public:
    explicit FieldReader(const QString& text) : mText(text) {}

    bool AtEnd() const { return mPos >= mText.size(); }
    // Blanks and empty lines between records.
    void SkipBlankLines()
    {
        while (mPos < mText.size() && IsBlankOrLineEnd(mText[mPos])) ++mPos;
    }
    // The next field (false at the end of the text). A quoted field ends at the next double quote and may
    // span lines; what follows it up to the separator is dropped.
    bool Next(QString& field)
    {
        while (mPos < mText.size() && IsBlank(mText[mPos])) ++mPos;
        if (mPos >= mText.size()) return false;
        if (mText[mPos] == u'"') {
            const qsizetype close = mText.indexOf(u'"', mPos + 1);
            const qsizetype end = close < 0 ? mText.size() : close;
            field = mText.mid(mPos + 1, end - mPos - 1);
            mPos = close < 0 ? mText.size() : close + 1;
            while (mPos < mText.size() && !IsSeparator(mText[mPos])) ++mPos;
        } else {
            qsizetype end = mPos;
            while (end < mText.size() && !IsSeparator(mText[end])) ++end;
            field = mText.mid(mPos, end - mPos);
            while (!field.isEmpty() && IsBlank(field.back())) field.chop(1);
            mPos = end;
        }
        if (mPos < mText.size()) {
            if (mText[mPos] == u',') {
                ++mPos;
            } else if (mText[mPos] == u'\r') {
                ++mPos;
                if (mPos < mText.size() && mText[mPos] == u'\n') ++mPos;
            } else {
                ++mPos;   // "\n"
            }
        }
        return true;
    }

private:
    static bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }
    static bool IsBlankOrLineEnd(QChar c) { return IsBlank(c) || c == u'\r' || c == u'\n'; }
    static bool IsSeparator(QChar c) { return c == u',' || c == u'\r' || c == u'\n'; }

    QString mText;
    qsizetype mPos = 0;
};

// A number field: optional sign, digits with an optional point (or a point and digits), optional exponent.
bool ParseNumberField(const QString& field, double& value)
{
    static const QRegularExpression kNumber(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eEdD][+-]?\\d+)?$"));
    const QString t = field.trimmed();
    if (!kNumber.match(t).hasMatch()) return false;
    std::string s = t.toStdString();
    for (char& c : s)
        if (c == 'd' || c == 'D') c = 'e';
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// A whole number (rounded half to even) within the 16-bit range.
bool ParseIntegerField(const QString& field, int& value)
{
    double v = 0;
    if (!ParseNumberField(field, v)) return false;
    const double r = std::nearbyint(v);
    if (r < std::numeric_limits<int16_t>::min() || r > std::numeric_limits<int16_t>::max()) return false;
    value = int(r);
    return true;
}

QString NormalizeLineBreaks(QString text, const QString& lineBreak)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (lineBreak != QLatin1String("\n")) text.replace(QStringLiteral("\n"), lineBreak);
    return text;
}

} // namespace

// ---- The limit file.

QString FormatLimitValue(float value)
{
    if (!std::isfinite(value) || value == 0.0f) return QStringLiteral("0");
    QString s = QString::number(double(value), 'g', 7);
    s.replace(u'e', u'E');
    return s;
}

QByteArray LimitFileData(const QString& comment, int paramType, const HarmKinds& kinds, const HarmValues& values)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = QLatin1Char('"') + NormalizeLineBreaks(comment, crlf) + QLatin1Char('"') + crlf;
    text += QString::number(paramType) + crlf;
    for (int n = 0; n < kHarmOrders; ++n) {
        if (kinds[size_t(n)] == LimitNone) continue;
        text += QString::number(n) + QLatin1Char(',') + QString::number(kinds[size_t(n)]) + QLatin1Char(',')
                + FormatLimitValue(values[size_t(n)]) + crlf;
    }
    return text.toLatin1();
}

bool ParseLimitFile(const QByteArray& data, HarmLimitFile& out, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    FieldReader r(QString::fromLatin1(data));
    HarmLimitFile file;
    QString field;
    if (!r.Next(field)) return fail(QStringLiteral("The limit file is empty."));
    file.comment = NormalizeLineBreaks(field, QStringLiteral("\n"));
    if (!r.Next(field)) return fail(QStringLiteral("The limit file ends before its parameter type."));
    if (!ParseIntegerField(field, file.paramType) || (file.paramType != HarmParamVolt && file.paramType != HarmParamCurrent))
        return fail(QStringLiteral("The parameter type \"%1\" is neither 0 (voltage) nor 1 (current).").arg(field));
    int record = 0;
    for (;;) {
        r.SkipBlankLines();
        if (r.AtEnd()) break;
        ++record;
        QString f[3];
        for (int i = 0; i < 3; ++i)
            if (!r.Next(f[i])) return fail(QStringLiteral("The limit file ends inside record %1.").arg(record));
        int order = 0, kind = 0;
        double value = 0;
        if (!ParseIntegerField(f[0], order))
            return fail(QStringLiteral("Record %1: the harmonic order \"%2\" is no number in range.").arg(record).arg(f[0]));
        if (order < 0) return fail(QStringLiteral("Record %1: the harmonic order %2 is negative.").arg(record).arg(order));
        if (!ParseIntegerField(f[1], kind) || kind < LimitNone || kind >= kHarmLimitKindCount)
            return fail(QStringLiteral("Record %1: the limit kind \"%2\" is not one of 0 to 4.").arg(record).arg(f[1]));
        if (!ParseNumberField(f[2], value) || std::fabs(value) > double(std::numeric_limits<float>::max()))
            return fail(QStringLiteral("Record %1: the limit value \"%2\" is no number in range.").arg(record).arg(f[2]));
        order = std::min(order, kHarmMaxOrder);
        file.kinds[size_t(order)] = int16_t(kind);
        file.values[size_t(order)] = float(value);
    }
    out = file;
    return true;
}

bool SaveLimitFile(const QString& path, const QString& comment, int paramType, const HarmKinds& kinds,
                   const HarmValues& values)
{
    QString error;
    if (path.trimmed().isEmpty()) error = QStringLiteral("No limit file name was given.");
    else if (WriteFileAtomically(path, LimitFileData(comment, paramType, kinds, values), &error)) return true;
    MsgBox(error, vbExclamation, gAppTitle);
    return false;
}

bool LoadLimitFile(const QString& path, QString& comment, int& paramType, HarmKinds& kinds, HarmValues& values)
{
    QString error;
    HarmLimitFile file;
    InputFileFault fault = InputFileFault::None;
    QString why;
    const auto data = path.trimmed().isEmpty() ? std::nullopt : ReadInputFile(path, kSmallTextFileMax, &fault, &why);
    if (!data) {
        error = fault == InputFileFault::Unreadable || fault == InputFileFault::TooLarge
                    ? why + QStringLiteral(": ") + path
                    : QStringLiteral("File not found: ") + path;
    } else if (!ParseLimitFile(*data, file, &error)) {
        error = path + QStringLiteral("\r\n") + error;
    }
    if (!error.isEmpty()) {
        MsgBox(error, vbExclamation, gAppTitle);
        return false;
    }
    comment = file.comment;
    paramType = file.paramType;
    kinds = file.kinds;
    values = file.values;
    gLimitFilePath = path;
    return true;
}

bool IsClassDLimitFile(const QString& path)
{
    return path.contains(QLatin1String("IEC32_ClassD_Steady.HLM"), Qt::CaseInsensitive);
}

// ---- The judgement.

QString HarmCheckRow::compare() const
{
    if (notJudged) return QLatin1String(kNotMeasuredText);
    if (!hasLimit) return QString();
    return failed ? QStringLiteral("Fail") : QStringLiteral("Pass");
}

QColor HarmCheckRow::colour() const { return failed ? kRed : kWhite; }

QString HarmCheckResult::text() const
{
    if (!passed) return QStringLiteral("FAIL");
    return complete ? QStringLiteral("PASS") : QLatin1String(kNotMeasuredText);
}

QColor HarmCheckResult::colour() const { return !passed ? kRed : complete ? kGreen : kUnjudgedGrey; }

bool HarmonicLimit(int kind, float value, float fundamental, const HarmCheckContext& c, float* limit)
{
    float l = 0;
    switch (kind) {
    case LimitAbsolute: l = value; break;
    case LimitPctFund: l = fundamental * value / 100.0f; break;
    case LimitPerWatt:
        l = c.classD && c.power > float(c.classDUpper) ? value * 0.6f : value * c.power / 1000.0f;
        break;
    case LimitPctFundPf: l = fundamental * value * c.powerFactor / 100.0f; break;
    default: return false;   // no limit, or a kind without a rule
    }
    if (limit) *limit = l;
    return true;
}

HarmCheckResult CheckHarmonicLimits(const HarmCheckContext& c, const HarmSpectrum& spectrum, const HarmKinds& kinds,
                                    const HarmValues& values, int rows, const HarmonicsMeasured* measured)
{
    HarmCheckResult result;
    rows = std::clamp(rows, 0, kHarmMaxOrder);
    const auto wasMeasured = [measured](int n) { return !measured || (*measured)[size_t(n)]; };
    const float fundamental = spectrum[1];
    // Below the Class D lower bound nothing is judged; the bound itself is. Without a measured power
    // the bound is not known.
    const bool belowClassD = c.classD && c.powerMeasured && c.power < float(c.classDLower);
    for (int n = 1; n <= rows; ++n) {
        HarmCheckRow row;
        row.order = n;
        row.frequency = float(n) * c.frequency;
        row.actual = spectrum[size_t(n)];
        row.measured = wasMeasured(n);
        if (!belowClassD)
            row.hasLimit = HarmonicLimit(kinds[size_t(n)], values[size_t(n)], fundamental, c, &row.limit);
        // What the limit needs: the power (per watt, and the Class D bounds), the power factor and
        // the fundamental (per cent of it).
        const int kind = kinds[size_t(n)];
        const bool needsFundamental = kind == LimitPctFund || kind == LimitPctFundPf;
        // A limit computed beyond the single range is no limit either.
        const bool limitKnown = (kind != LimitPerWatt || c.powerMeasured) && (kind != LimitPctFundPf || c.powerFactorMeasured)
                                && (!needsFundamental || wasMeasured(1)) && (!c.classD || c.powerMeasured)
                                && std::isfinite(row.limit);
        if (row.hasLimit && (!row.measured || !limitKnown)) {
            row.hasLimit = false;
            row.limit = 0;
            row.notJudged = row.measured;
            row.limitUnread = !row.measured;
            result.complete = false;
            result.rows << row;
            continue;
        }
        if (row.hasLimit && std::fabs(row.limit) > 0.0f) {
            // Wide: a reading far beyond its limit is a plain failure.
            // (not finite: shown "n/a", and a failure all the same).
            row.percent = std::nearbyint(std::fabs(double(row.actual) * 100.0 / double(row.limit)));
            if (!std::isfinite(row.percent)) row.percent = std::numeric_limits<double>::infinity();
        }
        row.failed = row.hasLimit && row.percent > 100.0;
        if (row.failed) result.passed = false;
        result.rows << row;
    }
    return result;
}

QString UnreadLimitedOrdersText(const HarmCheckResult& result)
{
    // Runs over the orders that carry a limit: an order without one neither starts nor breaks a run.
    QList<std::pair<int, int>> runs;
    bool open = false;
    for (const HarmCheckRow& r : result.rows) {
        if (!r.limitUnread && !r.hasLimit && !r.notJudged) continue;
        if (!r.limitUnread) {
            open = false;
        } else if (open) {
            runs.last().second = r.order;
        } else {
            runs.append({r.order, r.order});
            open = true;
        }
    }
    if (runs.isEmpty()) return {};
    return QLatin1String(kNotMeasuredText) + QStringLiteral(": ") + HarmonicOrderRunsText(runs);
}

QString HarmReadingsNote(const SourceReading& power, bool powerBeyond, const SourceReading& factor)
{
    const auto named = [](const QString& name, const SourceReading& r) {
        QString what = r.SentText();
        if (what.isEmpty()) what = r.state() == SourceReading::State::NoReply ? QStringLiteral("no reply") : QStringLiteral("an empty reply");
        return name + QStringLiteral(" (") + what + QLatin1Char(')');
    };
    QStringList notRead;
    if (!power.Taken())
        notRead << named(QStringLiteral("Power"), power);
    else if (powerBeyond)
        notRead << QStringLiteral("Power (the source sent %1 kW, beyond the range of a power in watts)").arg(power.Quoted());
    if (!factor.Taken()) notRead << named(QStringLiteral("PF"), factor);
    if (notRead.isEmpty()) return {};
    return QStringLiteral("Not read: ") + notRead.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QString HarmCheckEndText(const RunEnd& end)
{
    switch (end.kind) {
    case RunEnd::Kind::LinkLost: return LostRunStatus(end);
    case RunEnd::Kind::Refused: return QStringLiteral("The source reported ") + end.read.Named() + QStringLiteral("; nothing was judged.");
    case RunEnd::Kind::Stopped:
        if (end.outputOpened) return QString::fromLatin1(kRunStoppedOutputOpenedText) + QStringLiteral(" Nothing was judged.");
        return {};
    default: return {};
    }
}

// ---- Printing.

GridPrintOptions HarmonicPrintOptions(const QString& title, const QString& jobName, const QString& abortMessage,
                                      const QString& manufacturer, const QString& limitFile, const QString& printedOn)
{
    GridPrintOptions o;
    o.jobName = jobName;
    o.abortMessage = abortMessage;
    o.header = QStringLiteral("/c") + Grid::EscapePrintText(title) + QStringLiteral("/rPage #/p/n")
               + Grid::EscapePrintText(manufacturer);
    o.footer = QStringLiteral("Limits applied = ") + Grid::EscapePrintText(limitFile) + QStringLiteral("/rPage #/p/n")
               + QStringLiteral("Printed on: ") + Grid::EscapePrintText(printedOn);
    // Border, headings, colours and grid lines, no shadows, 1440/720-twip margins, the data range only:
    // the grid print's defaults.
    return o;
}

QString CompleteHarmFileName(const QString& name, const QString& extension)
{
    return QFileInfo(name).fileName().contains(u'.') ? name : name + extension;
}
