// List transient files (".trl").
#include "fuzzsupport.h"
#include "transients/rawlist_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RawListSettings settings;
    static ListData lists;
    ClearListData(lists);
    QString error;
    if (ParseTrlFile(fuzz::Bytes(data, size), settings, lists, &error)) TrlFileData(settings, lists);
    return 0;
}
