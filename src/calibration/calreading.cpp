#include "calibration/calreading.h"

#include "core/conversions.h"

#include <QStringList>
#include <cmath>

// The value check of the one rule for a reply's number.
bool CalNumberUsable(double value) { return IsReadingValue(value); }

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
    return QStringLiteral("the reply \"%1\"%2, which is not a number").arg(reading.Quoted(), to);
}

bool CalReplyHoldsCode(const ReplyFields& reply)
{
    for (const SourceReading& field : reply.Readings())
        if (!field.NoReadingMeaning().isEmpty()) return true;
    return false;
}
