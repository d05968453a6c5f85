// Captured waveform files (".wfd"), with the mark of the phases a capture did not give: a phase read as
// not captured is one the writer's mark names, and written again the mark reads back alike.
#include "fuzzsupport.h"
#include "measure/wave_logic.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString error;
    const std::optional<WaveFile> f = ReadWaveFileText(fuzz::Bytes(data, size), &error);
    if (!f) return 0;
    if (const QString mark = UncapturedPhasesText(f->captured); !mark.isEmpty() && CapturedPhasesOfMark(mark) != f->captured)
        std::abort();
    return 0;
}
