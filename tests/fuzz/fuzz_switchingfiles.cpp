// Switching-transient table files and user test files (".ABD0100_1_8") as an operator may bring them.
#include "fuzzsupport.h"
#include "avionics/switching/switching_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::WriteInputFile(fuzz::Bytes(data, size), QStringLiteral(".ABD0100_1_8"));
    SwitchingTable table;
    QString error;
    if (ReadTransientTable(path, table, &error))
        for (int type = 1; type <= 11; ++type) TableTypeRows(table, type, 5);
    for (int rows : {1, 4, 5}) {
        UserTestFile file;
        ReadUserTestFile(path, rows, rows == 1, file, &error);
    }
    return 0;
}
