// The source's harmonic list replies (amplitudes, and phases of old and new firmware).
#include "fuzzsupport.h"
#include "measure/harmonic_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString reply = fuzz::Latin1(data, size);
    std::array<float, kHarmonics> values{};
    ParseHarmonicList(reply, values);
    for (const float firmware : {1.0f, 1.14f})
        for (const int quantity : {0, 1}) ParseHarmonicList(HarmonicPhaseReplyList(reply, firmware, quantity), values);
    return 0;
}
