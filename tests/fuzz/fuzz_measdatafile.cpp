// Measurement data files of the test-table windows ("MeasData_<standard>_<frequency>.txt").
#include "avionics/tables/tables_datafile.h"
#include "avionics/tables/tables_do160.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString error;
    const QByteArray bytes = fuzz::Bytes(data, size);
    if (const auto file = ReadMeasDataFile(bytes, Ms704MeasProfile(), &error)) {
        MeasRecord record;
        ApplyMeasDataFile(record, *file, false, true);
    }
    // The DO-160 files: 41 current and 41 voltage values per phase.
    bool spectrum = false;
    if (const auto file = ReadMeasDataFile(bytes, Do160MeasProfile(), &error, &spectrum)) {
        MeasRecord record;
        ApplyMeasDataFile(record, *file, false, true);
    }
    return 0;
}
