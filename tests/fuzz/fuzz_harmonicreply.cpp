// The source's harmonic list replies (amplitudes, and phases of old and new firmware).
#include "fuzzsupport.h"
#include "measure/harmonic_logic.h"
#include "io/rawreply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QueryAnswer reply = ReplyAnswer(QStringLiteral("fetch:arr:curr:harm:phas?"), fuzz::Latin1(data, size));
    QString error;
    (void)ParseHarmonicList(reply.Fields(), &error);
    for (const float firmware : {1.0f, 1.14f})
        for (const int quantity : {0, 1}) (void)ParseHarmonicList(HarmonicPhaseReplyList(reply, firmware, quantity).Fields(), &error);
    return 0;
}
