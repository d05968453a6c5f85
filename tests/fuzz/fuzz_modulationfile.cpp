// Modulation setting files.
#include "fuzzsupport.h"
#include "waveforms/modulation_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    ModulationRecords records{};
    QString error;
    ReadModulationFile(fuzz::WriteInputFile(fuzz::Bytes(data, size), QStringLiteral(".mod")), records, &error);
    return 0;
}
