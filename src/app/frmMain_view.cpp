// Main-window view: range controls and slider limits, the frames of the output mode, the general redraw,
// and what the link layer reads and sets of the range and mode buttons.
#include "app/frmMain.h"

#include "app/frontpanel_logic.h"
#include "app/frontpanel_traps.h"
#include "app/panel_exchange.h"
#include "link/globals.h"
#include "link/hwconfig.h"
#include "platform/clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>


namespace {

void SetLimits(QSlider* s, const fp::SliderLimits& l)
{
    const QSignalBlocker block(s);
    s->setRange(l.min, l.max);
    s->setTickInterval(l.tick);
}

// Deselects an option button without running its handler (a button group would not let it go).
void Deselect(QRadioButton* b)
{
    const QSignalBlocker block(b);
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(true);
}

} // namespace

// ---- Range controls and slider limits ----------------------------------------------------------------------

void frmMain::SetRangeControls()
{
    PanelHandler("SetRangeControls", [&] {
        const char* src = "SetRangeControls";
        const fp::ModelLimits m{gVacLowMax, gVacHighMax, gVacOptMax, gVdcLowMax, gVdcHighMax,
                                gVdcNegLowMax, gVdcNegHighMax, gImax};
        mAmpSliderScale = 10;
        mCurSliderScale = 100;
        mPhaseSliderScale = 10;
        mFreqSliderScale = 100;
        PanelStep(Trap::ReportAndContinue, src, [&] { SetLimits(hscFreq, fp::FreqSliderLimits(gFreqMin, gFreqMax)); });
        PanelStep(Trap::ReportAndContinue, src, [&] {
            lblFMax->setText(fp::GeneralNumber(gFreqMax));
            lblFmin->setText(fp::GeneralNumber(gFreqMin));
        });
        if (gFreq < gFreqMin) gFreq = gFreqMin;
        else if (gFreq > gFreqMax) gFreq = gFreqMax;
        PanelStep(Trap::ReportAndContinue, src, [&] {
            const auto maxima = fp::AmpOffsetMaxima(gVoltRange, gOutputMode, gUserLimits, m);
            const bool dc = gOutputMode == ModeDc;
            if (maxima.ampMax) SetLimits(hscAmp, fp::SymmetricOrZero(*maxima.ampMax, dc));
            else SetLimits(hscAmp, fp::SymmetricOrZero(hscAmp->maximum(), dc));
            if (maxima.offsetMax) SetLimits(hscOffset, fp::SymmetricOrZero(*maxima.offsetMax, true));
            else SetLimits(hscOffset, fp::SymmetricOrZero(hscOffset->maximum(), true));
        });
        PanelStep(Trap::ReportAndContinue, src, [&] {
            if (optMode[1]->isChecked()) {
                optRange[0]->setText(QStringLiteral("200 V"));
                optRange[1]->setText(QStringLiteral("400 V"));
                if (optRange[2]->isChecked()) optRange[1]->setChecked(true);
                optRange[2]->setHidden(true);
            } else {
                const float maxima[3] = {gVacLowMax, gVacHighMax, gVacOptMax};
                for (int n = 0; n < 3; ++n) {
                    optRange[n]->setText(fp::RangeCaption(maxima[n]));
                    optRange[n]->setHidden(!(maxima[n] > 0));
                }
                if (gVoltRange >= 0 && gVoltRange < 3) optRange[gVoltRange]->setChecked(true);
            }
        });
        PanelStep(Trap::ReportAndContinue, src, [&] {
            if (gInterfaceType != InterfaceSimulation) {
                DoEvents();
                ReadRangeLimits();
            } else {
                if (!optMode[1]->isChecked()) {
                    optRange[2]->setText(fp::RangeCaption(gVacOptMax));
                    optRange[2]->setHidden(!(gVacOptMax > 0));
                }
                if (gVoltRange >= 0 && gVoltRange < 3) optRange[gVoltRange]->setChecked(true);
            }
        });
        PanelStep(Trap::ReportAndContinue, src, [&] {
            if (gVoltRange < 0 || gVoltRange > 2 || !optRange[gVoltRange]->isHidden()) return;
            Deselect(optRange[gVoltRange]);
            if (gVoltRange == RangeLow) gVoltRange = RangeHigh;
            else if (gVoltRange == RangeOptional) gVoltRange = gVacLowMax != 0 ? RangeHigh : RangeLow;
        });
        PanelStep(Trap::ReportAndContinue, src, [&] { SetLimits(hscPhase, fp::PhaseSliderLimits()); });
        PanelStep(Trap::ReportAndContinue, src, [&] {
            const float lo = static_cast<float>(hscAmp->minimum()) / mAmpSliderScale;
            const float hi = static_cast<float>(hscAmp->maximum()) / mAmpSliderScale;
            if (lo > gPhase[0].Voltage) gPhase[0].Voltage = lo;
            else if (hi < gPhase[0].Voltage) gPhase[0].Voltage = hi;
        });
        if (gPhase[0].PhaseAngle < -360) gPhase[0].PhaseAngle = -360;
        else if (gPhase[0].PhaseAngle > 360) gPhase[0].PhaseAngle = 360;
    });
}

