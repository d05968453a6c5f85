#pragma once
// Set-up of the measurement tests: program state reset, quick exchanges, a sped-up clock, no dialogs.
#include "link/globals.h"
#include "link/transports.h"
#include "measure/state.h"
#include "platform/clock.h"
#include "platform/gpib/gpib.h"
#include "platform/msgbox.h"
#include "platform/rnd.h"
#include "setup/state.h"

#include <QStringList>
#include <gtest/gtest.h>

class MeasFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        ResetMeasureState();
        ResetSetupState();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        gAppTitle = QStringLiteral("KQ GUI");
        gFirmwareRevNum = 4.4f;   // new syntax: queries go out as written
        gModelIndex = 5;
        gFreq = 60;
        gLogSettings[0].AsciiStamp = 1;
        gLogSettings[0].Comment = QStringLiteral("Korvanth Corporation. KQ GUI");
        Clock::SetSpeed(20);
        SeedRnd(1);
        ClearMsgBoxLog();
        SetMsgBoxResponder([](const MsgBoxRequest&) { return MsgBoxAnswer{}; });
    }
    void TearDown() override
    {
        SetMsgBoxResponder(nullptr);
        ResetInterfaceObjects();
        SetGpibBackend(nullptr);
        Clock::SetSpeed(1);
    }
};

// The lines a source received, without the error-queue reads of the exchange.
inline QStringList Traffic(const QStringList& lines)
{
    QStringList out;
    for (const QString& l : lines) {
        const QString u = l.trimmed().toUpper();
        if (u == QLatin1String("*ESR?") || u.startsWith(QLatin1String("SYST:ERR"))) continue;
        out << l;
    }
    return out;
}
