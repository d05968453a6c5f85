// Measurement data files of the test-table windows ("MeasData_<standard>_<frequency>.txt"): read, shown in
// the harmonic tables, and a whole read written back reads again to the same file (values not taken, the
// empty items, included).
#include "avionics/tables/tables_datafile.h"
#include "avionics/tables/tables_do160.h"
#include "fuzzsupport.h"

#include <cstdlib>

namespace {

void ReadShowAndWriteBack(const QByteArray& bytes, const MeasProfile& m)
{
    QString error;
    bool spectrum = false;
    const auto file = ReadMeasDataFile(bytes, m, &error, &spectrum);
    if (!file) return;
    MeasRecord record;
    ApplyMeasDataFile(record, *file, false, true);
    for (size_t p = 0; p < 3; ++p) {
        record.tables[p] = InitSpectrumGrid(m);
        DisplaySpectrumGrid(record.tables[p], record.harm[p], 400.0f, m.harmonicOrders, record.voltHarm[p]);
    }
    const QByteArray written = MeasDataFileText(record, m);
    const auto again = ReadMeasDataFile(written, m, &error);
    if (!again) std::abort();
    MeasRecord back;
    ApplyMeasDataFile(back, *again, false, true);
    if (MeasDataFileText(back, m) != written) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    ReadShowAndWriteBack(bytes, Ms704MeasProfile());
    // The DO-160 files: 41 current and 41 voltage values per phase.
    ReadShowAndWriteBack(bytes, Do160MeasProfile());
    return 0;
}
