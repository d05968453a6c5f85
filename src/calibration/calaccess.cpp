#include "calibration/calaccess.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "shell/stringtable.h"
#include "io/waits.h"
#include "platform/events/msgbox.h"

namespace {
QString QuotedCode()
{
    return QLatin1Char('"') + QLatin1String(kCalAccessCode) + QLatin1Char('"');
}
} // namespace

QString CalUnlockCommand(bool oldSyntax)
{
    return (oldSyntax ? QStringLiteral("CAL:PASS ") : QStringLiteral("cal:pass ")) + QuotedCode();
}

QString CalSaveCommand(bool oldSyntax)
{
    return oldSyntax ? QStringLiteral("CAL:SAVE") : QStringLiteral("cal:save");
}

QString CalResetCommand(bool oldSyntax)
{
    return oldSyntax ? QStringLiteral("*RST") : QStringLiteral("*rst");
}

QString LimitAccessCommand(bool oldSyntax)
{
    return (oldSyntax ? QStringLiteral("CAL:LIM:PASS ") : QStringLiteral("cal:lim:pass ")) + QuotedCode();
}

QList<int> CalibrationUnits()
{
    if (bIsMultiController(gModelIndex)) return {0, 1, 2};
    return {0};
}

void UnlockCalibration(int unit, bool oldSyntax)
{
    SendCommandNoCheck(unit, LimitAccessCommand(oldSyntax));
    Delay(50);
    SendCommandNoCheck(unit, CalUnlockCommand(oldSyntax));
    Delay(50);
}

QString UnlockCalibrationUnits(bool oldSyntax, float settleSeconds)
{
    for (int unit : CalibrationUnits()) UnlockCalibration(unit, oldSyntax);
    if (settleSeconds > 0) WaitSeconds(settleSeconds);
    return GetSourceErrors();
}

QString UnlockFirstUnit()
{
    SendCommandNoCheck(0, CalUnlockCommand(false));
    return GetSourceErrors();
}

QString SaveQuestionText()
{
    return LoadResString(1572) + QStringLiteral("\r\n") + LoadResString(1573);
}

bool CommitAndLock(bool changed)
{
    bool saved = false;
    if (changed) {
        const int answer = MsgBox(SaveQuestionText(), vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle);
        if (answer == vbYes) {
            SendCommandNoCheck(0, CalSaveCommand(false));
            Delay(300);
            saved = true;
        }
    }
    SendCommandNoCheck(0, QLatin1String(kCalLockCommand));
    return saved;
}
