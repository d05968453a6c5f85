#include "platform/leadingnumber.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Scans the leading number of `text` into a C-locale literal; returns the index after the scan.
qsizetype ScanNumber(const QString& text, std::string& literal, bool& digits)
{
    literal.clear();
    digits = false;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skip = [&] { while (i < n && IsBlank(text[i])) ++i; };
    skip();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-') literal.push_back('-');
        ++i;
    }
    bool point = false;
    for (skip(); i < n; skip()) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            literal.push_back(char(c.unicode()));
            digits = true;
        } else if (c == u'.' && !point) {
            literal.push_back('.');
            point = true;
        } else {
            break;
        }
        ++i;
    }
    if (digits && i < n && (text[i] == u'e' || text[i] == u'E' || text[i] == u'd' || text[i] == u'D')) {
        qsizetype j = i + 1;
        std::string exp = "e";
        while (j < n && IsBlank(text[j])) ++j;
        if (j < n && (text[j] == u'+' || text[j] == u'-')) exp.push_back(char(text[j++].unicode()));
        bool expDigits = false;
        for (; j < n; ++j) {
            if (IsBlank(text[j])) continue;
            if (text[j] < u'0' || text[j] > u'9') break;
            exp.push_back(char(text[j].unicode()));
            expDigits = true;
        }
        if (expDigits) {
            literal += exp;
            i = j;
        }
    }
    skip();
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
    const QString t = text.trimmed();
    const qsizetype start = t.startsWith(u'-') || t.startsWith(u'+') ? 1 : 0;
    if (t.size() <= start) return false;
    for (qsizetype i = start; i < t.size(); ++i)
        if (t[i] < u'0' || t[i] > u'9') return false;
    return true;
}
