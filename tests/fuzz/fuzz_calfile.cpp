// Calibration data files (".cal").
#include "calibration/calfile.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const QString path = fuzz::WriteInputFile(fuzz::Bytes(data, size), QStringLiteral(".cal"));
    for (const CalDialect dialect : {CalDialect::Old, CalDialect::New}) {
        CalCoefficientSet set(dialect);
        LoadCalFile(set, path);
    }
    return 0;
}
