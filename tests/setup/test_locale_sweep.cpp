// The locale sweep of the set-up windows: under a comma locale the power-on and configuration windows
// read their own texts and the operator's numbers alike and send (and store) what they do under "C".
#include "setuprig.h"

#include "common/localesweep.h"
#include "core/globals.h"
#include "setup/frmConfig.h"
#include "setup/frmInit.h"
#include "setup/state.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

QString Point(float v) { return QString::number(double(v), 'f', 2); }

class SetupLocaleSweep : public SetupRig {};

} // namespace

TEST_F(SetupLocaleSweep, WindowsSendTheSameBytesUnderACommaLocale)
{
    const std::vector<LocaleCase> cases = {
        {"power-on", [this] {
             Connect(5, 4.4f);
             gPonFreq = 50.5f;
             gPonVolt = {115.5f, 115, 110};
             gPonCurr = {10.25f, 9, 8};
             gPonAngle = {0, 240, 120};
             frmInit w;
             w.Form_Load();
             w.txtInitA[0]->setText(Typed("12.5"));
             w.txtInitC[0]->setText(Typed("7.75"));
             w.cmdOK_Click();
             return Traffic(12) << Point(gPonFreq) << Point(gPonVolt[0]) << Point(gPonCurr[0]) << Point(gPonAngle[0]);
         }},
        {"configuration limits", [this] {
             Connect(5, 4.4f);
             gUserLimits = {400, 45, 300, 150, 400, 200, -400, -200, 0};
             gAllowMode = {1, 1, 1};
             frmConfig w;
             w.Form_Activate();
             w.txtSoft[3]->setText(Typed("140.5"));
             w.cmdOK_Click();
             QStringList out = Traffic();
             for (float v : gUserLimits) out << Point(v);
             return out << Point(gVacLowMax);
         }},
    };
    ExpectSameBytesInBothLocales(cases, [this] {
        TearDown();
        SetUp();
    });
}
