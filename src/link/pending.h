#pragma once
// The exchange, the waits and the conversions the read-backs use.
#include "link/exchange.h"
#include "link/waits.h"

#include <QString>

// Defined with the conversions (declared here so that this header does not bring their number reader).
float ToSingle(const QString& text);
QString FormatNumber(double value, const QString& mask);
