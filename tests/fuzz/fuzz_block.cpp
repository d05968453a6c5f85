// Binary replies: definite-length blocks ("#<n><length><data>"), oscilloscope traces and the hex and
// binary singles of waveform data.
#include "fuzzsupport.h"
#include "link/streamtransport.h"
#include "link/waveformtransfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    DefiniteBlockSize(bytes);
    ResampleScopeTrace(bytes);
    DecodeSingle(QByteArrayView(bytes).first(qMin<qsizetype>(bytes.size(), 8)), false);
    DecodeSingle(QByteArrayView(bytes).first(qMin<qsizetype>(bytes.size(), 8)), true);
    DecodeSingle(QString::fromLatin1(bytes), true);
    return 0;
}
