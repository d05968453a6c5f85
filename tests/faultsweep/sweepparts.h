#pragma once
// Parts the sweeps of the test windows share: what a test window shows the operator, and the commands
// every restore may hold.
#include "faultsweep.h"

class QLabel;

// The operator's verdict question, asked only after a whole run.
inline constexpr const char* kSweepVerdictQuestion = "Is the equipment under test still functional?";

// The verdict `result` shows ("verdict PASS"), when it shows one.
void SayVerdict(const QLabel& result, SweepReport& report);
// The success texts of the test windows: the verdict question, the completed status and a PASS.
QStringList TestWindowSuccess();
// The error-queue reads of a checked command or an error check.
QStringList ErrorQueueReads();
// Every status text of a window of type W goes to the report.
template <class W> void SayStatusTexts(W& w, SweepReport& report)
{
    QObject::connect(&w, &W::StatusChanged, &w, [&report](const QString& t) { report.Say(t); });
}
// The status text of the window of type W kept in `window` (none once it has gone).
template <class W> std::function<QString()> StatusTextOf(const SweepWindow& window)
{
    return [window] {
        const auto* w = SweepWindowAs<W>(window);
        return w ? w->StatusText() : QString();
    };
}
