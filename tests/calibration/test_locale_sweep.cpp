// The locale sweep of the calibration windows: each window's main path, with its own texts and numbers
// typed in the locale's format, sends under a comma locale the bytes it sends under "C".
#include "calrig.h"
#include "when.h"

#include "calibration/frmCalOutputuQS2.h"
#include "calibration/frmHighFreqCal.h"
#include "calibration/frmMcuqs.h"
#include "calibration/frmOcis.h"
#include "common/localesweep.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <memory>

namespace {

class CalLocaleSweep : public CalRig {};

} // namespace

TEST_F(CalLocaleSweep, WindowsSendTheSameBytesUnderACommaLocale)
{
    QTemporaryDir factorDir;
    const std::vector<LocaleCase> cases = {
        {"output calibration, newer firmware", [this] {
             UseGpib(1, PhaseSingle);
             gVacLowMax = 150;
             gVacHighMax = 300;
             gFirmwareRevNum = 4.4f;
             gOutputOn = 1;
             frmCalOutputuQS2 w;
             w.Form_Load();
             ClearLogs();
             w.cmdUpdate_Click();   // the window's own voltage and frequency texts
             w.optFactorySet[1]->setChecked(true);
             w.optFactorySet_Click(1);
             w.Control_GotFocus(0);
             w.txtPhaseOffset[0]->setText(Typed("12.5"));
             w.txtPhaseOffset_Commit(0);
             return Lines() << CommaToPoint(w.txtPhaseOffset[0]->text());
         }},
        {"output calibration, older firmware", [this] {
             UseGpib(1, PhaseSingle);
             gFirmwareRevNum = 3.1f;
             gVacLowMax = 150;
             gVacHighMax = 300;
             auto w = std::make_unique<frmOcis>();
             w->Form_Load();
             w->optRange[0]->setChecked(true);
             w->optParam[0]->setChecked(true);
             w->optPhs[0]->setChecked(true);
             w->chkSyncPhase->setChecked(true);
             ClearLogs();
             frmOcis* raw = w.get();
             When(raw, [raw] { return raw->WaitingForDone(); }, [raw] {
                 raw->txtAdjust->setText(Typed("12.5"));
                 raw->txtAdjust_Enter();
                 raw->cmdDone_Click();
             });
             raw->cmdCal_Click();   // the sync voltage and frequency boxes' own texts
             return Lines() << CommaToPoint(raw->txtAdjust->text());
         }},
        {"measurement calibration", [this] {
             UseGpib(1, PhaseSingle);
             gOutputMode = ModeDc;
             auto w = std::make_unique<frmMcuqs>();
             w->Form_Load();
             w->optMode[1]->setChecked(true);
             w->optParam[2]->setChecked(true);
             w->optPhs[0]->setChecked(true);
             w->cmdCal_Click();
             link.Source().SetValue(QStringLiteral("calMeasResult"), QStringLiteral("1234"));
             ClearLogs();
             w->cmdDone_Click();   // the reading as the window shows it
             return Lines() << CommaToPoint(w->lblCoef->text());
         }},
        {"high-frequency correction", [this, &factorDir] {
             UseGpib(1, PhaseSingle);
             link.Source().SetValue(QStringLiteral("measVoltSeq"), QStringLiteral("110,110,110,110,110,110,110,110"));
             frmHighFreqCal w;
             w.factorFile = factorDir.filePath(QStringLiteral("HFVolt_CalFactors.ini"));
             w.Form_Load();
             ClearLogs();
             w.cmdAutoCal_Click();
             w.txtFHVCoef[2]->setText(Typed("1.05"));
             w.txtFHVCoef_Enter(2);
             w.factorsChanged = false;
             return Lines() << QString::number(double(gHFVoltCorr[3][0]), 'f', 4)
                            << QString::number(double(gHFVoltCorr[2][0]), 'f', 4);
         }},
    };
    ExpectSameBytesInBothLocales(cases, [this] {
        TearDown();
        SetUp();
    });
}
