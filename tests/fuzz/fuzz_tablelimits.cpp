// The test-table windows' distortion-limits files: the MIL-STD-704 sets by digit and the ABD0100.1.8
// tables by letter, read into the limit texts of the THD box and the harmonic tables.
#include "avionics/tables/profiles.h"
#include "avionics/tables/tables_abd.h"
#include "avionics/tables/tables_meas.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const QString path = fuzz::WriteInputFile(fuzz::Bytes(data, size), QStringLiteral(".ini"));
    SpectrumTable table = InitSpectrumGrid(AbdMeasProfile());
    for (int code : {0, 1, 3}) ApplyOrderLimits(table, LoadDistortionLimits(*Ms704Profile().measurement, path, code));
    for (int set : {0, 5, 6}) {
        const DistortionLimits limits = LoadDistortionLimits(AbdMeasProfile(), path, set);
        ApplyOrderLimits(table, limits);
        (void)limits.thd.size();
    }
    return 0;
}
