// Arbitrary waveform files (".abw").
#include "fuzzsupport.h"
#include "waveforms/waveformfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    static ArbPoints points;
    ReadAbwFile(fuzz::WriteInputFile(fuzz::Bytes(data, size), QStringLiteral(".abw")), points);
    return 0;
}
