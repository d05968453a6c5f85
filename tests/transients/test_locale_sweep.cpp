// The locale sweep of the transient and sequencer windows: a run from cells and boxes written in the
// locale's format sends under a comma locale the bytes it sends under "C".
#include "sourcelog.h"
#include "seqfixture.h"
#include "transfixture.h"

#include "common/localesweep.h"
#include "fakesource/fakelink.h"
#include "shell/forms.h"
#include "io/transports.h"
#include "platform/clock.h"
#include "platform/grid.h"
#include "platform/msgbox.h"
#include "transients/frmSequencer.h"
#include "transients/frmTrans.h"
#include "transients/seq_logic.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

class TransLocaleSweep : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        SetMsgBoxResponder({});
        Forms::Clear();
        ResetInterfaceObjects();
        Clock::SetSpeed(1);
    }
    static void Reset()
    {
        ResetInterfaceObjects();
        ResetTransientProgramState();
        SetTransientSourceLimits();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        gSeries = "KQ";
        gOutputOn = 1;
        gImax = 30;
        for (auto& ph : gPhase) ph.CurrLimit = 5;
        Clock::SetSpeed(20);
        SetMsgBoxResponder([](const MsgBoxRequest&) { MsgBoxAnswer a; a.button = vbOK; return a; });
        ClearMsgBoxLog();
    }
};

} // namespace

TEST_F(TransLocaleSweep, RunsSendTheSameBytesUnderACommaLocale)
{
    auto transient = [](bool relative) {
        FakeLink link;
        EXPECT_TRUE(link.UseLan());
        link.Source().SetValue("listTiming", "1");
        frmTrans w;
        if (relative) w.optData[1]->click();   // the nominal boxes' own texts take part
        w.grdRegs->setText(1, ColType, "V Step");
        w.RowEventType()[1] = int16_t(EventTypeCode("V Step"));
        w.grdRegs->setText(1, ColDuration, Typed("0.25"));
        w.grdRegs->setText(1, ColVoltage, Typed(relative ? "50.5" : "120.5"));
        w.optMode[1]->setChecked(true);
        w.txtMode->setText("1");
        link.Source().ClearLog();
        w.cmdStart->click();
        QStringList out = SettledSourceCommands(link.Source());
        for (const MsgBoxRequest& r : MsgBoxLog()) out << r.prompt;   // no message in either locale
        return out;
    };
    const std::vector<LocaleCase> cases = {
        {"transient list, absolute", [&] { return transient(false); }},
        {"transient list, relative", [&] { return transient(true); }},
        {"sequencer", [] {
             FakeLink link;
             EXPECT_TRUE(link.UseLan());
             gVacOptMax = 600;
             gPhaseMode = PhaseSingle;
             frmSequencer w;
             const int row = SeqStepRow(1);
             w.grdSequence->setText(row, SeqFreq, Typed("50.5"));
             w.grdSequence->setText(row, SeqVolt, Typed("110.5"));
             w.grdSequence->setText(row, SeqCurr, Typed("2.5"));
             w.grdSequence->setText(row, SeqDwell, Typed("0.5"));
             link.Source().ClearLog();
             w.mnuTRun->trigger();
             return SettledSourceCommands(link.Source());
         }},
    };
    ExpectSameBytesInBothLocales(cases, [] { Reset(); });
}
