#pragma once
// Small procedures the front-panel handlers share.
#include <QString>

// A source is connected (not simulation).
bool SourceConnected();
// The checked-command report in the first status-bar panel: "Ready", or a beep and the source's text.
void CheckedReport(const QString& errorText);
// Sends a command to the source, or to each unit of a multi-unit system (A and C of a split-phase one),
// with a short pause after each.
void SendToAllUnits(const QString& command);
