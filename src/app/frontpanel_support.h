#pragma once
// Small procedures the front-panel handlers share.
#include "link/predicates.h"

#include <QString>
#include <functional>

// The checked-command report in the first status-bar panel: "Ready", or a beep and the source's text.
void CheckedReport(const QString& errorText);
// Polls `complete` until it answers true or `limitMs` have passed: yields to the event queue before each
// poll and pauses 20 ms after an unanswered one. Returns whether the poll answered true.
bool PollUntilComplete(const std::function<bool()>& complete, double limitMs);
