#pragma once
// Shared set-up of the set-up window tests: program state reset, quick exchanges, a sped-up clock, and
// a source over LAN whose traffic the tests read.
#include "common/qtprinters.h"
#include "fakesource/fakelink.h"
#include "platform/events/msgbox.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

class SetupRig : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A connected source over LAN with `profile`, the model globals of code `model` and `firmware`.
    FakeSource& Connect(int model, float firmware, const FakeProfile& profile = {});
    // What the source received, without the error-queue reads ("*esr?", "SYST:ERR?"), once at least
    // `count` lines have come (or after a bounded wait).
    QStringList Traffic(qsizetype count = 0);

    std::unique_ptr<FakeLink> link;
};


// The prompts of the message boxes shown since the last ClearMsgBoxLog.
QStringList MsgBoxPrompts();
