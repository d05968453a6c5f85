#pragma once
// A source, or a multi-unit system of three units on the GPIB test bus, for the services' tests: quick
// exchanges, a sped-up clock, and the lines each unit received.
#include "compliance/services/state.h"
#include "io/programreset.h"
#include "fakesource/fakelink.h"
#include "core/globals.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"
#include "platform/events/msgbox.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class ServicesRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        ResetComplianceServicesState();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        gAppTitle = QStringLiteral("KQ GUI");
        Clock::SetSpeed(20);
        ClearMsgBoxLog();
        SetMsgBoxResponder(nullptr);
    }
    void TearDown() override
    {
        SetMsgBoxResponder(nullptr);
        SetGpibBackend(nullptr);
        Clock::SetSpeed(1);
    }

    // Units on the NI GPIB bus at addresses 5, 6, 7. `units` 1 is an ordinary source (model code 0),
    // 3 a multi-unit system (model code 17); `splitPhase` makes it split-phase.
    void UseGpib(int units, bool splitPhase = false)
    {
        link.UseNiGpib(5);
        // Called again in one test, the units already made stay the ones on the bus.
        for (int i = 1; i < units; ++i) {
            if (extra.size() < size_t(i)) extra.push_back(std::make_unique<FakeSource>());
            link.AttachUnit(5 + i, extra[size_t(i - 1)].get());
        }
        gModelIndex = units > 1 ? 17 : 0;
        gModelPhaseAngle = splitPhase ? 180 : 120;
        gFirmwareRevNum = 4.4f;   // the new command syntax: queries go out as written
        for (int u = 0; u < units; ++u) Unit(u).ClearLog();
    }
    FakeSource& Unit(int offset) { return offset == 0 ? link.Source() : *extra[size_t(offset - 1)]; }
    // The lines a unit received, without the error-queue reads.
    QStringList Lines(int offset)
    {
        return WithoutErrorQueueReads(Unit(offset).Lines(), true);
    }

    FakeLink link;
    std::vector<std::unique_ptr<FakeSource>> extra;
};
