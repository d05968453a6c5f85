// The watt-hour meter's replies: the elapsed time ("whm:etim?") and a total ("whm:who?").
#include "fuzzsupport.h"
#include "setup/watthour_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString reply = fuzz::Latin1(data, size);
    QString label;
    (void)ElapsedTimeText(reply, &label);
    (void)WattHourReading(reply);
    return 0;
}
