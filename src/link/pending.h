#pragma once
// Formerly the stand-ins of the exchange; the exchange, the waits and the conversions are now the real ones.
#include "link/exchange.h"
#include "link/waits.h"

#include <QString>

// Defined with the conversions (declared here so that this header does not bring their number reader).
float ToSingle(const QString& text);
QString FormatNumber(double value, const QString& mask);
