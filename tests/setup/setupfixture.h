#pragma once
// Set-up of the tests that drive set-up and measurement windows against the fake source: program state
// reset, quick exchanges, a new-syntax source, a sped-up clock, message boxes answered at once.
#include "fakesource/fakesource.h"
#include "io/programreset.h"
#include "core/globals.h"
#include "io/transports.h"
#include "platform/clock.h"
#include "platform/gpib/gpib.h"
#include "platform/msgbox.h"
#include "setup/state.h"

#include <QStringList>
#include <gtest/gtest.h>

class SetupFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        ResetSetupState();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        gAppTitle = QStringLiteral("KQ GUI");
        gFirmwareRevNum = 4.4f;   // new syntax: queries go out as written
        gModelIndex = 5;
        Clock::SetSpeed(20);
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
    return WithoutErrorQueueReads(lines);
}
