// IEC 61000-4-13 result data files (".dat") as an operator may bring them from anywhere: read in every
// phase layout; a whole read written back reads again to the same tables.
#include "fuzzsupport.h"
#include "compliance/iec413/iec413_data.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = fuzz::Bytes(data, size);
    for (const QList<int>& phases : {QList<int>{0}, QList<int>{0, 1, 2}, QList<int>{0, 2}}) {
        Iec413ReportData record;
        Iec413ResultTables tables;
        const ResultRead read = ReadResultData(text, phases, record, tables);
        if (read.outcome != ResultReadOutcome::Read) continue;
        for (int rows : read.rows)
            if (rows < 0 || rows > kSweepCapacity) std::abort();
        Iec413ReportData again;
        Iec413ResultTables tablesAgain;
        const QByteArray written = ResultDataText(record, tables, phases);
        if (ReadResultData(written, phases, again, tablesAgain).outcome != ResultReadOutcome::Read) std::abort();
        if (ResultDataText(again, tablesAgain, phases) != written) std::abort();
    }
    return 0;
}
