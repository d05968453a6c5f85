// IEC 61000-4-27 setup files and class tables (".427") as an operator may bring them from anywhere: read,
// and when read, written back and read again to the same settings.
#include "fuzzsupport.h"
#include "compliance/iec427/iec427_logic.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString error;
    const std::optional<Iec427Setup> setup = ReadSetupFile(fuzz::Bytes(data, size), &error);
    if (!setup) {
        if (error.isEmpty()) std::abort();   // a refused file always says why
        return 0;
    }
    const std::optional<Iec427Setup> again = ReadSetupFile(WriteSetupFile(*setup), &error);
    if (!again || again->frequency != setup->frequency || again->eutClass != setup->eutClass
        || again->tests != setup->tests || again->criterion != setup->criterion || again->unom != setup->unom)
        std::abort();
    return 0;
}
