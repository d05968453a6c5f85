// The watt-hour meter's replies: the elapsed time ("whm:etim?") and a total ("whm:who?").
#include "fuzzsupport.h"
#include "setup/watthour_logic.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString reply = fuzz::Latin1(data, size);
    QString label;
    (void)ElapsedTimeText(reply, &label);
    // A total that is a reading is named by no "sent" text, and one that is none by one (a reply at all).
    if (WattHourReading(reply).has_value() == !WattHourSentText(reply).isEmpty() && !reply.trimmed().isEmpty()) std::abort();
    return 0;
}
