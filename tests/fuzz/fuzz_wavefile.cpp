// Captured waveform files (".wfd").
#include "fuzzsupport.h"
#include "measure/wave_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString error;
    ReadWaveFileText(fuzz::Bytes(data, size), &error);
    return 0;
}
