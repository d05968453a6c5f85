#pragma once
// What a calibration may compute a coefficient from, show as one, or send back to the source: a number the
// source gave that is finite and below SCPI's codes for "not a number" (9.91E37) and the infinities
// (9.9E37, -9.9E37). A reading the source did not give, or gave as such a code, is none: no coefficient, no
// factor and no choice of calibration point is made from it, and the step that wanted it ends naming it.
#include "link/reading.h"

#include <QString>
#include <optional>

// Whether `value` stands for a number: finite, and of a magnitude below 9.9E37.
bool CalNumberUsable(double value);
// The value of `reading` when a calibration may use it; none when it was not taken or is no number.
std::optional<float> CalReadingValue(const SourceReading& reading);
// Why `reading` may not be used (empty when it may): its own cause when it was not taken, else
// `the reply "9.91E37" to "meas:volt:ac?", which is not a number`.
QString CalReadingCause(const SourceReading& reading);
// Whether a reply holds such a code in place of a number (one of its comma-separated values).
bool CalReplyHoldsCode(const ReplyFields& reply);
