// A query's answer read in each of its forms: a reading, fields of readings, a state word, the relay, a
// completion, the event status register, an error entry, the options, the identity and the catalogue.
#include "fuzzsupport.h"
#include "io/queryanswer.h"
#include "io/rawreply.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzz::Latin1(data, size);
    const QueryAnswer answer = ReplyAnswer(QStringLiteral("meas:volt?"), text);
    const SourceReading reading = answer.Reading();
    // A reading taken is a value the one rule takes, and gives the number as written; one not taken gives none.
    if (reading.Taken() != ReplyReading(text).has_value()) std::abort();
    if (reading.Taken() == reading.AsWritten().isEmpty()) std::abort();
    (void)reading.Cause();
    (void)reading.SentText();
    (void)reading.Whole();
    const ReplyFields fields = answer.Fields();
    for (const SourceReading& f : fields.Readings()) (void)f.Value();
    if (fields.AllReadings() == fields.AsWritten().isEmpty()) std::abort();
    (void)answer.State().StartsWith(QStringLiteral("IDLE"));
    (void)answer.Relay().Closed();
    (void)answer.Opc().Complete();
    const int bits = answer.Esr().ErrorBits();
    if (bits & ~0x3C) std::abort();
    (void)answer.Entry().Code();
    (void)answer.Options().FlagSet(1);
    (void)answer.Identity().Field(1);
    (void)answer.Catalogue().Names();
    (void)answer.WithoutFirstResponse().Fields().Count();
    (void)answer.LeadingField().Reading().Cause();
    return 0;
}
