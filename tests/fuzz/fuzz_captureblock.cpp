// The capture's block reply: a definite-length block of samples, binary or hexadecimal.
#include "fuzzsupport.h"
#include "measure/wave_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    for (const bool hex : {false, true}) {
        DecodeSampleBlock(bytes, hex, 0, kWaveMaxSamples);
        DecodeSampleBlock(bytes, hex, 1000, 24);
    }
    return 0;
}
