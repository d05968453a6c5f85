// The test-table windows' INI grid files (test tables and step files, both key spellings, the DO-160 format,
// the Airbus cell reading) and the user test-library list. The step times computed from a step table, and
// the table as a run checks and sends it, are the target "gridtablesrun".
#include "avionics/tables/tables_airbus.h"
#include "avionics/tables/tables_logic.h"
#include "fuzzsupport.h"
#include "platform/system/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray bytes = fuzz::Bytes(data, size);
    // Read as the table files are: by their own bound.
    const IniFile ini(fuzz::WriteInputFile(bytes, QStringLiteral(".ini")), kMaxGridFileBytes);
    GridTable table;
    if (ReadGridData(ini, GridFileKind::TestTable, 12, table, nullptr)) (void)table.Cell(1, table.Cols());
    if (ReadGridData(ini, GridFileKind::StepFile, 25, table, nullptr)) (void)table.Cell(table.Rows(), 1);
    // The DO-160 step files: "Freq" like any column, cells of up to 1024 characters.
    if (ReadGridData(ini, GridFileKind::StepFile, 25, table, nullptr, Do160Profile().stepFileFormat))
        (void)table.Cell(table.Rows(), 1);
    // The Airbus reading of step-file values.
    if (ReadGridData(ini, GridFileKind::StepFile, 25, table, nullptr, nullptr, &AirbusStepCellFromFile))
        (void)table.Cell(table.Rows(), 1);
    (void)DetectKeySpelling(ini);
    (void)ParseUserLibraryList(bytes);
    return 0;
}
