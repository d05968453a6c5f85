// Main-window view: range controls and slider limits, the frames of the output mode, the general redraw,
// and what the link layer reads and sets of the range and mode buttons.
#include "app/frmMain.h"

#include "app/frontpanel_logic.h"
#include "app/frontpanel_support.h"
#include "app/frontpanel_traps.h"
#include "io/exchange.h"
#include "io/waits.h"
#include "core/globals.h"
#include "link/hwconfig.h"
#include "link/readbackhelpers.h"
#include "platform/events/clock.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QToolBar>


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
                if (readback::SourceSettingsRead() && gVoltRange >= 0 && gVoltRange < 3) optRange[gVoltRange]->setChecked(true);
            }
        });
        PanelStep(Trap::ReportAndContinue, src, [&] {
            if (SourceConnected()) {
                DoEvents();
                ReadRangeLimits();
            } else {
                if (!optMode[1]->isChecked()) {
                    optRange[2]->setText(fp::RangeCaption(gVacOptMax));
                    optRange[2]->setHidden(!(gVacOptMax > 0));
                }
                if (readback::SourceSettingsRead() && gVoltRange >= 0 && gVoltRange < 3) optRange[gVoltRange]->setChecked(true);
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

bool frmMain::PhaseButtonSelected(int index) const
{
    return index >= 0 && index < 2 && optPhase[index] && optPhase[index]->isChecked();
}

QString frmMain::SelectedRangeCaption() const
{
    for (QRadioButton* b : optRange)
        if (b && b->isChecked()) return b->text();
    return {};
}

bool frmMain::RangeButtonSelected(int index) const
{
    return index >= 0 && index < 3 && optRange[index] && optRange[index]->isChecked();
}

void frmMain::SetZnetFrameVisible(bool visible)
{
    if (fraZnet) fraZnet->setHidden(!visible);
}

bool frmMain::ZnetFrameVisible() const { return fraZnet && !fraZnet->isHidden(); }

// Selected by code, the relay button runs its handler once, also when it was selected already. (Its signal is
// the operator's click only: showing a state selects it quietly.)
void frmMain::SelectRelayButton(int index)
{
    if (index < 0 || index > 1 || !optRelay[index]) return;
    {
        const QSignalBlocker block(optRelay[index]);
        optRelay[index]->setChecked(true);
    }
    optRelay_Click(index);
}

bool frmMain::RelayButtonSelected(int index) const
{
    return index >= 0 && index < 2 && optRelay[index] && optRelay[index]->isChecked();
}

void frmMain::SelectProtButton(int index)
{
    if (index < 0 || index > 1 || !optProt[index]) return;
    if (optProt[index]->isChecked()) optProt_Click(index);
    else optProt[index]->setChecked(true);   // runs the handler
}

void frmMain::UntickAlc()
{
    if (chkALC && chkALC->isChecked()) chkALC->setChecked(false);   // runs the handler
}

QString frmMain::FrequencyText() const { return txtFreq ? txtFreq->text() : QString(); }



// ---- Applications menu and tool bar by model and option ---------------------------------------------------

namespace {

QAction* Menu(const QObject* window, const char* name)
{
    return window->findChild<QAction*>(QString::fromLatin1(name));
}

bool Installed(int option) { return gOption[option] == 1; }

} // namespace

void frmMain::ShowMenuItem(const char* name, bool visible)
{
    if (QAction* a = Menu(this, name)) a->setVisible(visible);
}

void frmMain::ShowToolbarButton(int position, bool visible)
{
    if (!Toolbar1) return;
    const auto actions = Toolbar1->actions();
    if (position >= 1 && position <= actions.size()) actions[position - 1]->setVisible(visible);
}

void frmMain::SetReGenMenuItems(const QString& firmwareBuild, bool regenMenuItemVisible)
{
    QAction* reg = Menu(this, "mnuRegControl");
    QAction* ac = Menu(this, "mnuACRegControl");
    QAction* dc = Menu(this, "mnuDCRegControl");
    const bool regenBuild = firmwareBuild.toUpper().contains(QLatin1String("VER"));
    if (regenBuild) {
        if (reg) {
            reg->setEnabled(!regenMenuItemVisible);
            reg->setVisible(!regenMenuItemVisible);
        }
        if (ac) ac->setEnabled(regenMenuItemVisible);
        if (dc) dc->setEnabled(regenMenuItemVisible);
    } else {
        if (ac) ac->setEnabled(!regenMenuItemVisible);
        if (dc) dc->setEnabled(!regenMenuItemVisible);
    }
    DoEvents();
}

void frmMain::ShowApplicationItems(bool bShow)
{
    PanelHandler("ShowApplicationItems", [&] {
        auto step = [](const std::function<void()>& f) { PanelStep(Trap::ReportAndContinue, "ShowApplicationItems", f); };
        step([&] {
            for (const char* m : {"mnuAMIL", "mnuARTCA", "mnuAIEC11", "mnuAIEC13", "mnuAIEC17", "mnuABar1", "mnuAABD",
                                  "mnuABoeing"})
                ShowMenuItem(m, bShow);
        });
        step([&] { SetReGenMenuItems(gFirmwareBuild, bShow); });
        step([&] {
            for (int pos : {30, 29, 21, 22, 31, 32, 33, 34, 35}) ShowToolbarButton(pos, bShow);
        });
        step([&] { ShowMenuItem("mnuSInterharmonics", bShow); });
    });
}

void frmMain::SetApplicationMenus()
{
    PanelHandler("SetApplicationMenus", [&] {
        auto step = [](const std::function<void()>& f) { PanelStep(Trap::ReportAndContinue, "SetApplicationMenus", f); };
        const bool hvt = gSeries == QLatin1String("HVT");
        auto on = [hvt](int option) { return Installed(option) && !hvt; };
        const bool any = Installed(Opt160) || Installed(Opt704) || Installed(Opt411) || Installed(Opt413) ||
                         Installed(OptAbd) || Installed(OptAmd) || Installed(OptB787) || Installed(OptA350) ||
                         Installed(OptSnk) || Installed(OptMbCount);
        if (!any) {
            ShowApplicationItems(false);
        } else {
            step([&] {
                ShowMenuItem("mnuARTCA", on(Opt160));
                ShowToolbarButton(29, on(Opt160));
            });
            step([&] {
                SetReGenMenuItems(gFirmwareBuild, on(OptSnk));
                ShowToolbarButton(35, on(OptSnk));
            });
            step([&] {
                ShowMenuItem("mnuAMIL", on(Opt704));
                ShowToolbarButton(30, on(Opt704));
            });
            step([&] {
                ShowMenuItem("mnuAIEC11", on(Opt411));
                ShowToolbarButton(21, on(Opt411));
            });
            step([&] {
                ShowMenuItem("mnuAIEC13", on(Opt413));
                ShowToolbarButton(22, on(Opt413));
            });
            step([&] {
                ShowMenuItem("mnuSInterharmonics", on(Opt413) && (gFirmwareRevNum >= 4.4f || !UsesNewSyntax()));
            });
            step([&] {
                ShowMenuItem("mnuAIEC17", true);
                ShowToolbarButton(24, true);
                ShowMenuItem("mnuAIEC27", true);
                ShowToolbarButton(25, true);
            });
            step([&] {
                if ((Installed(OptAbd) || Installed(OptAmd) || Installed(OptA350)) && !hvt) {
                    ShowMenuItem("mnuAABD", true);
                    ShowMenuItem("mnuAABDTables", Installed(OptAbd));
                    ShowToolbarButton(31, Installed(OptAbd));
                    ShowMenuItem("mnuAAirbusAMDTables", Installed(OptAmd));
                    ShowMenuItem("mnuAABD_AMDRipple", Installed(OptAmd));
                    ShowToolbarButton(33, Installed(OptAmd));
                    ShowMenuItem("mnuAABDA350Tables", Installed(OptA350));
                    ShowToolbarButton(32, Installed(OptA350));
                    ShowMenuItem("mnuAABDTransients", Installed(OptA350) || Installed(OptAbd));
                    ShowMenuItem("mnuAABDBar1", Installed(OptAmd) && (Installed(OptAbd) || Installed(OptA350)));
                } else {
                    ShowMenuItem("mnuAABD", false);
                    for (int pos : {31, 32, 33}) ShowToolbarButton(pos, false);
                }
            });
            step([&] {
                ShowMenuItem("mnuABoeing", on(OptB787));
                ShowToolbarButton(34, on(OptB787));
            });
            step([&] {
                ShowMenuItem("mnuAIEC29", true);
                ShowToolbarButton(27, true);
            });
        }
        step([&] {
            auto visible = [this](const char* name) {
                const QAction* a = Menu(this, name);
                return a && a->isVisible();
            };
            ShowMenuItem("mnuABar1", !hvt && (visible("mnuARTCA") || visible("mnuAMIL") || visible("mnuAABD")));
        });
        step([&] {
            ShowMenuItem("mnuMWattHour", on(OptWhm));
            ShowMenuItem("mnuMBar2", on(OptWhm));
        });
        step([&] {
            ShowMenuItem("mnuApps", !hvt);
            ShowMenuItem("mnuSModulation", !hvt);
        });
        step([&] {
            if (!hvt || !Toolbar1) return;
            for (QAction* a : Toolbar1->actions()) {
                const QString key = a->data().toString();
                if (key == QLatin1String("tb-iec414") || key == QLatin1String("tb-iec427") ||
                    key == QLatin1String("tb-iec428") || key == QLatin1String("tb-iec429"))
                    a->setVisible(false);
            }
        });
    });
}

// ---- The whole window for the model ------------------------------------------------------------------------

void frmMain::UpdateMainWindow()
{
    mUpdatingWindow = true;
    auto step = [this](const char* name, const std::function<void()>& f) {
        // Every step runs; a failure is shown with its source and the next step follows.
        try {
            f();
        } catch (const std::exception& e) {
            SetStatusText(1, QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromStdString(e.what()));
        } catch (...) {
        }
    };
    step("SetRangeControls", [&] { SetRangeControls(); });
    // The mode buttons follow what was read of the model, its options and the configuration.
    step("ShowRangeModes", [&] { ShowRangeModes(gVoltRange); });
    step("SetApplicationMenus", [&] { SetApplicationMenus(); });
    step("ShowNvmRegister", [&] { ShowNvmRegister(); });
    step("ShowClipSelection", [&] { ShowClipSelection(); });
    step("LoadWaveformCombos", [&] { LoadWaveformCombos(); });
    step("ShowSettings", [&] { ShowSettings(); });
    step("SetPhaseModeControls", [&] { SetPhaseModeControls(); });
    step("ShowProtectionMode", [&] { ShowProtectionMode(); });
    step("ShowCurrentLimits", [&] { ShowCurrentLimits(); });
    step("ShowModeFrames", [&] { ShowModeFrames(gOutputMode); });
    step("LayoutPhaseColumns", [&] { LayoutPhaseColumns(gPhaseMode); });
    step("ShowModelFrames", [&] { ShowModelFrames(); });
    step("UpdateMainWindow", [&] { ShowSourceInCaption(); });
    mUpdatingWindow = false;
    step("UpdateMainWindow", [&] { ShowPhaseColumnsForModel(); });
    // The settings a read cut short left not read show as not read, whatever the steps above showed of them.
    step("ShowSettingsNotRead", [&] { ShowSettingsNotRead(); });
}

void frmMain::ShowSourceInCaption()
{
    if (gSeries == QLatin1String("HVT") || gSeries == QLatin1String("KQ") || gSeries == QLatin1String("ZT"))
        gAppTitle = gSeries + QStringLiteral(" GUI");
    setWindowTitle(gAppTitle + QStringLiteral(" - ") + gModelName + QStringLiteral(" S/N: ") + gSerialNumber +
                   QStringLiteral(" [FW rev = ") + gFirmwareRev + QStringLiteral("]"));
}

void frmMain::ShowPhaseColumnsForModel()
{
    const bool two = gModelName.contains(QLatin1String("-2"));
    const bool three = gModelName.contains(QLatin1String("-3"));
    auto column = [this](int n) {
        return std::array<QWidget*, 6>{chkPh[n], lblAmp[n], lblCur[n], lblPhs[n], lblOffset[n], optPhaseSelect[n]};
    };
    if (two) {
        optPhase[1]->setEnabled(true);
        optPhase[1]->setText(QStringLiteral("2Phs"));
    } else if (three) {
        optPhase[1]->setText(QStringLiteral("3Phs"));
    }
    for (int n = 1; n < 3; ++n)
        for (QWidget* w : column(n)) w->setEnabled(false);
    if (optPhase[0]->isChecked()) {
        for (int n = 1; n < 3; ++n)
            for (QWidget* w : column(n)) w->setHidden(true);
    } else if (three) {
        optPhase[1]->setText(QStringLiteral("3Phs"));
        for (int n = 1; n < 3; ++n) {
            for (QWidget* w : column(n)) {
                w->setHidden(false);
                w->setEnabled(true);
            }
            cmbWave[n]->setHidden(false);
            lblWave[n]->setHidden(false);
        }
    } else if (two) {
        optPhase[1]->setText(QStringLiteral("2Phs"));
        for (QWidget* w : column(2)) {
            w->setHidden(false);
            w->setEnabled(true);
        }
        cmbWave[2]->setHidden(false);
        lblWave[2]->setHidden(false);
        for (QWidget* w : column(1)) w->setHidden(false);
        lblWave[1]->setHidden(false);
        cmbWave[1]->setHidden(false);
    }
    if (two) optPhase[1]->setText(QStringLiteral("2Phs"));
    else if (three) optPhase[1]->setText(QStringLiteral("3Phs"));
    if (optPhase[1]->text() == QLatin1String("2Phs")) chkPh[1]->setEnabled(false);
}
