#pragma once
// Program state of a source with the limits the sequencer tests use.
#include "core/globals.h"
#include "io/programreset.h"

// After ResetProgramState: low 150 V, high 300 V, optional 600 V; 16 to 905 Hz; 30 A; 60 Hz and a 5 A
// limit on every phase; a single-unit model with the new syntax; the title "KQZT".
inline void SetSequencerSource()
{
    ResetProgramState();
    gVacLowMax = 150;
    gVacHighMax = 300;
    gVacOptMax = 600;
    gFreqMin = 16;
    gFreqMax = 905;
    gFreq = 60;
    gImax = 30;
    gModelIndex = 1;
    gFirmwareRevNum = 4.4f;
    gAppTitle = QStringLiteral("KQZT");
    for (auto& ph : gPhase) ph.CurrLimit = 5;
}
