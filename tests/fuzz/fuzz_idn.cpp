// The identification reply ("*IDN?") as the source sends it.
#include "fuzzsupport.h"
#include "link/idn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString reply = fuzz::Latin1(data, size);
    QString model;
    InterpretIdnReply(reply, model);
    ParseIdnSerialAndRev(reply);
    SeriesOfIdnModel(ParseIdnModel(reply));
    CountFields(reply);
    return 0;
}