// ---- Layout and redraw -------------------------------------------------------------------------------------

void frmMain::ShowModeFrames(int mode)
{
    PanelHandler("ShowModeFrames", [&] {
        PanelStep(Trap::RetryAndReport, "ShowModeFrames", [&] {
            const bool adv = gOption[OptAdv] != 0;
            switch (mode) {
            case ModeAc:
                fraFreq->setHidden(false);
                mGeom.fraOutput.height = 1850;
                fraWave->setHidden(!adv);
                hscOffset->setEnabled(false);
                txtOffset->setEnabled(false);
                shpPhaseBox->setHidden(false);
                hscPhase->setHidden(false);
                break;
            case ModeDc:
                fraFreq->setHidden(true);
                fraWave->setHidden(true);
                hscPhase->setHidden(true);
                hscOffset->setEnabled(false);
                txtOffset->setEnabled(false);
                shpPhaseBox->setHidden(true);
                break;
            case ModeAcDc:
                fraFreq->setHidden(false);
                mGeom.fraOutput.height = 2300;
                fraWave->setHidden(!adv);
                hscOffset->setEnabled(true);
                txtOffset->setEnabled(true);
                shpPhaseBox->setHidden(false);
                hscPhase->setHidden(false);
                break;
            default:
                break;
            }
            if (gSeries == QLatin1String("HVT")) fraWave->setHidden(true);
        });
        SetControlLocations();
        ReDrawMainGUI();
    });
}

void frmMain::ReDrawMainGUI()
{
    // Silent: every step is tried, nothing fails to the caller (the exchange calls this after its failures).
    PanelHandler("ReDrawMainGUI", [&] {
        auto step = [](const std::function<void()>& f) { PanelStep(Trap::Silent, "ReDrawMainGUI", f); };
        step([&] {
            if (!gSeries.isEmpty() && gSeries == QLatin1String("HVT")) {
                optMode[1]->setHidden(true);
                optMode[2]->setHidden(true);
            }
        });
        step([&] { update(); });
        step([&] {
            if (lblDemoMode && !lblDemoMode->isHidden()) lblDemoMode->setStyleSheet(QStringLiteral("color: #ff0000; font-weight: bold;"));
        });
        step([&] {
            if (!optPhase[0]->isChecked()) return;
            chkPh[0]->setHidden(false);
            chkPh[0]->setEnabled(true);
            chkPh[1]->setHidden(true);
            chkPh[2]->setHidden(true);
            optPhaseSelect[1]->setEnabled(true);
            cmbWave[0]->setHidden(false);
            cmbWave[0]->setEnabled(true);
            cmbWave[0]->resize(layout::TwipsToPixels(1575), cmbWave[0]->height());
            cmbWave[1]->setHidden(true);
            cmbWave[1]->setEnabled(false);
            lblWave[1]->setHidden(true);
            lblWave[2]->setHidden(true);
            cmbWave[2]->setHidden(true);
            cmbWave[2]->setEnabled(false);
        });
        step([&] {
            if (!optPhase[1]->isChecked()) return;
            const QString caption = optPhase[1]->text();
            if (caption == QLatin1String("2Phs")) {
                chkPh[1]->setEnabled(false);
                chkPh[2]->setEnabled(true);
                optPhaseSelect[1]->setEnabled(false);
                for (auto* c : cmbWave) c->setHidden(false);
                cmbWave[0]->setEnabled(true);
                cmbWave[2]->setEnabled(true);
                cmbWave[1]->setEnabled(false);
                lblWave[1]->setHidden(false);
                lblWave[2]->setHidden(false);
            } else if (caption == QLatin1String("3Phs")) {
                chkPh[1]->setEnabled(true);
                chkPh[2]->setEnabled(true);
                optPhaseSelect[1]->setEnabled(true);
                for (auto* c : cmbWave) {
                    c->setHidden(false);
                    c->setEnabled(true);
                }
                lblWave[1]->setHidden(false);
                lblWave[2]->setHidden(false);
            }
        });
        step([&] { SetBusyPointer(false); });
    });
}

// ---- Range and mode buttons as the link layer sees them ------------------------------------------------------

void frmMain::ShowRangeButton(int index, bool visible)
{
    if (index >= 0 && index < 3) optRange[index]->setHidden(!visible);
}

bool frmMain::RangeButtonVisible(int index) const
{
    return index >= 0 && index < 3 && !optRange[index]->isHidden();
}

void frmMain::SetOptionalRangeCaption(const QString& caption)
{
    optRange[2]->setText(caption);
}

QString frmMain::OptionalRangeCaption() const { return optRange[2]->text(); }

void frmMain::ShowModeButton(int index, bool visible)
{
    if (index >= 0 && index < 3) optMode[index]->setHidden(!visible);
}

bool frmMain::ModeButtonVisible(int index) const
{
    return index >= 0 && index < 3 && !optMode[index]->isHidden();
}

bool frmMain::ModeButtonSelected(int index) const
{
    return index >= 0 && index < 3 && optMode[index]->isChecked();
}


