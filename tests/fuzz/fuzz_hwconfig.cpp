// The read-back of the source's hardware configuration (limits, fitted ranges, options, phases, impedance
// limits, remote inhibit, power-on setup) from replies the fuzz input gives, a line for each query: the
// first byte picks the model, the rest is the source's replies. Whatever came, the read-back runs to its
// end, and every limit it keeps is a finite number; the range limits are read again on their own.
#include "fuzzsupport.h"
#include "link/hwconfig.h"
#include "link/modeltable.h"
#include "scriptedbus.h"

#include <cstdlib>
#include <exception>

namespace {

void CheckLimits()
{
    for (const float v : {gFreqMin, gFreqMax, gVacLowMax, gVacHighMax, gVacOptMax, gVdcLowMax, gVdcHighMax,
                          gVdcNegLowMax, gVdcNegHighMax, gImax, gModelPhaseAngle, gImpRealMax, gImpRealMin,
                          gImpReacMax, gImpReacMin, gPonFreq})
        if (!fuzz::Finite(v)) std::abort();
    for (const auto* a : {&gPonVolt, &gPonCurr, &gPonAngle, &gMaxAcVolt})
        for (const float v : *a)
            if (!fuzz::Finite(v)) std::abort();
    for (const float v : gUserLimits)
        if (!fuzz::Finite(v)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    fuzz::EnsureApplication();
    const QByteArray script = fuzz::Bytes(data + 1, size - 1);
    const int code = FindModelRow(data[0] % 55) ? data[0] % 55 : 5;
    {
        fuzz::ScriptedBus bus(script);
        fuzz::ConnectTo(bus, code);
        SetModelParameters(code);
        ReadHardwareConfig(gModelIndex);
        CheckLimits();
        fuzz::Disconnect();
    }
    {
        fuzz::ScriptedBus bus(script);
        fuzz::ConnectTo(bus, code);
        SetModelParameters(code);
        try {
            ReadRangeLimits();
        } catch (const std::exception&) {
            // It traps nothing (a reply of two fields and no third raises): its callers trap at their
            // handler's boundary.
        }
        ClampUserLimits();
        CheckLimits();
        fuzz::Disconnect();
    }
    return 0;
}
