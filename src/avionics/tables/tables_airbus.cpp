#include "avionics/tables/tables_airbus.h"

#include "core/conversions.h"

#include <cmath>

QString AirbusStepCellFromFile(const QString& title, const QString& stored)
{
    if (title.startsWith(QLatin1String("Dwell"), Qt::CaseSensitive))
        return FormatDisplay(LeadingNumber(stored), QStringLiteral("#0.0000"));
    if (title.contains(QLatin1String("Slew"), Qt::CaseInsensitive)) {
        if (stored.contains(u'.')) return FormatDisplay(LeadingNumber(stored), QStringLiteral("#0.0000"));
        return stored;
    }
    if (AirbusLongTextColumn(title)) return stored;
    if (stored.contains(u'.')) return FormatDisplay(LeadingNumber(stored), QStringLiteral("#0.0"));
    return stored;
}

bool AirbusLongTextColumn(const QString& title)
{
    return title == QLatin1String("Description") || title == QLatin1String("Comment");
}

float AirbusUnbalanceLimit(float va)
{
    return float(200.0 * std::pow(double(va) / 1000.0, 0.47));
}

float AirbusPowerFactorLeadLimit(float va)
{
    if (va < 20.0f) return 0.2f;
    if (va > 600.0f) return 0.95f;
    return float(0.05041458513001835 * std::pow(double(va), 0.46));
}

float AirbusPowerFactorLagLimit(float va)
{
    if (va < 20.0f) return -0.2f;
    if (va > 600.0f) return -0.75f;
    return float(-0.06217679005474379 * std::pow(double(va), 0.39));
}
