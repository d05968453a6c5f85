// The IEC 61000-4-13 sweep and resonance list replies as a source may send them: parsed into a sweep
// list and a resonance list, never beyond their room, and the taken list replaced whole.
#include "fuzzsupport.h"
#include "compliance/iec413/iec413_results.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString reply = fuzz::Latin1(data, size);
    SweepTable sweep;
    ResonanceTable resonance;
    const int points = TakeResultList(reply, sweep.current);
    if (points < 0 || points > kSweepCapacity) std::abort();
    const int found = ParseResultList(reply, resonance.frequency);
    if (found < 0 || found > kResonanceCapacity || found > points) std::abort();
    for (int i = points + 1; i <= kSweepCapacity; ++i)
        if (sweep.current[size_t(i)] != 0) std::abort();
    ResonancePointsFound(resonance);
    return 0;
}
