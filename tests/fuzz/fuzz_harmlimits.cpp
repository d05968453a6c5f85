// Harmonic limit files (".hlm") and the source's harmonic spectrum replies.
#include "compliance/harmlimits/harmlimits_logic.h"
#include "fuzzsupport.h"
#include "io/rawreply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray bytes = fuzz::Bytes(data, size);
    HarmLimitFile file;
    if (ParseLimitFile(bytes, file)) LimitFileData(file.comment, file.paramType, file.kinds, file.values);
    HarmSpectrum spectrum{};
    ParseHarmonicReply(ReplyAnswer(QStringLiteral("meas:arr:volt:harm?"), QString::fromLatin1(bytes)).Fields(), spectrum);
    return 0;
}
