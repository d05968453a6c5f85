#include "link/leadingnumber.h"

#include <QLocale>
#include <cmath>

namespace {

bool IsBlank(QChar c, bool everywhere)
{
    if (everywhere) return c == u' ' || c == u'\t' || c == u'\n';
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

double Scan(const QString& text, bool blanksEverywhere)
{
    // Collect the characters of the number into a plain ASCII buffer, then convert it with the C locale.
    QString s;
    s.reserve(text.size());
    int i = 0;
    const int n = text.size();
    auto skip = [&] {
        while (i < n && IsBlank(text[i], blanksEverywhere)) ++i;
    };
    auto skipInside = [&] {
        if (blanksEverywhere) skip();
    };
    skip();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        s += text[i++];
        skipInside();
    }
    int digits = 0;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        s += text[i++];
        ++digits;
        skipInside();
    }
    if (i < n && text[i] == u'.') {
        s += u'.';
        ++i;
        skipInside();
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
            s += text[i++];
            ++digits;
            skipInside();
        }
    }
    if (digits == 0) return 0;
    if (i < n && (text[i] == u'E' || text[i] == u'e' || text[i] == u'D' || text[i] == u'd')) {
        int j = i + 1;
        QString exp = QStringLiteral("e");
        if (j < n && (text[j] == u'+' || text[j] == u'-')) exp += text[j++];
        int expDigits = 0;
        while (j < n && text[j].isDigit() && text[j].unicode() < 128) {
            exp += text[j++];
            ++expDigits;
        }
        if (expDigits > 0) s += exp;
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    if (!ok || !std::isfinite(v)) return 0;
    return v;
}

} // namespace

double LeadingNumber(const QString& text) { return Scan(text, false); }

double LeadingNumberIgnoringBlanks(const QString& text) { return Scan(text, true); }

int RoundHalfEven(double value)
{
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::nearbyint(value)); // default rounding mode: to nearest, ties to even
}
