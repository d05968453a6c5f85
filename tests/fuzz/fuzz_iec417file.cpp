// DC ripple settings files (".417") as an operator may bring them from anywhere: read, and when read,
// written back and read again to the same settings.
#include "fuzzsupport.h"
#include "compliance/iec417/iec417_logic.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::WriteInputFile(fuzz::Bytes(data, size), QStringLiteral(".417"));
    Iec417Settings settings;
    Iec417UserTexts user;
    if (!ReadIec417File(path, settings, user)) return 0;
    if (!WriteIec417File(path, settings, user)) return 0;
    Iec417Settings again;
    Iec417UserTexts userAgain;
    if (!ReadIec417File(path, again, userAgain)) std::abort();
    if (again.PhaseMode != settings.PhaseMode || again.FreqMult != settings.FreqMult ||
        again.VDCNomSelect != settings.VDCNomSelect || again.TestTime != settings.TestTime ||
        again.DCVoltNom != settings.DCVoltNom)
        std::abort();
    return 0;
}
