// IEC 61000-4-13 test files (".413") as an operator may bring them from anywhere: read, and when read,
// written back and read again to the same settings.
#include "fuzzsupport.h"
#include "compliance/iec413/iec413_logic.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::WriteInputFile(fuzz::Bytes(data, size), QStringLiteral(".413"));
    Iec413Settings settings;
    Iec413FileExtras extras;
    if (!ReadTestFile(path, settings, extras)) return 0;
    Iec413FileUserData user;
    user.testedBy = extras.testedBy.value_or(QString());
    user.preTestDelay = extras.preTestDelay;
    if (!WriteTestFile(path, settings, user)) return 0;
    Iec413Settings again;
    Iec413FileExtras extrasAgain;
    if (!ReadTestFile(path, again, extrasAgain)) std::abort();
    // Levels go through "#0.00" for most keys, so only the integers must come back exactly.
    if (again.FCURV_DWE != settings.FCURV_DWE || again.INDHARM_PHS != settings.INDHARM_PHS
        || again.MEISTERFREQ.step != settings.MEISTERFREQ.step)
        std::abort();
    return 0;
}
