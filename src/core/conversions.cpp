#include "core/conversions.h"

#include "platform/widgets/entrynumber.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

// A decimal number: value = 0.d1d2d3... x 10^(exp10), digits without leading or trailing zeros (none for
// zero). A double's or a single's scientific form has at most 17 significant digits. Fixed buffers: the
// formatter runs for every number a reader shows, also in a build without optimisation.
struct Decimal {
    char digits[40] = {};
    int count = 0;
    int exp10 = 0;
    bool negative = false;
};

// Splits a scientific literal "d.ddde+XX" into a Decimal.
Decimal FromScientific(const char* text, bool negative)
{
    Decimal d;
    d.negative = negative;
    const char* p = text;
    for (; *p && *p != 'e' && *p != 'E'; ++p)
        if (*p >= '0' && *p <= '9' && d.count < int(sizeof d.digits)) d.digits[d.count++] = *p;
    const int exp = (*p == 'e' || *p == 'E') ? std::atoi(p + 1) : 0;
    d.exp10 = exp + 1;   // one digit before the point in the scientific form
    int first = 0;
    while (first < d.count && d.digits[first] == '0') ++first;
    if (first == d.count) {
        d.count = 0;
        d.exp10 = 0;
    } else {
        std::memmove(d.digits, d.digits + first, size_t(d.count - first));
        d.count -= first;
        d.exp10 -= first;
    }
    while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
    return d;
}

struct MaskShape {
    int minInt = 0;      // "0" placeholders before the point
    int minDec = 0;      // "0" placeholders after the point
    int maxDec = 0;      // all placeholders after the point
};

MaskShape ShapeOf(const QString& mask)
{
    MaskShape s;
    bool decimals = false;
    for (const QChar c : mask) {
        if (!decimals && c == u'.') decimals = true;
        else if (c == u'0') ++(decimals ? s.minDec : s.minInt);
        if (decimals && (c == u'0' || c == u'#')) ++s.maxDec;
    }
    return s;
}

