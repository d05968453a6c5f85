#include "calibration/calreading.h"

#include "core/conversions.h"

#include <QStringList>
#include <cmath>

namespace {
// SCPI's "infinity" (9.9E37); "not a number" (9.91E37) lies beyond it.
constexpr double kScpiCodeMagnitude = 9.9e37;
} // namespace

bool CalNumberUsable(double value) { return std::isfinite(value) && std::fabs(value) < kScpiCodeMagnitude; }

std::optional<float> CalReadingValue(const SourceReading& reading)
{
    const std::optional<float> v = reading.Value();
    if (!v || !CalNumberUsable(double(*v))) return std::nullopt;
    return v;
}

QString CalReadingCause(const SourceReading& reading)
{
    if (!reading.Taken()) return reading.Cause();
    if (CalReadingValue(reading)) return QString();
    const QString to = reading.Query().trimmed().isEmpty() ? QString() : QStringLiteral(" to \"%1\"").arg(reading.Query().trimmed());
    return QStringLiteral("the reply \"%1\"%2, which is not a number").arg(reading.Reply().trimmed(), to);
}

bool CalReplyHoldsCode(const QString& reply)
{
    for (const QString& part : reply.split(QLatin1Char(','))) {
        float v = 0;
        if (TryReplySingle(part, v) && !CalNumberUsable(double(v))) return true;
        // Beyond the single range (1E39) a reply is no single at all; as a double it may still be a code.
        bool ok = false;
        const double d = part.trimmed().toDouble(&ok);
        if (ok && !CalNumberUsable(d)) return true;
    }
    return false;
}
