#pragma once
// Set-up of the tests that drive set-up and measurement windows against the fake source: program state
// reset, quick exchanges, a new-syntax source, a sped-up clock, message boxes answered at once.
#include "fakesource/fakesource.h"
#include "io/programreset.h"
#include "core/globals.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"
#include "platform/events/msgbox.h"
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

// SCPI's codes for a value the source does not have (9.91E37 "not a number", 9.9E37 and -9.9E37 the
// infinities), a value beyond the range of a single, and one too small for it: what each reply stands for,
// as the windows name it (nothing: a reading, of 0).
struct ScpiCodeReply {
    const char* reply;
    const char* meaning;
};
inline const ScpiCodeReply kScpiCodeReplies[] = {{"9.91E37", "not a number"},
                                                 {"9.9E37", "infinity"},
                                                 {"-9.9E37", "minus infinity"},
                                                 {"1e39", "beyond the range of a reading"},
                                                 {"1e-308", nullptr}};

// The lines a source received, without the error-queue reads of the exchange.
inline QStringList Traffic(const QStringList& lines)
{
    return WithoutErrorQueueReads(lines);
}
