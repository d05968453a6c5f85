// The read-back of the source's present settings, its waveform catalogue and the highest AC voltage of each
// phase, from replies the fuzz input gives, a line for each query: the first byte picks the model (and the
// output mode and phase mode the program holds), the rest is the source's replies. Whatever came, the
// read-back runs to its end, and every number it keeps is a finite one.
#include "fuzzsupport.h"
#include "link/modeltable.h"
#include "link/steadystate.h"
#include "scriptedbus.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    fuzz::EnsureApplication();
    const int code = FindModelRow(data[0] % 55) ? data[0] % 55 : 5;
    fuzz::ScriptedBus bus(fuzz::Bytes(data + 1, size - 1));
    fuzz::ConnectTo(bus, code);
    SetModelParameters(code);
    gPhaseMode = data[0] & 0x80 ? PhaseSingle : PhaseThree;
    ReadSteadyState(gModelIndex);
    ReadMaxAcVoltage(3);
    if (!fuzz::Finite(gFreq) || !fuzz::Finite(gCurrProtDelay)) std::abort();
    for (const float v : gMaxAcVolt)
        if (!fuzz::Finite(v)) std::abort();
    for (const auto& p : gPhase)
        if (!fuzz::Finite(p.Voltage) || !fuzz::Finite(p.PhaseAngle)) std::abort();
    fuzz::Disconnect();
    return 0;
}
