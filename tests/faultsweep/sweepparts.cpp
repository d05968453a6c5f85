#include "sweepparts.h"

#include "compliance/services/testframe.h"

#include <QLabel>

void SayVerdict(const QLabel& result, SweepReport& report)
{
    if (!result.text().isEmpty()) report.Say(QStringLiteral("verdict ") + result.text());
}

QStringList TestWindowSuccess()
{
    return {QString::fromLatin1(kSweepVerdictQuestion), QStringLiteral("Test completed"), QStringLiteral("verdict PASS")};
}

QStringList ErrorQueueReads() { return {QStringLiteral("*esr?"), QStringLiteral("syst:err?")}; }
