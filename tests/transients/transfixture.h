#pragma once
// Program state of a source with the limits the transient table tests use.
#include "link/globals.h"
#include "transients/trans_logic.h"

#include <gtest/gtest.h>

// The program state of a source with these limits (after ResetProgramState).
inline void SetTransientSourceLimits()
{
    gVacLowMax = 150;
    gVacHighMax = 300;
    gVacOptMax = 0;
    gVdcLowMax = 212;
    gVdcHighMax = 425;
    gFreqMin = 16;
    gFreqMax = 905;
    gFreq = 60;
    gModelIndex = 1;
    gFirmwareRevNum = 4.4f;
}

class TransientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        SetTransientSourceLimits();
    }
    static TransientContext Context(int outputMode = ModeAc, bool absolute = true, bool cycles = false)
    {
        gOutputMode = outputMode;
        TransientContext ctx = TransientContextFromProgramState();
        ctx.absolute = absolute;
        ctx.cycles = cycles;
        return ctx;
    }
};
