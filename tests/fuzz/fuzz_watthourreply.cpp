// The watt-hour meter's replies: the elapsed time ("whm:etim?") and a total ("whm:who?").
#include "fuzzsupport.h"
#include "setup/watthour_logic.h"
#include "io/rawreply.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzz::Latin1(data, size);
    const QueryAnswer reply = ReplyAnswer(QStringLiteral("whm:who?"), text);
    QString label;
    (void)ElapsedTimeText(reply.Fields(), &label);
    // A total that is a reading is named by no "sent" text, and one that is none by one (a reply at all).
    const SourceReading total = reply.Reading();
    if (WattHourReading(total).has_value() == !WattHourSentText(total).isEmpty() && !text.trimmed().isEmpty()) std::abort();
    return 0;
}
