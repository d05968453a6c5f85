// Binary replies: definite-length blocks ("#<n><length><data>"), oscilloscope traces and the hex and
// binary singles of waveform data (the single read with its check and with 0 for no sample agree).
#include "fuzzsupport.h"
#include "io/streamtransport.h"
#include "link/waveformtransfer.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    DefiniteBlockSize(bytes);
    ResampleScopeTrace(bytes);
    for (const bool hex : {false, true}) {
        const QByteArrayView field = QByteArrayView(bytes).first(qMin<qsizetype>(bytes.size(), 8));
        const std::optional<float> checked = TryDecodeSingle(field, hex);
        const float plain = DecodeSingle(field, hex);
        if (checked ? plain != *checked : plain != 0.0f) std::abort();
    }
    DecodeSingle(QString::fromLatin1(bytes), true);
    return 0;
}
