// Transient list files (".tls"). Every cell of a file's rows that passes the run's cell check is, where
// the program reads it as a number, a number or blank.
#include "fuzzsupport.h"
#include "transients/trans_file.h"

#include "core/conversions.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    for (const bool singlePhase : {false, true}) {
        TransientListFile list;
        QString error;
        if (!ParseTransientList(bytes, list, singlePhase, &error)) continue;
        TransientContext ctx;
        TransientTable table;
        for (int r = 1; r <= list.rows.size() && r <= kTransientRows; ++r) table.rows[size_t(r)] = list.rows[r - 1];
        for (int r = 1; r <= kTransientRows; ++r) {
            CheckTransientCell(table, r, ColType, ctx);
            for (int c : {int(ColDuration), int(ColVoltage), int(ColFrequency), int(ColRepeat), int(ColStartPhase)}) {
                if (!CheckTransientCell(table, r, c, ctx).isEmpty()) continue;
                const QString& cell = table.at(r, c);
                float value = 0;
                if (!cell.trimmed().isEmpty() && !TryParseSingle(cell, value)) std::abort();
            }
        }
    }
    return 0;
}