QString Format(Decimal d, const QString& mask)
{
    const MaskShape shape = ShapeOf(mask);
    // Round to maxDec decimals, halves away from zero (the digits are the magnitude).
    const int keep = d.exp10 + shape.maxDec;   // digits that stay
    if (keep < d.count) {
        const bool up = keep >= 0 && d.digits[keep] >= '5';
        d.count = qMax(keep, 0);
        if (up) {
            int i = keep - 1;
            while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
            if (i >= 0) {
                ++d.digits[i];
            } else {
                std::memmove(d.digits + 1, d.digits, size_t(d.count));
                d.digits[0] = '1';
                ++d.count;
                ++d.exp10;
            }
        }
        while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
        if (d.count == 0) d.exp10 = 0;
    }
    // The integer digits and the fraction's, as spans of the digits and runs of zeros.
    int intDigits = 0, intZeros = 0, fracZeros = 0, fracDigits = 0;
    if (d.count == 0) {
        d.negative = false;
    } else if (d.exp10 > 0) {
        intDigits = qMin(d.exp10, d.count);
        intZeros = d.exp10 - intDigits;
        fracDigits = d.count - intDigits;
    } else {
        fracZeros = -d.exp10;
        fracDigits = d.count;
    }
    const int leadZeros = qMax(0, shape.minInt - (intDigits + intZeros));
    const int trailZeros = qMax(0, shape.minDec - (fracZeros + fracDigits));
    std::string out;
    out.reserve(size_t(1 + leadZeros + intDigits + intZeros + 1 + fracZeros + fracDigits + trailZeros));
    if (d.negative) out += '-';
    out.append(size_t(leadZeros), '0');
    out.append(d.digits, size_t(intDigits));
    out.append(size_t(intZeros), '0');
    if (fracZeros + fracDigits + trailZeros > 0) {
        out += '.';
        out.append(size_t(fracZeros), '0');
        out.append(d.digits + intDigits, size_t(fracDigits));
        out.append(size_t(trailZeros), '0');
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace

bool IsNumberMask(const QString& mask)
{
    if (mask.isEmpty() || mask.count(u'.') > 1) return false;
    for (QChar c : mask)
        if (c != u'0' && c != u'#' && c != u'.') return false;
    return true;
}

QString FormatNumber(double value, const QString& mask)
{
    if (!std::isfinite(value)) return {};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    return Format(FromScientific(buf, value < 0), mask);
}

QString FormatNumber(float value, const QString& mask)
{
    if (!std::isfinite(value)) return {};
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific);
    *res.ptr = '\0';
    return Format(FromScientific(buf, value < 0), mask);
}

QString FormatDisplay(double value, const QString& mask)
{
    if (!std::isfinite(value)) return QString::fromLatin1(kNoNumberShown);
    return ToLocaleDecimal(FormatNumber(value, mask));
}

QString FormatDisplay(float value, const QString& mask)
{
    if (!std::isfinite(value)) return QString::fromLatin1(kNoNumberShown);
    return ToLocaleDecimal(FormatNumber(value, mask));
}

bool TryParseDouble(const QString& text, double& value) { return ReadEntryNumber(text, value); }

bool TryParseSingle(const QString& text, float& value)
{
    double v = 0;
    value = 0;
    if (!ReadEntryNumber(text, v) || std::fabs(v) > double(std::numeric_limits<float>::max())) return false;
    value = float(v);
    return true;
}

float ToSingle(const QString& text)
{
    float v = 0;
    TryParseSingle(text, v);
    return v;
}

bool IsReadingValue(double value)
{
    static_assert(kNoReadingMagnitude < double(std::numeric_limits<float>::max()));
    return std::isfinite(value) && std::fabs(value) < kNoReadingMagnitude;
}

bool IsReplyNumberText(QStringView text, double* value)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype b = 0, e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    qsizetype i = b;
    if (i < e && (text[i] == u'+' || text[i] == u'-')) ++i;
    qsizetype digits = 0;
    while (i < e && digit(text[i])) ++i, ++digits;
    if (i < e && text[i] == u'.') {
        ++i;
        while (i < e && digit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < e && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < e && (text[i] == u'+' || text[i] == u'-')) ++i;
        qsizetype expDigits = 0;
        while (i < e && digit(text[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != e) return false;
    double v = 0;
    // The number alone, read as files are (a double's range exceeded gives an infinity of its sign).
    if (!ReadPointNumber(text.mid(b, e - b).toString(), &v)) return false;
    if (value) *value = v;
    return true;
}

std::optional<double> ReplyReading(QStringView reply)
{
    double v = 0;
    if (!IsReplyNumberText(reply, &v) || !IsReadingValue(v)) return std::nullopt;
    return v;
}

bool TryReplySingle(const QString& reply, float& value)
{
    value = 0;
    const std::optional<double> v = ReplyReading(reply);
    if (!v) return false;
    value = float(*v);
    return true;
}

std::optional<double> ReplyFieldReading(QStringView reply, qsizetype index)
{
    qsizetype start = 0;
    for (qsizetype k = 0; k < index; ++k) {
        const qsizetype comma = reply.indexOf(u',', start);
        if (comma < 0) return std::nullopt;
        start = comma + 1;
    }
    const qsizetype end = reply.indexOf(u',', start);
    return ReplyReading(reply.mid(start, end < 0 ? reply.size() - start : end - start));
}

std::optional<double> ReplyLeadingReading(QStringView reply)
{
    double value = 0;
    if (!ReadLeadingNumber(reply.toString(), &value) || !IsReadingValue(value)) return std::nullopt;
    return value;
}

std::optional<int> ReplyWholeReading(QStringView reply)
{
    const std::optional<double> v = ReplyReading(reply);
    if (!v) return std::nullopt;
    const double whole = std::nearbyint(*v);   // half to even in the default rounding mode
    if (whole < double(std::numeric_limits<int>::min()) || whole > double(std::numeric_limits<int>::max())) return std::nullopt;
    return int(whole);
}

QString NoReadingMeaning(double value)
{
    if (IsReadingValue(value)) return {};
    // SCPI's codes as they come, whatever digits follow them ("9.91000E+37").
    const auto near = [value](double code) { return std::fabs(value - code) < 5e34; };
    if (std::isnan(value) || near(9.91e37) || near(-9.91e37)) return QStringLiteral("not a number");
    if (near(9.9e37)) return QStringLiteral("infinity");
    if (near(-9.9e37)) return QStringLiteral("minus infinity");
    return QStringLiteral("beyond the range of a reading");
}

QString ReplyNoReadingMeaning(const QString& reply)
{
    double v = 0;
    if (!IsReplyNumberText(reply, &v)) return {};
    return NoReadingMeaning(v);
}

QString QuotedReply(const QString& reply)
{
    const QString sent = reply.trimmed();
    const QString cut = sent.left(kReplyQuoteLength);
    // A control character is drawn as an escape: a NUL would end the text where a reader of it stops (an
    // accessible name), and the others show as nothing.
    QString shown;
    shown.reserve(cut.size());
    for (const QChar c : cut) {
        const char16_t u = c.unicode();
        if (u == 0) shown += QStringLiteral("\\0");
        else if (u == '\r') shown += QStringLiteral("\\r");
        else if (u == '\n') shown += QStringLiteral("\\n");
        else if (u == '\t') shown += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7f) shown += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else shown += c;
    }
    return cut.size() < sent.size() ? shown + QStringLiteral("...") : shown;
}

float ReplySingle(const QString& reply)
{
    float v = 0;
    TryReplySingle(reply, v);
    return v;
}

double ToDouble(const QString& text)
{
    double v = 0;
    TryParseDouble(text, v);
    return v;
}

QString GetLocaleDecimal() { return QString(LocaleDecimalMark()); }

int16_t DetectDecimalChar()
{
    const QString one = QLocale().toString(1.0, 'f', 1);
    return one.size() >= 2 ? int16_t(one[1].unicode()) : int16_t(46);
}

QString ToLocaleDecimal(const QString& text)
{
    const QString d = GetLocaleDecimal();
    if (d == u".") return text;
    QString out = text;
    return out.replace(u'.', d);
}

QString CommaToPoint(const QString& text)
{
    QString out = text;
    return out.replace(u',', u'.');
}

QString GetLocaleText(int32_t locale, int32_t type)
{
    if (locale != LOCALE_USER_DEFAULT) return {};
    const QLocale loc;
    switch (type) {
    case LOCALE_SCOUNTRY:
    case LOCALE_SENGCOUNTRY: return QLocale::territoryToString(loc.territory());
    case LOCALE_SDECIMAL: return loc.decimalPoint();
    case LOCALE_STHOUSAND: return loc.groupSeparator();
    default: return {};
    }
}

QString FileNameOfPath(const QString& path)
{
    const qsizetype cut = qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.mid(cut + 1);
}

QString DoubleQuotedText(const QString& text)
{
    QString inner = text;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

bool IsDoubleByteSystem() { return false; }

float RmsOfArray(float scale, int n, std::span<const float> values)
{
    const qsizetype count = qMin<qsizetype>(qsizetype(n) + 1, qsizetype(values.size()));
    if (count <= 0) return 0.0f;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double v = double(values[size_t(i)]) * double(scale);
        sum += v * v;
    }
    return float(std::sqrt(sum / double(count)));
}
