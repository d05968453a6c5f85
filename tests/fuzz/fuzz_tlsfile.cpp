// Transient list files (".tls").
#include "fuzzsupport.h"
#include "transients/trans_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    for (const bool singlePhase : {false, true}) {
        TransientListFile list;
        QString error;
        ParseTransientList(bytes, list, singlePhase, &error);
    }
    return 0;
}
