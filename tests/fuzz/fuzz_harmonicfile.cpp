// Harmonic data files (".hmd").
#include "fuzzsupport.h"
#include "measure/harmonic_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString error;
    ReadHarmonicFile(fuzz::Bytes(data, size), &error);
    return 0;
}
