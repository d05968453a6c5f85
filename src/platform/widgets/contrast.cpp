#include "platform/widgets/contrast.h"

#include <QString>
#include <cmath>

namespace {
double Channel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c)
{
    return 0.2126 * Channel(c.redF()) + 0.7152 * Channel(c.greenF()) + 0.0722 * Channel(c.blueF());
}

QColor Blend(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}
} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor CaptionColor(const QColor& background, bool enabled)
{
    const QColor black(Qt::black), white(Qt::white);
    const QColor text = ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
    if (enabled) return text;
    constexpr double kReadable = 4.5;
    if (ContrastRatio(text, background) <= kReadable) return text;
    // The largest fade (in steps of 1/32) that keeps the caption readable.
    QColor best = text;
    for (int step = 1; step < 32; ++step) {
        const QColor c = Blend(text, background, step / 32.0);
        if (ContrastRatio(c, background) < kReadable) break;
        best = c;
    }
    return best;
}

QString ColouredLabelStyle(const QColor& background)
{
    return QStringLiteral("QLabel { background-color: %1; color: %2; padding: 0px 4px; }")
        .arg(background.name(), CaptionColor(background).name());
}

QString ColouredButtonStyle(const QColor& background, const QString& extra)
{
    return ColouredControlStyle(QStringLiteral("QPushButton"), background, extra);
}

QString ColouredControlStyle(const QString& type, const QColor& background, const QString& extra)
{
    if (!background.isValid()) return {};
    return QStringLiteral("%5 { background-color: %1; color: %2; %4}"
                          " %5:disabled { color: %3; }")
        .arg(background.name(), CaptionColor(background).name(), CaptionColor(background, false).name(),
             extra.isEmpty() ? QString() : extra + QLatin1Char(' '), type);
}
