#include "avionics/tables/tables_airbus.h"

#include <cmath>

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
