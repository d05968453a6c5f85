// Capture files (".wfd") as the IEC 61000-4-27 window reads them: any kind, any count; what is read is
// never more than the window's 2047 triples, and a mark of the phases not captured reads as written.
#include "fuzzsupport.h"
#include "compliance/iec427/iec427_logic.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString error;
    const std::optional<Iec427Capture> c = ReadCaptureFile(fuzz::Bytes(data, size), &error);
    if (!c) return 0;
    if (c->count < 0 || c->count > kTracePoints || c->triples.size() != size_t(c->count) * 3) std::abort();
    // A phase read as not captured is one the writer's mark names: written again, the mark reads back alike.
    if (const QString mark = UncapturedPhasesText(c->captured); !mark.isEmpty() && CapturedPhasesOfMark(mark) != c->captured)
        std::abort();
    return 0;
}
