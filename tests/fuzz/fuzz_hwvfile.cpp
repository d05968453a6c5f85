// Harmonic waveform files (".hwv").
#include "fuzzsupport.h"
#include "waveforms/waveformfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    HarmonicTable table{};
    QString error;
    ReadHwvFile(fuzz::WriteInputFile(fuzz::Bytes(data, size), QStringLiteral(".hwv")), table, &error);
    return 0;
}
