// Grid files (".seq", ".411_Dips", ".htd", ...).
#include "fuzzsupport.h"
#include "platform/grid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    static Grid* grid = new Grid;
    grid->setMaxCols(3);
    grid->setMaxRows(3);
    if (grid->fromFileData(fuzz::Bytes(data, size))) grid->toFileData(false);
    return 0;
}
