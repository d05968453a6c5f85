// The locale sweep of the waveform window: period, offset and trigger phase typed in the locale's
// format, then a capture, send under a comma locale the bytes they send under "C".
#include "common/localesweep.h"
#include "fakesource/fakelink.h"
#include "measure/frmTMeas.h"
#include "measure/measfixture.h"
#include "measure/wavetrace.h"

#include <QLineEdit>

namespace {
class MeasLocaleSweep : public MeasFixture {};
} // namespace

TEST_F(MeasLocaleSweep, WaveformWindowSendsTheSameBytesUnderACommaLocale)
{
    const std::vector<LocaleCase> cases = {
        {"waveform capture", [] {
             FakeLink link;
             EXPECT_TRUE(link.UseLan());
             gOutputOn = 1;
             frmTMeas w;
             w.Form_Activate();
             link.Source().ClearLog();
             w.txtPeriod->setText(Typed("20.8"));
             w.txtPeriod_Enter();
             w.txtOffset->setText(Typed("-20.4"));
             w.txtTrigPhase->setText(Typed("90.5"));
             w.RetrieveWaveData();
             return link.Source().Lines() << CommaToPoint(w.txtPeriod->text()) << w.txtOffset->text();
         }},
    };
    ExpectSameBytesInBothLocales(cases, [this] {
        TearDown();
        SetUp();
    });
}
