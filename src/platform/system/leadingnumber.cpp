#include "platform/system/leadingnumber.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
bool IsBlank(QChar c) { return IsBlank(c.unicode()); }

// Scans the leading number of `text` into a C-locale literal; returns the index after the scan. The
// characters go by index into a buffer as long as the text (no literal is longer), which costs little also
// in a build without optimisation: readers scan every number of a file.
qsizetype ScanNumber(const QString& text, std::string& literal, bool& digits)
{
    const qsizetype n = text.size();
    const char16_t* t = reinterpret_cast<const char16_t*>(text.utf16());
    literal.resize(size_t(n) + 1);
    char* out = literal.data();
    qsizetype length = 0;
    digits = false;
    qsizetype i = 0;
    while (i < n && IsBlank(t[i])) ++i;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        if (t[i] == u'-') out[length++] = '-';
        ++i;
    }
    bool point = false;
    for (;;) {
        while (i < n && IsBlank(t[i])) ++i;
        if (i >= n) break;
        const char16_t c = t[i];
        if (c >= u'0' && c <= u'9') {
            out[length++] = char(c);
            digits = true;
        } else if (c == u'.' && !point) {
            out[length++] = '.';
            point = true;
        } else {
            break;
        }
        ++i;
    }
    if (digits && i < n && (t[i] == u'e' || t[i] == u'E' || t[i] == u'd' || t[i] == u'D')) {
        const qsizetype mantissa = length;
        qsizetype j = i + 1;
        out[length++] = 'e';
        while (j < n && IsBlank(t[j])) ++j;
        if (j < n && (t[j] == u'+' || t[j] == u'-')) out[length++] = char(t[j++]);
        bool expDigits = false;
        for (; j < n; ++j) {
            if (IsBlank(t[j])) continue;
            if (t[j] < u'0' || t[j] > u'9') break;
            out[length++] = char(t[j]);
            expDigits = true;
        }
        if (expDigits) i = j;
        else length = mantissa;
    }
    while (i < n && IsBlank(t[i])) ++i;
    literal.resize(size_t(length));
    return i;
}

// The value of a C literal, independent of the C library's locale (0 when out of range).
double LiteralValue(const std::string& literal)
{
    double v = 0;
    const auto res = std::from_chars(literal.data(), literal.data() + literal.size(), v);
    return (res.ec == std::errc() && std::isfinite(v)) ? v : 0.0;
}

} // namespace

double LeadingNumber(const QString& text, bool* hasDigits)
{
    std::string literal;
    bool digits = false;
    ScanNumber(text, literal, digits);
    if (hasDigits) *hasDigits = digits;
    if (!digits) return 0.0;
    return LiteralValue(literal);
}

bool IsPointNumber(const QString& text, double* value)
{
    std::string literal;
    bool digits = false;
    const qsizetype end = ScanNumber(text, literal, digits);
    if (!digits || end != text.size()) return false;
    double v = 0;
    const auto res = std::from_chars(literal.data(), literal.data() + literal.size(), v);
    if (res.ec != std::errc() || !std::isfinite(v)) return false;
    if (value) *value = v;
    return true;
}

bool IsPointNumber(const QString& text) { return IsPointNumber(text, nullptr); }

namespace {

// Whether a literal from_chars found out of range is too large (else too small): the power of ten of its
// first significant digit, from the digits before the point (or the zeros after it) and the exponent.
bool LiteralOverflows(const std::string& literal)
{
    const size_t e = literal.find('e');
    const std::string mantissa = literal.substr(0, e);
    long long exponent = 0;
    if (e != std::string::npos) {
        size_t i = e + 1;
        const bool negative = i < literal.size() && literal[i] == '-';
        if (i < literal.size() && (literal[i] == '-' || literal[i] == '+')) ++i;
        for (; i < literal.size(); ++i)
            if (exponent < 1000000000LL) exponent = exponent * 10 + (literal[i] - '0');
        if (negative) exponent = -exponent;
    }
    long long place = 0;   // the power of ten of the first significant digit, plus one
    bool seen = false, point = false;
    long long zerosAfterPoint = 0;
    for (const char c : mantissa) {
        if (c == '.') {
            point = true;
        } else if (c >= '0' && c <= '9') {
            if (!seen && c == '0') {
                if (point) ++zerosAfterPoint;
                continue;
            }
            if (!seen) place = point ? -zerosAfterPoint : 0;
            seen = true;
            if (!point) ++place;
        }
    }
    return seen && place + exponent > 0;
}

} // namespace

namespace {

// The value of a scanned literal, beyond a double's range as ReadPointNumber gives it.
bool LiteralReading(const std::string& literal, double* value)
{
    double v = 0;
    const auto res = std::from_chars(literal.data(), literal.data() + literal.size(), v);
    const bool negative = !literal.empty() && literal[0] == '-';
    if (res.ec == std::errc::result_out_of_range)
        v = LiteralOverflows(literal) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (res.ec != std::errc())
        return false;
    if (negative && res.ec == std::errc::result_out_of_range) v = -v;
    if (value) *value = v;
    return true;
}

} // namespace

bool ReadPointNumber(const QString& text, double* value)
{
    std::string literal;
    bool digits = false;
    const qsizetype end = ScanNumber(text, literal, digits);
    if (!digits || end != text.size()) return false;
    return LiteralReading(literal, value);
}

bool ReadLeadingNumber(const QString& text, double* value)
{
    std::string literal;
    bool digits = false;
    ScanNumber(text, literal, digits);
    if (!digits) return false;
    return LiteralReading(literal, value);
}

int LeadingInteger(const QString& text, bool* hasDigits)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    long long value = 0;
    bool digits = false;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        digits = true;
        if (value <= std::numeric_limits<int>::max()) value = value * 10 + (text[i].unicode() - u'0');
    }
    if (hasDigits) *hasDigits = digits;
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return int(value);
}

bool IsIntegerText(const QString& text)
{
    // Blanks as LeadingInteger skips them: a form feed or another space before the digits would make it
    // read 0.
    qsizetype b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    const QStringView t = QStringView(text).mid(b, e - b);
    const qsizetype start = t.startsWith(u'-') || t.startsWith(u'+') ? 1 : 0;
    if (t.size() <= start) return false;
    for (qsizetype i = start; i < t.size(); ++i)
        if (t[i] < u'0' || t[i] > u'9') return false;
    return true;
}
