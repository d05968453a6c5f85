#pragma once
// The unbalance window's tests: a three-phase AC source of the KQ series (new command syntax) at 230 V
// 50 Hz, the angles 0, 120 and 240, its output on; the fake source set up alike.
#include "fakesource/fakesource.h"
#include "core/globals.h"

inline void UseIec427SourceState()
{
    gPhaseMode = PhaseThree;
    for (size_t k = 0; k < 3; ++k) {
        gPhase[k].Voltage = 230;
        gPhase[k].PhaseAngle = float(120 * k);
    }
    gFreq = 50;
    gFreqMin = 45;
    gFreqMax = 65;
    gVacLowMax = 300;
    gVacHighMax = 300;
    gSeries = QStringLiteral("KQ");
    gFirmwareRevNum = 4.4f;
    gOutputOn = 1;
}

// The fake source as the program expects it: list timing on, idle, each phase at 230 V and its angle.
inline void UseIec427FakeSource(FakeSource& source)
{
    source.SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    source.SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
    for (int p = 1; p <= 3; ++p) {
        source.SelectPhase(p);
        source.SetPhaseValue(QStringLiteral("volt"), QStringLiteral("230"));
        source.SetPhaseValue(QStringLiteral("PHAS"), QString::number(120 * (p - 1)));
    }
    source.SelectPhase(1);
}
