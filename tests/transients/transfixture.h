#pragma once
// Program state of a source with the limits the transient table tests use.
#include "core/globals.h"
#include "io/programreset.h"
#include "measure/frmMeas.h"
#include "measure/state.h"
#include "setup/state.h"
#include "transients/state.h"
#include "transients/trans_logic.h"
#include "waveforms/state.h"

#include <gtest/gtest.h>

// A clean program state for the transient windows, also when every test runs in one process: the
// program-wide variables of this folder and of the folders it stands on (the capture's "Trans. Sync."
// among them), and no measurement window left hidden by an earlier test.
inline void ResetTransientProgramState()
{
    ResetProgramState();
    ResetSetupState();
    ResetMeasureState();
    ResetWaveformsState();
    ResetTransientsState();
    if (Forms::frmMeasLoaded()) delete Forms::frmMeas();
}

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
        ResetTransientProgramState();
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
