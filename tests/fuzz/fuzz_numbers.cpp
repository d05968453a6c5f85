// Numeric replies and number texts: the point-decimal reads of replies and files, the locale-aware reads,
// the entry-box reads, the event status register and the error entry's number, and their integer conversions.
#include "fuzzsupport.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/roundhalfeven.h"
#include "platform/leadingnumber.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzz::Latin1(data, size);
    bool digits = false;
    RoundHalfEven(LeadingNumber(text, &digits));
    LeadingInteger(text);
    IsPointNumber(text);
    // A text that is one integer as a whole begins with that integer's digits.
    if (IsIntegerText(text)) {
        LeadingInteger(text, &digits);
        if (!digits) std::abort();
    }
    RoundHalfEven(ToSingle(text));
    float f = 0;
    TryParseSingle(text, f);
    RoundHalfEven(EntrySingle(text));   // entry boxes: either decimal character
    EsrErrorBits(text);
    // An error entry named by no number is never one the queue's read takes as its end (a number of 0).
    if (ErrorEntryUnnamed(text)) {
        LeadingNumber(text, &digits);
        if (digits || text.trimmed().isEmpty()) std::abort();
    }
    return 0;
}
