#include "platform/widgets/entrynumber.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <string>

namespace {

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The decimal mark a text is read with: `decimal`, or the other mark where it stands alone and is not
// the ambiguous form; nothing when the text holds a grouping mark or the ambiguous form.
bool MarkOfEntry(QStringView s, QChar decimal, QChar& mark)
{
    const QChar other = decimal == u'.' ? u',' : u'.';
    const qsizetype own = s.count(decimal), others = s.count(other);
    if (own + others > 1) return false;   // both marks, or two of either
    mark = decimal;
    if (others == 0) return true;
    const QStringView after = s.mid(s.indexOf(other) + 1);
    if (after.size() == 3 && IsAsciiDigit(after[0]) && IsAsciiDigit(after[1]) && IsAsciiDigit(after[2]))
        return false;   // "1.000": a thousand, or one?
    mark = other;
    return true;
}

} // namespace

QChar LocaleDecimalMark()
{
    const QString d = QLocale().decimalPoint();
    return d.isEmpty() ? QChar(u'.') : d[0];
}

bool ReadEntryNumber(const QString& text, double& value) { return ReadEntryNumber(text, LocaleDecimalMark(), value); }

bool ReadEntryNumber(const QString& text, QChar decimal, double& value)
{
    value = 0;
    const QString s = text.trimmed();
    QChar mark;
    if (s.isEmpty() || !MarkOfEntry(s, decimal, mark)) return false;
    const QLocale locale;
    const QString minus = locale.negativeSign(), plus = locale.positiveSign();
    std::string literal;
    literal.reserve(size_t(s.size()));
    bool digits = false, point = false, exponent = false, expDigits = false;
    bool signAllowed = true;   // at the start and right after the exponent mark
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        const QStringView rest = QStringView(s).mid(i);
        if (signAllowed) {
            signAllowed = false;
            qsizetype length = 0;
            bool negative = false;
            if (c == u'-' || c == u'+') {
                length = 1;
                negative = c == u'-';
            } else if (!minus.isEmpty() && rest.startsWith(minus)) {
                length = minus.size();
                negative = true;
            } else if (!plus.isEmpty() && rest.startsWith(plus)) {
                length = plus.size();
            }
            if (length > 0) {
                if (negative) literal.push_back('-');
                i += length;
                continue;
            }
        }
        if (IsAsciiDigit(c)) {
            literal.push_back(char(c.unicode()));
            (exponent ? expDigits : digits) = true;
        } else if (c == mark && !exponent && !point) {
            literal.push_back('.');
            point = true;
        } else if ((c == u'e' || c == u'E') && digits && !exponent) {
            literal.push_back('e');
            exponent = true;
            signAllowed = true;
        } else {
            return false;
        }
        ++i;
    }
    if (!digits || (exponent && !expDigits)) return false;
    double v = 0;
    const char* end = literal.data() + literal.size();
    const auto res = std::from_chars(literal.data(), end, v);
    if (res.ec != std::errc() || res.ptr != end || !std::isfinite(v)) return false;
    value = v;
    return true;
}

QString EntryNumberRefusal(const QString& text, QChar decimal)
{
    double value = 0;
    if (ReadEntryNumber(text, decimal, value)) return {};
    const QString s = text.trimmed();
    const QString quoted = QLatin1Char('"') + s + QLatin1Char('"');
    const QChar other = decimal == u'.' ? u',' : u'.';
    const qsizetype own = s.count(decimal), others = s.count(other);
    if (own + others > 1)
        return quoted + QStringLiteral(" holds more than one \",\" or \".\": type the number with one decimal mark (\"")
             + decimal + QStringLiteral("\") and no grouping mark.");
    if (others == 1) {
        // The ambiguous form: as a decimal, or as a thousand written with a grouping mark. Both read (or
        // neither: the text is no number whatever the mark means).
        QString asDecimal = s, asWhole = s;
        asDecimal.replace(other, decimal);
        asWhole.remove(other);
        if (ReadEntryNumber(asDecimal, decimal, value) && ReadEntryNumber(asWhole, decimal, value))
            return quoted + QStringLiteral(" may be meant as ") + asDecimal + QStringLiteral(" or as ") + asWhole
                 + QStringLiteral(": type it as one of these.");
    }
    return quoted + QStringLiteral(" is not a number.");
}
