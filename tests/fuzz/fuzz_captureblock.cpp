// The capture's block reply: a definite-length block of samples, binary or hexadecimal. A block read as
// whole holds each sample as the single read gives it; one read as unreadable names the first sample the
// single read refuses, and every one before it is a number.
#include "fuzzsupport.h"
#include "link/waveformtransfer.h"
#include "measure/wave_logic.h"

#include <cstdlib>

namespace {

void CheckBlock(const QByteArray& bytes, bool hex, int first, int count)
{
    const DecodedBlock block = DecodeSampleBlock(bytes, hex, first, count);
    if (block.status != BlockStatus::Whole && block.status != BlockStatus::Unreadable) {
        if (!block.samples.empty()) std::abort();
        return;
    }
    const int k = hex ? 8 : 4;
    const qsizetype start = 2 + (bytes[1] - '0') + qsizetype(first) * k;
    const int checked = block.status == BlockStatus::Whole ? count : block.unreadable;
    if (block.status == BlockStatus::Whole && block.samples.size() != size_t(count)) std::abort();
    if (block.status == BlockStatus::Unreadable) {
        if (!block.samples.empty() || block.unreadable < 0 || block.unreadable >= count) std::abort();
        const QByteArrayView field = QByteArrayView(bytes).sliced(start + qsizetype(block.unreadable) * k, k);
        if (TryDecodeSingle(field, hex) || field != block.unreadableBytes) std::abort();
        UnreadableSampleText(block, count);
    }
    for (int i = 0; i < checked; ++i) {
        const std::optional<float> v = TryDecodeSingle(QByteArrayView(bytes).sliced(start + qsizetype(i) * k, k), hex);
        if (!v || (block.status == BlockStatus::Whole && *v != block.samples[size_t(i)])) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    for (const bool hex : {false, true}) {
        CheckBlock(bytes, hex, 0, kWaveMaxSamples);
        CheckBlock(bytes, hex, 1000, 24);
        CheckBlock(bytes, hex, 0, 2);
    }
    return 0;
}
