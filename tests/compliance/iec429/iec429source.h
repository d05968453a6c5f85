#pragma once
// The DC dips window's tests: a single-phase source in DC mode at 24 V with its output on, the new
// command syntax, and the DC ranges of the model.
#include "core/globals.h"

inline void UseDcDipsSourceState()
{
    gPhaseMode = PhaseSingle;
    gOutputMode = ModeDc;
    gVdcLowMax = 220;
    gVdcHighMax = 440;
    gPhase[0].DcOffset = 24;
    gSeries = QStringLiteral("KQ");
    gModelIndex = 0;
    gFirmwareRevNum = 4.4f;
    gOutputOn = 1;
}
