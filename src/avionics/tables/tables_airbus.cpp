#include "avionics/tables/tables_airbus.h"

#include <cmath>

float AirbusUnbalanceLimit(float va)
{
    return float(200.0 * std::pow(double(va) / 1000.0, 0.47));
}
