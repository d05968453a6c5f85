// The test-table windows' INI grid files (test tables and step files, both key spellings), the user
// test-library list, and the step times computed from what was read (also with the Airbus cell reading).
// A step table as a run checks and sends it is the target "gridtablesrun".
#include "avionics/tables/steptiming.h"
#include "avionics/tables/tables_airbus.h"
#include "avionics/tables/tables_logic.h"
#include "fuzzsupport.h"
#include "platform/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray bytes = fuzz::Bytes(data, size);
    // Read as the table files are: by their own bound.
    const IniFile ini(fuzz::WriteInputFile(bytes, QStringLiteral(".ini")), kMaxGridFileBytes);
    GridTable table;
    if (ReadGridData(ini, GridFileKind::TestTable, 12, table, nullptr)) (void)table.Cell(1, table.Cols());
    if (ReadGridData(ini, GridFileKind::StepFile, 25, table, nullptr)) {
        (void)TotalTestTime(table, 1, table.Rows());
        (void)StepTimeText(table, 1);
        (void)LinkedRangeEnd(table, 1);
    }
    // The DO-160 step files: "Freq" like any column, cells of up to 1024 characters.
    if (ReadGridData(ini, GridFileKind::StepFile, 25, table, nullptr, Do160Profile().stepFileFormat))
        (void)StepTimeText(table, 1);
    // The Airbus reading of step-file values.
    if (ReadGridData(ini, GridFileKind::StepFile, 25, table, nullptr, nullptr, &AirbusStepCellFromFile))
        (void)TotalTestTime(table, 1, table.Rows());
    (void)DetectKeySpelling(ini);
    (void)ParseUserLibraryList(bytes);
    return 0;
}
