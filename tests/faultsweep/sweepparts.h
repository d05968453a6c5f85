#pragma once
// Parts the sweeps of the test windows share: what a test window shows the operator, and the commands
// every restore may hold.
#include "faultsweep.h"

class QLabel;
class TestWindowFrame;

// The operator's verdict question, asked only after a whole run.
inline constexpr const char* kSweepVerdictQuestion = "Is the equipment under test still functional?";

// Every status text of `w` goes to the report.
void WatchTestWindow(TestWindowFrame& w, SweepReport& report);
// The verdict `result` shows ("verdict PASS"), when it shows one.
void SayVerdict(const QLabel& result, SweepReport& report);
// The success texts of the test windows: the verdict question, the completed status and a PASS.
QStringList TestWindowSuccess();
// The error-queue reads of a checked command or an error check.
QStringList ErrorQueueReads();
