// The IEC 61000-4-13 sweep and resonance list replies as a source may send them: parsed into a sweep
// list and a resonance list, never beyond their room, the taken list replaced whole, and a list with a
// value that is no number not taken at all.
#include "fuzzsupport.h"
#include "compliance/iec413/iec413_results.h"
#include "io/rawreply.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ReplyFields reply = ReplyAnswer(QStringLiteral("iec413:sweep:curr?"), fuzz::Latin1(data, size)).Fields();
    SweepTable sweep;
    ResonanceTable resonance;
    // -1: a value that is no number, and the list is not read at all.
    const int points = TakeResultList(reply, sweep.current);
    if (points < -1 || points > kSweepCapacity) std::abort();
    const int found = ParseResultList(reply, resonance.frequency);
    if (found < -1 || found > kResonanceCapacity) std::abort();
    if (points >= 0 && (found < 0 || found > points)) std::abort();
    for (int i = std::max(points, 0) + 1; i <= kSweepCapacity; ++i)
        if (sweep.current[size_t(i)] != 0) std::abort();
    if (found < 0)
        for (float f : resonance.frequency)
            if (f != 0) std::abort();
    ResonancePointsFound(resonance);
    return 0;
}
