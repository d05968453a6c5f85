// Harmonic replies of the test-table windows' measurement ("fetc:arr:curr:harm?").
#include "avionics/tables/tables_meas.h"
#include "fuzzsupport.h"
#include "io/rawreply.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<float> harm(kHarmonicValues, 0.0f);
    SplitHarmonicReply(ReplyAnswer(QStringLiteral("fetc:arr:curr:harm?"), QString::fromLatin1(fuzz::Bytes(data, size))).Fields(), harm);
    return 0;
}
