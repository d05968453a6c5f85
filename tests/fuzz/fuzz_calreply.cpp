// The source's calibration replies: coefficients, measurement calibration, output impedance read-backs
// and the DC range.
#include "calibration/calcoefficients.h"
#include "calibration/calmeas_logic.h"
#include "calibration/calocis_logic.h"
#include "calibration/caloutput_logic.h"
#include "fuzzsupport.h"
#include "io/rawreply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const QueryAnswer reply = ReplyAnswer(QStringLiteral("cal:volt:hran?"), fuzz::Latin1(data, size));
    for (const CalDialect dialect : {CalDialect::Old, CalDialect::New}) {
        CalCoefficientSet set(dialect);
        for (const CalRow& row : CalReadRows(dialect, 0)) StoreCalReply(set, row, reply);
    }
    SplitMeasCalReply(reply);
    OcisReadBackToScroll(reply.Reading(), true);
    OcisReadBackToScroll(reply.Reading(), false);
    OcisReadBackText(reply.Reading());
    DcSliderMaximum(reply.Reading());
    return 0;
}
