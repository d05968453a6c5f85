// Numeric replies and number texts: the point-decimal reads of replies and files, the locale-aware reads,
// the entry rule and what its refusal says, the event status register and the error entry's number, and their integer conversions.
#include "fuzzsupport.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/roundhalfeven.h"
#include "platform/widgets/entrynumber.h"
#include "platform/system/leadingnumber.h"

#include <cstdlib>
#include <optional>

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
    // A reply's number: what reads as a reading is one (finite, below SCPI's codes), and what a number that
    // is no reading stands for is named.
    float reply = 0;
    if (TryReplySingle(text, reply) && !IsReadingValue(double(reply))) std::abort();
    double read = 0;
    if (IsReplyNumberText(text, &read) && IsReadingValue(read) != ReplyNoReadingMeaning(text).isEmpty()) std::abort();
    // The text check is stricter than the files' read: what it takes, that read takes alike.
    if (IsReplyNumberText(text, &read) && !ReadPointNumber(text, nullptr)) std::abort();
    if (const std::optional<double> reading = ReplyReading(text); reading && !IsReadingValue(*reading)) std::abort();
    for (qsizetype k = 0; k < 3; ++k) ReplyFieldReading(text, k);
    ReplyWholeReading(text);
    // A field read by its leading number: a reading, and the same as the whole when the whole is one.
    if (const std::optional<double> lead = ReplyLeadingReading(text)) {
        if (!IsReadingValue(*lead)) std::abort();
        if (const std::optional<double> whole = ReplyReading(text); whole && *whole != *lead) std::abort();
    }
    if (QuotedReply(text).size() > 4 * kReplyQuoteLength + 3) std::abort();
    RoundHalfEven(ToSingle(text));
    float f = 0;
    TryParseSingle(text, f);
    // Entries: a text either decimal mark reads as a number holds no grouping mark, and a text without
    // a mark reads alike under both.
    double point = 0, comma = 0;
    const bool byPoint = ReadEntryNumber(text, QChar(u'.'), point);
    const bool byComma = ReadEntryNumber(text, QChar(u','), comma);
    const qsizetype marks = text.count(u'.') + text.count(u',');
    if ((byPoint || byComma) && marks > 1) std::abort();
    if (marks == 0 && (byPoint != byComma || (byPoint && point != comma))) std::abort();
    // A refused entry is said, a number is not.
    for (const QChar mark : {QChar(u'.'), QChar(u',')}) {
        double v = 0;
        if (EntryNumberRefusal(text, mark).isEmpty() != ReadEntryNumber(text, mark, v)) std::abort();
    }
    EsrErrorBits(text);
    // An error entry named by no number is never one the queue's read takes as its end (a number of 0).
    if (ErrorEntryUnnamed(text)) {
        LeadingNumber(text, &digits);
        if (digits || text.trimmed().isEmpty()) std::abort();
    }
    return 0;
}
