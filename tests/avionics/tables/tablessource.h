#pragma once
// The program-wide settings the test-table windows are tested on: a three-phase AC source at 60 Hz with
// 115 V (28 V DC) and 10 A on each phase at 0, 240 and 120 degrees, ranges of 300 V and 45 to 1000 Hz, the
// waveform option, and the revisions the windows start with at their defaults (a window closed by an
// earlier test stores its own).
#include "avionics/tables/state.h"
#include "core/globals.h"

inline void SetTablesSource()
{
    ResetAvionicsTablesState();
    gOutputMode = ModeAc;
    gPhaseMode = PhaseThree;
    gSeries = QStringLiteral("KQ");
    gVacLowMax = gVacHighMax = gVdcLowMax = gVdcHighMax = 300;
    gFreqMin = 45;
    gFreqMax = 1000;
    gArbDownloadDelay = 1;
    for (size_t p = 0; p < 3; ++p) {
        gPhase[p].Voltage = 115;
        gPhase[p].DcOffset = 28;
        gPhase[p].CurrLimit = 10;
        gPhase[p].PhaseAngle = float(p == 0 ? 0 : p == 1 ? 240 : 120);
    }
    gFreq = 60;
    gOption[OptAdv] = 1;
}
