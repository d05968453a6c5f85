// The locale sweep of the modulation window: voltage and frequency runs from the window's own texts and
// numbers typed in the locale's format send under a comma locale the bytes they send under "C".
#include "common/localesweep.h"
#include "sourcewindowtest.h"
#include "waveforms/frmModulation.h"

#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace {

class ModulationLocaleSweep : public SourceWindowTest {
protected:
    void Limits()
    {
        gVacLowMax = 150;
        gVacHighMax = 300;
        gVdcLowMax = 212;
        gVdcHighMax = 425;
        gFreqMin = 16;
        gFreqMax = 905;
        gFreq = 60;
        gModelIndex = 1;
        gSeries = "KQ";
        gOption[OptAdv] = 1;
        gOutputOn = 1;
        for (PhaseSetting& p : gPhase) p.Voltage = 120;
    }
};

} // namespace

TEST_F(ModulationLocaleSweep, RunsSendTheSameBytesUnderACommaLocale)
{
    auto run = [](int tab, const char* depth) {
        FakeLink source;
        EXPECT_TRUE(source.UseLan());
        frmModulation w;
        w.tabModulation->setCurrentIndex(tab);
        w.txtModDepth[size_t(tab)]->setText(Typed(depth));
        w.txtRunTime[size_t(tab)]->setText(Typed("0.5"));
        source.Source().ClearLog();
        w.cmdStart->click();
        return SettledSourceCommands(source.Source());
    };
    const std::vector<LocaleCase> cases = {
        {"voltage modulation", [&] { return run(0, "5.5"); }},
        {"frequency modulation", [&] { return run(1, "0.5"); }},
    };
    ExpectSameBytesInBothLocales(cases, [this] {
        TearDown();
        SetUp();
        Limits();
    });
}
