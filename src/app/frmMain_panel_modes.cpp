// Front panel: output relay, phase mode and phase selection, output mode and voltage range, waveforms.
#include "app/frmMain.h"

#include <algorithm>
#include <optional>
#include "app/setupfile.h"

#include "shell/forms.h"
#include "app/frontpanel_logic.h"
#include "app/frontpanel_support.h"
#include "app/frontpanel_modes.h"
#include "app/frontpanel_traps.h"
#include "io/exchange.h"
#include "io/waits.h"
#include "core/conversions.h"
#include "core/globals.h"
#include "core/roundhalfeven.h"
#include "link/predicates.h"
#include "link/runerrors.h"
#include "link/readbackhelpers.h"
#include "link/steadystate.h"
#include "shell/runregistry.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/events/inputhold.h"
#include "platform/events/msgbox.h"
#include "platform/events/windowlifetime.h"
#include "setup/setupforms.h"

#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>


namespace {

// The caption's colour by its palette: a style sheet would give the button the application's font in place
// of the panel's.
void SetTextColour(QWidget* w, bool red, bool grey = false)
{
    if (!red && !grey) {
        w->setPalette(QPalette());   // the panel's again
        return;
    }
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, red ? QColor(0xff, 0, 0) : QColor(0xc0, 0xc0, 0xc0));
    w->setPalette(p);
}

// Selects an option button without running its handler.
void SelectQuietly(QRadioButton* b)
{
    const QSignalBlocker block(b);
    b->setChecked(true);
}

// Ticks or unticks a check box without running its handler.
void SetQuietly(QCheckBox* b, bool ticked)
{
    const QSignalBlocker block(b);
    b->setChecked(ticked);
}

// A poll of "*OPC?" never waits longer than this; the whole completion wait not longer than kOpcWaitMs.
constexpr int kOpcPollSeconds = 3;
constexpr double kOpcWaitMs = kApplySetupOpcTimeoutSeconds * 1000;
const char* const kOpcTimedOut = kOpcTimedOutText;

} // namespace

// ---- Output relay ------------------------------------------------------------------------------------------

void frmMain::ShowRelayIndications(bool closed)
{
    SetTextColour(optRelay[1], closed);
    SetStatusText(4, closed ? QStringLiteral("Output On") : QStringLiteral("Output Off"));
    if (!fraSense->isHidden()) fraSense->setEnabled(!closed);
    for (auto* b : optRange) SetTextColour(b, false, closed);
    fraRange->setEnabled(!closed);
}

void frmMain::optRelay_Click(int Index)
{
    // The relay selected by code, or the operator's "Closed". Under another window's run the relay's Closed is
    // refused; the operator's Open takes its own way (RelayOpenClicked).
    const QString text = AdmissionRefusal(WirePurpose::WindowCode, this);
    if (!text.isEmpty() && Index == 1) {
        SelectQuietly(optRelay[gOutputOn == 1 ? 1 : 0]);
        SetStatusText(1, text);
        MsgBoxNoWait(text, vbInformation, gAppTitle);
        return;
    }
    if (ButtonRefused(optRelay[Index], optRelay[gOutputOn == 1 ? 1 : 0])) return;
    // The operator's "Closed" ends an Open still waiting for a write that can go out: it is never written later.
    if (Index == 1) EndWaitingPowerCuts(QString::fromLatin1(kClosedEndsTheOpen));
    ProgramRelay(Index, false);
}

void frmMain::ProgramRelay(int Index, bool operatorsOpen)
{
    gRetryOnce = true;
    // Disabled while the handler runs: the focus it had comes back to the selected relay button after.
    const bool relayHadFocus = fraRelay->isAncestorOf(QApplication::focusWidget());
    fraRelay->setEnabled(false);
    gOutputOn = Index;
    SelectQuietly(optRelay[Index]);   // the requested state, at once
    // A Closed whose check is under way when the operator's Open goes out ends there: no retry, no warning.
    const quint64 opensBefore = mRelayOpens;
    const auto openedMeanwhile = [this, Index, opensBefore] {
        if (Index != 1 || mRelayOpens == opensBefore) return false;
        SetStatusText(1, QStringLiteral("\"Closed\" not completed: the output relay was opened by the operator."));
        return true;
    };
    // The operator's Open lifts the run's ownership for its own commands, and holds the relay open against
    // what was in progress (OperatorPowerCut); made immediately before its command is written.
    std::optional<OperatorPowerCut> cut;
    PanelHandler("optRelay_Click", [&] {
        PanelStep(Trap::RetryAndReport, "optRelay_Click", [&] {
            ShowRelayIndications(Index == 1);
            if (!mEventsEnabled) return;
            const QString cmd = Index == 0 ? QStringLiteral("abort;:outp off") : QStringLiteral("abort;:outp on");
            if (operatorsOpen && !cut) {
                // Only here, on the way to the write, does a run end as stopped by the operator's Open.
                if (!RunRegistry::SourceOwnedBy(this).isEmpty()) {
                    RunOutcome::EndRunsForOutputOpened();
                    mRelayOpenStoppedRuns = true;
                }
                cut.emplace();
            }
            // A check the program itself refused (another step in progress) is no answer of the source's, nor
            // its silence: the relay was not checked, and the panel keeps the requested state.
            LinkLoss refused;
            if (SourceConnected()) {
                // Whether the source answered the state asked for.
                const auto check = [&refused] {
                    const RelayReply reply = AskSource(0, QStringLiteral("outp?"), 2).Relay();
                    if (reply.Refused()) refused = reply.Loss();
                    return reply;
                };
                const auto asWanted = [Index](const RelayReply& reply) { return Index == 0 ? reply.Open() : reply.Closed(); };
                SendCommandNoCheck(0, cmd);
                if (Index == 1) WaitSeconds(0.4f);
                DoEvents();
                if (openedMeanwhile()) return;
                RelayReply reply = check();
                if (openedMeanwhile()) return;
                if (!asWanted(reply) && !refused.Lost()) {
                    mEventsEnabled = false;
                    WaitSeconds(0.4f);
                    if (openedMeanwhile()) {
                        mEventsEnabled = true;
                        return;
                    }
                    SendCommandNoCheck(0, cmd);
                    DoEvents();
                    reply = check();
                    if (openedMeanwhile()) {
                        mEventsEnabled = true;
                        return;
                    }
                    if (!asWanted(reply) && !refused.Lost()) {
                        // The window shows what the source last said; no answer counts as closed.
                        const bool closed = !reply.Open();
                        gOutputOn = closed ? 1 : 0;
                        ShowRelayIndications(closed);
                        SelectQuietly(optRelay[gOutputOn]);
                        MsgBox(Index == 0 ? QStringLiteral("WARNING: Relay open bus operation failed.\r\n"
                                                           "Output relay may still be closed.")
                                          : QStringLiteral("WARNING: Relay close bus operation failed.\r\n"
                                                           "Output relay may still be open."),
                               vbOKOnly | vbCritical, gAppTitle);
                    }
                    mEventsEnabled = true;
                }
                if (refused.Lost()) SetStatusText(1, QStringLiteral("The relay was not checked: ") + LostLinkCause(refused) + u'.');
                if (Index == 1) {
                    WaitSeconds(0.6f);
                    if (openedMeanwhile()) return;
                    SendCommandNoCheck(0, QStringLiteral("inst:coup all"));
                }
            }
            if (gModelIndex == 17 || gModelIndex == 18) SendCommandNoCheck(1, cmd);
            if (gModelIndex == 18) SendCommandNoCheck(2, cmd);
            const QString unchecked = refused.Lost() ? StatusText(1) : QString();
            CheckedReport(GetSourceErrors());
            if (!unchecked.isEmpty() && StatusText(1) == QLatin1String("Ready")) SetStatusText(1, unchecked);
        });
    });
    fraRelay->setEnabled(true);
    if (relayHadFocus && isVisible()) optRelay[optRelay[1]->isChecked() ? 1 : 0]->setFocus(Qt::OtherFocusReason);
}

void frmMain::RelayOpenClicked()
{
    // The operator's power-off. A "Closed" or a Recall clicked or chosen by a key before it and still kept is not
    // delivered after it.
    DropKeptKeysFor(fraRelay, {Qt::Key_Space, Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down},
                    QStringLiteral("Not done: \"Closed\" was chosen before the Open."));
    DropKeptInputFor(optRelay[1], QStringLiteral("Not done: \"Closed\" was clicked before the Open."));
    // So is a Recall: the register it recalls may hold the output on.
    DropKeptKeysFor(cmdRecall, {Qt::Key_Space}, QStringLiteral("Not done: \"Recall\" was chosen before the Open."));
    DropKeptInputFor(cmdRecall, QStringLiteral("Not done: \"Recall\" was clicked before the Open."));
    if (mClosing) return;   // the program's close asks about the relay its own way
    // One Open waiting for the step in progress is enough; the panel keeps showing the source's relay.
    if (PowerCutWaiting()) {
        SelectQuietly(optRelay[gOutputOn == 1 ? 1 : 0]);
        return;
    }
    const QPointer<frmMain> self(this);
    CutPowerWhenStepEnds(
        [self] {
            if (self) self->OpenRelayNow();
        },
        [self](const QString& why) {
            // No write can go out: the panel keeps the source's last known relay, and says so until it can.
            if (!self) return;
            self->mPanelWaiting = RelayNotOpenedText(why);
            self->SetStatusText(1, self->mPanelWaiting);
            MsgBoxNoWait(self->mPanelWaiting, vbExclamation, gAppTitle);
        },
        [self](const QString& why) {
            if (!self) return;
            self->mPanelWaiting.clear();
            self->SetStatusText(1, RelayNotOpenedText(why));
        });
    if (!PowerCutWaiting()) return;   // it went out at once
    // A step is in progress (a query waiting for its reply, a checked send's pacing): the Open goes out as soon
    // as the query on the wire has its answer. Until then the panel shows the relay as the source last had it,
    // and says that the Open waits (or, on a lost link, has already said why it has not been opened).
    SelectQuietly(optRelay[gOutputOn == 1 ? 1 : 0]);
    if (!mPanelWaiting.isEmpty()) return;
    mPanelWaiting = QString::fromLatin1(kRelayOpenWaitingText);
    SetStatusText(1, mPanelWaiting);
}

void frmMain::OpenRelayNow()
{
    // The wait is over: panel 1 no longer says it waits (under the relay's check and any box of it).
    if (!std::exchange(mPanelWaiting, QString()).isEmpty() && StatusText(1) == QLatin1String(kRelayOpenWaitingText))
        SetStatusText(1, QString::fromLatin1(kRelayOpeningText));
    if (mClosing) return;   // the program's close asks about the relay its own way
    // The main window's own action, whatever runs below it; it sends whatever the window was doing.
    const WindowHandlerScope own(this);
    const bool eventsEnabled = std::exchange(mEventsEnabled, true);
    ++mRelayOpens;
    mRelayOpenStoppedRuns = false;
    ProgramRelay(0, true);
    mEventsEnabled = eventsEnabled;
    // The runs it ended are asked to stop, each as its own window's code: their abort and restore (which
    // closes nothing now) go out; inside the step the Open interrupted, once that step has returned.
    if (!std::exchange(mRelayOpenStoppedRuns, false)) return;
    const auto stop = [self = QPointer<frmMain>(this)] {
        if (self) RunRegistry::StopForOutputOpened(self);
    };
    if (PowerCutInsideAStep()) RunWhenStepEnds(stop, stop);   // past its bound it is asked all the same
    else stop();
}

// ---- Phase mode and phase selection ------------------------------------------------------------------------

void frmMain::optPhase_Click(int Index)
{
    if (ButtonRefused(optPhase[Index], optPhase[std::clamp(gPhaseMode, 0, 1)], true)) return;
    gRetryOnce = true;
    PanelHandler("optPhase_Click", [&] {
        PanelStep(Trap::RetryAndReport, "optPhase_Click", [&] {
            const bool split = IsSplitPhase(gModelIndex);
            const float shownMax = static_cast<float>(RoundHalfEven(MaxCurrentLimit()));
            if (optPhase[Index]->isChecked()) {
                if (Index == 0) {
                    gPhaseMode = PhaseSingle;
                    mMaxCurrent *= split ? 2 : 3;
                    for (int n = 1; n < 3; ++n) {
                        chkPh[n]->setEnabled(false);
                        chkPh[n]->setHidden(true);
                        optPhaseSelect[n]->setEnabled(false);
                        cmbWave[n]->setEnabled(false);
                    }
                } else {
                    gPhaseMode = PhaseThree;
                    if (split) {
                        mMaxCurrent /= 2;
                        chkPh[2]->setEnabled(true);
                        optPhaseSelect[2]->setEnabled(false);
                        cmbWave[2]->setEnabled(true);
                        cmbWave[1]->setEnabled(false);
                    } else {
                        mMaxCurrent /= 3;
                        for (int n = 1; n < 3; ++n) {
                            chkPh[n]->setEnabled(true);
                            optPhaseSelect[n]->setEnabled(true);
                            cmbWave[n]->setEnabled(true);
                        }
                    }
                }
            }
            txtAmpc->setText(FormatDisplay(0, QStringLiteral("##0.0")));
            for (int n = 0; n < 3; ++n)
                if (PhaseSelected(n)) {
                    lblAmp[n]->setText(FormatDisplay(0, QStringLiteral("##0.0")));
                    gPhase[n].Voltage = 0;
                }
            // While the window is only being filled (events disabled) the source is not reprogrammed.
            const bool program = mEventsEnabled;
            if (!fp::PhaseCountFixed(AskSource(0, QStringLiteral("syst:conf:nout?"), 2).State()) && program)
                SendCommandNoCheck(0, fp::PhaseCountCommand(gPhaseMode));
            SetBusyPointer(true);
            SetStatusText(1, QStringLiteral("Switching Phase Mode. Wait while AC source resets..."));
            txtCurc->setText(FormatDisplay(shownMax, QStringLiteral("##0.00")));
            for (auto* l : lblCur) l->setText(FormatDisplay(shownMax, QStringLiteral("###0.00")));
            SetStatusText(1, QStringLiteral("Ready"));
            SetBusyPointer(false);
            WaitSeconds(0.2f);
            CheckedReport(GetSourceErrors());
            ReadMaxAcVoltage(gPhaseMode == PhaseSingle ? 0 : 3);
            ShowModelFrames();
            LayoutPhaseColumns(gPhaseMode);
            if (!mSettingPhaseControls) {
                if (!fp::PhaseCountFixed(AskSource(0, QStringLiteral("syst:conf:nout?"), 2).State()) && program)
                    SendCommandNoCheck(0, fp::PhaseCountCommand(gPhaseMode));
            }
            // A blank reply reads 0; one that is no reading, or none, is named in the status bar and leaves the
            // voltage as the window shows it, sending nothing.
            const SourceReading volt = AskSource(0, QStringLiteral("volt?"), 2).Reading();
            if (!readback::NotReadNamed(volt)) {
                const float v = volt.ValueOr(0);
                if (program)
                    SendCommandNoCheck(0, QStringLiteral("volt ") + (!volt.Taken() ? QStringLiteral("0") : FormatNumber(v, QStringLiteral("##0.0"))));
                txtAmpc->setText(FormatDisplay(v, QStringLiteral("##0.0")));
                gPhase[0].Voltage = v;
            }
            for (auto* l : lblAmp) l->setText(FormatDisplay(ToSingle(txtAmpc->text()), QStringLiteral("##0.0")));
            for (int n = 0; n < 3; ++n)
                for (QLabel* l : {lblAmp[n], lblCur[n], lblPhs[n], lblOffset[n]}) l->setEnabled(true);
            const SourceReading curr = AskSource(0, QStringLiteral("curr?"), 2).Reading();
            if (!readback::NotReadNamed(curr))
                txtCurc->setText(!curr.Taken() ? QStringLiteral("0") : FormatDisplay(*curr.Value(), QStringLiteral("##0.0")));
            for (auto* l : lblCur) l->setText(FormatDisplay(ToSingle(txtCurc->text()), QStringLiteral("###0.00")));
            // Selected by code, the relay's Open runs its handler when the selection changes.
            if (!mSettingPhaseControls && !optRelay[0]->isChecked()) SelectRelayButton(0);
            ReDrawMainGUI();
            if (optPhase[1]->isChecked()) {
                if (gModelName.contains(QLatin1String("-3"))) {
                    optPhase[1]->setText(QStringLiteral("3Phs"));
                    for (auto* c : chkPh) c->setChecked(true);
                    chkPh[1]->setEnabled(true);
                    optPhaseSelect[1]->setEnabled(true);
                } else if (gModelName.contains(QLatin1String("-2"))) {
                    optPhase[1]->setText(QStringLiteral("2Phs"));
                    chkPh[0]->setChecked(true);
                    chkPh[1]->setChecked(false);
                    chkPh[2]->setChecked(true);
                    chkPh[1]->setEnabled(false);
                    optPhaseSelect[1]->setEnabled(false);
                }
            }
            SetImpedanceAvailability();
            if (gModelName.left(2) == QLatin1String("ZT")) {
                optPhase[1]->setChecked(true);
                optPhase[0]->setHidden(true);
            }
        });
    });
    SetBusyPointer(false);
}

void frmMain::chkPh_Click(int)
{
    for (int n = 0; n < 3; ++n) cmbWave[n]->setEnabled(chkPh[n]->isChecked());
}

void frmMain::optPhaseSelect_Click(int)
{
    PanelHandler("optPhaseSelect_Click", [&] {
        for (int n = 0; n < 3; ++n) {
            if (!optPhaseSelect[n]->isChecked()) continue;
            PanelStep(Trap::ReportAndContinue, "optPhaseSelect_Click", [&] {
                txtPhsc->setText(lblPhs[n]->text());
                SetSliderValue(hscPhase, RoundHalfEven(double(ToSingle(lblPhs[n]->text())) * mPhaseSliderScale));
            });
        }
    });
}

void frmMain::SetPhaseModeControls()
{
    mSettingPhaseControls = true;
    // The busy flag is cleared on every way out.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{mSettingPhaseControls};
    PanelHandler("SetPhaseModeControls", [&] {
        if (fp::SwitchablePhaseCount(gIdnModel)) {
            const int option = Forms::ConfigOption(OptMode);
            fraPhase->setEnabled(option == 1);
            chkALC->setEnabled(option == 1);
            optPhase[1]->setEnabled(true);
            optPhase[1]->setHidden(false);
            optPhase[0]->setEnabled(true);
        } else {
            // No phase switch on the model: the buttons show the phase count read back from the source
            // (below), never one the source is not in. Forcing "1Phs" here while the read-back says three
            // phases would turn the panel over at every refresh, each time through the phase-mode handler
            // and its waits, with the handlers quiet.
            fraPhase->setEnabled(gSeries != QLatin1String("HVT"));
            optPhase[0]->setEnabled(true);
            optPhase[1]->setEnabled(false);
        }
        optPhase[1]->setText(IsSplitPhase(gModelIndex) ? QStringLiteral("2Phs") : QStringLiteral("3Phs"));
        if (gModelName.contains(QLatin1String("-3"))) optPhase[1]->setText(QStringLiteral("3Phs"));
        else if (gModelName.contains(QLatin1String("-2"))) optPhase[1]->setText(QStringLiteral("2Phs"));
        EnablePhaseControls();
        // A phase mode not read selects no button (ShowSettingsNotRead).
        if (readback::SourceSettingsRead() && gPhaseMode >= 0 && gPhaseMode < 2) optPhase[gPhaseMode]->setChecked(true);
    });
}

void frmMain::EnablePhaseControls()
{
    PanelHandler("EnablePhaseControls", [&] {
        PanelStep(Trap::ReportAndContinue, "EnablePhaseControls", [&] {
            for (int n = 1; n < 3; ++n) {
                chkPh[n]->setEnabled(gPhaseMode == PhaseThree);
                optPhaseSelect[n]->setEnabled(gPhaseMode == PhaseThree);
            }
            if (IsSplitPhase(gModelIndex)) {
                chkPh[1]->setEnabled(false);
                optPhaseSelect[1]->setEnabled(false);
            }
        });
    });
}

void frmMain::LayoutPhaseColumns(int phaseMode)
{
    PanelHandler("LayoutPhaseColumns", [&] {
        PanelStep(Trap::ReportAndContinue, "LayoutPhaseColumns", [&] {
            const bool three = phaseMode == PhaseThree;
            for (int n = 1; n < 3; ++n)
                for (QWidget* w : std::initializer_list<QWidget*>{chkPh[n], lblAmp[n], lblCur[n], lblPhs[n],
                                                                  optPhaseSelect[n], lblOffset[n], cmbWave[n], lblWave[n]})
                    w->setHidden(!three);
            cmbClip[1]->setHidden(!three);
            cmbClip[2]->setHidden(!three);
            // The phase-angle frame takes in the angle box and the columns shown.
            const int right = three ? lblPhs[2]->geometry().right() : lblPhs[0]->geometry().right();
            const int width = std::min(right - txtPhsc->x() + 9, fraOutput->width() - txtPhsc->x());
            shpPhaseBox->setGeometry(txtPhsc->x() - 4, shpPhaseBox->y(), width, shpPhaseBox->height());
            for (auto* c : cmbWave)
                c->resize(layout::TwipsToPixels(1575), c->height());
            fraWave->setHidden(optMode[1]->isChecked());
        });
    });
}

// ---- Output mode and voltage range -------------------------------------------------------------------------

bool frmMain::DcModeAllowed(int mode) const { return gAllowMode[mode] == 1 && (mode == 0 || mModelHasDc); }

void frmMain::EnableModeButtons()
{
    optMode[0]->setEnabled(gAllowMode[0] == 1);
    for (int i = 1; i < 3; ++i) optMode[i]->setEnabled(gVoltRange != RangeOptional && DcModeAllowed(i));
}

bool frmMain::WaitOperationComplete()
{
    if (!SourceConnected()) return true;
    try {
        return AskSource(0, QStringLiteral("*OPC?"), kOpcPollSeconds).Opc().Complete();
    } catch (...) {
        return false;
    }
}

bool frmMain::CompletionWait()
{
    SetBusyPointer(true);
    const bool done = PollUntilComplete([this] { return WaitOperationComplete(); }, kOpcWaitMs);
    SetBusyPointer(false);
    if (!done) SetStatusText(1, QString::fromLatin1(kOpcTimedOut));
    return done;
}

void frmMain::optMode_Click(int Index)
{
    if (ButtonRefused(optMode[Index], optMode[std::clamp(gOutputMode, 0, 2)], true)) return;
    gRetryOnce = true;
    gOutputMode = Index;
    bool timedOut = false;
    // The mode commands' result, shown once the window has been brought up to date (its own handlers
    // report on the way and must not hide a refusal).
    std::optional<QString> modeResult;
    PanelHandler("optMode_Click", [&] {
        PanelStep(Trap::RetryAndReport, "optMode_Click", [&] {
            if (optMode[Index]->isChecked()) {
                if (Index == ModeDc && gFirmwareBuild.contains(QLatin1String("ver"), Qt::CaseInsensitive))
                    SendCommand(0, QStringLiteral("REG:STAT OFF"), 0.25f);
                if (Index != ModeAc && optRange[2]->isChecked()) optRange[1]->setChecked(true);
                ShowModeCaptions(Index);
            } else {
                ShowModeFrames(gOutputMode);
            }
            if (mEventsEnabled) {
                // The first refusal is the one reported: a later command's success never hides it.
                QString err;
                auto send = [&err](int unit, const QString& command) {
                    const QString e = SendCommand(unit, command, 0.25f);
                    if (err.isEmpty()) err = e;
                };
                const QString mode = fp::ModeCommand(gOutputMode);
                const bool coupling = fp::SendsCoupling(UsesNewSyntax(), gFirmwareRevNum);
                if (bIsMultiController(gModelIndex)) {
                    for (int u = 0; u < 3; ++u) {
                        if (u == 0) {
                            send(0, mode);
                        } else if (Index == ModeAc) {
                            send(u, mode);
                            send(u, QStringLiteral("freq:mode ext"));
                        } else {
                            send(u, QStringLiteral("freq:mode fix"));
                            send(u, mode);
                        }
                        if (coupling) send(u, fp::CouplingCommand(gOutputMode));
                    }
                } else {
                    send(0, mode);
                    if (coupling) send(0, fp::CouplingCommand(gOutputMode));
                    const auto step = fp::ModeRangeCommand(gOutputMode, gVoltRange, gVacLowMax, gVacHighMax,
                                                           gVdcLowMax, gVdcHighMax);
                    bool wasClosed = false;
                    if (step.openRelayFirst) {
                        wasClosed = AskSource(0, QStringLiteral("outp?"), 2).Relay().Closed();
                        if (wasClosed) SendCommandNoCheck(0, QStringLiteral("OUTP OFF"));
                    }
                    send(0, step.command);
                    if (step.waitAndRestore) {
                        timedOut = !CompletionWait();
                        if (wasClosed) SendCommandNoCheck(0, QStringLiteral("OUTP ON"));
                    }
                }
                ShowCurrentLimits();
                // A connected source's limits are read back below; only the simulation caps its own.
                for (auto& p : gPhase)
                    if (!SourceConnected() && p.CurrLimit > mMaxCurrent) {
                        p.CurrLimit = mMaxCurrent;
                        txtCurc->setText(FormatDisplay(mMaxCurrent, QStringLiteral("###0.00")));
                    }
                modeResult = err;
            }
            if (SourceConnected()) {
                ReadSteadyState(gModelIndex);
            } else {
                for (auto& p : gPhase) p.Voltage = p.DcOffset = 0;
            }
            if (!mUpdatingWindow && !mShowingSettings) ShowSettings();
            ReadMaxAcVoltage(gPhaseMode == PhaseSingle ? 0 : 3);
            for (auto* l : lblCur) l->setText(FormatDisplay(ToSingle(txtCurc->text()), QStringLiteral("###0.00")));
            SetImpedanceAvailability();
        });
    });
    if (modeResult) CheckedReport(*modeResult);
    if (timedOut && (!modeResult || modeResult->isEmpty())) SetStatusText(1, QString::fromLatin1(kOpcTimedOut));
}

void frmMain::ShowModeCaptions(int mode)
{
    auto acCaptions = [this] {
        optRange[0]->setText(fp::RangeCaption(gVacLowMax));
        optRange[0]->setHidden(!(gVacLowMax > 0));
        optRange[1]->setText(fp::RangeCaption(gVacHighMax));
        optRange[1]->setHidden(!(gVacHighMax > 0));
    };
    if (mode == ModeAc) {
        acCaptions();
        const float opt = float(gRangeOpt);
        if (opt > 0) {
            optRange[2]->setText(fp::RangeCaption(opt > gVacOptMax ? opt : gVacOptMax));
            optRange[2]->setHidden(false);
        }
    } else {
        if (mode == ModeDc) {
            optRange[0]->setText(fp::RangeCaption(gVdcLowMax));
            optRange[0]->setHidden(!(gVacLowMax > 0));
            optRange[1]->setText(fp::RangeCaption(gVdcHighMax));
        } else {
            acCaptions();
        }
        optRange[2]->setHidden(true);
    }
    ShowModeFrames(gOutputMode);
}

void frmMain::ShowRangeModes(int range)
{
    // The DC and AC+DC buttons as the model, the installed options and the range allow them; whether they
    // may be used as the configuration and the impedance allow.
    const bool hvt = gSeries == QLatin1String("HVT");
    if (range != RangeOptional) {
        optMode[1]->setHidden(hvt);
        optMode[2]->setHidden(!(gOption[OptAdv] == 1 && !hvt));
    } else {
        optMode[1]->setHidden(true);
        optMode[2]->setHidden(true);
    }
    EnableModeButtons();
    if (!chkImpedance->isChecked()) {
        optMode[1]->setEnabled(DcModeAllowed(1));
        optMode[2]->setEnabled(DcModeAllowed(2));
    } else {
        optMode[1]->setEnabled(false);
        optMode[2]->setEnabled(false);
    }
}

void frmMain::optRange_Click(int Index)
{
    if (ButtonRefused(optRange[Index], optRange[std::clamp(gVoltRange, 0, 2)], true)) return;
    gRetryOnce = true;
    gVoltRange = Index;
    bool ended = true;
    bool timedOut = false;
    PanelHandler("optRange_Click", [&] {
        PanelStep(Trap::RetryAndReport, "optRange_Click", [&] {
            if (optRange[Index]->isChecked()) {
                ShowRangeModes(Index);
                if (mEventsEnabled && !mApplyingSetup) {
                    txtAmpc->setText(FormatDisplay(0, QStringLiteral("##0.0")));
                    txtOffset->setText(FormatDisplay(0, QStringLiteral("##0.0")));
                    for (int i = 0; i < 3; ++i)
                        if (PhaseSelected(i)) {
                            lblAmp[i]->setText(FormatDisplay(0, QStringLiteral("##0.0")));
                            lblOffset[i]->setText(FormatDisplay(0, QStringLiteral("##0.00")));
                        }
                }
            }
            if (mEventsEnabled && SourceConnected()) {
                const bool wasClosed = AskSource(0, QStringLiteral("outp?"), 2).Relay().Closed();
                const StateReply mode = AskSource(0, QStringLiteral("source:mode?"), 2).State();
                const QString cmd = fp::RangeCommand(gVoltRange, mode, float(gRangeLow),
                                                     float(gRangeHigh), gVacOptMax);
                // No range command applies: the relay is left alone and nothing is sent.
                if (!cmd.isEmpty()) {
                    if (wasClosed) SendCommandNoCheck(0, QStringLiteral("OUTP OFF"));
                    SendCommandNoCheck(0, cmd);
                    timedOut = !CompletionWait();
                    if (wasClosed) SendCommandNoCheck(0, QStringLiteral("OUTP ON"));
                }
                ReadSteadyState(gModelIndex);
                ShowSettings();
                ShowCurrentLimits();
            } else {
                ShowCurrentLimits();
            }
            // A range selected while the window is being filled was not programmed: the source's maximum is
            // the one its read-back gave (in simulation the range's own is taken).
            if (mEventsEnabled || !SourceConnected()) ReadMaxAcVoltage(gPhaseMode == PhaseSingle ? 0 : 3);
            for (auto* l : lblCur) l->setText(FormatDisplay(ToSingle(txtCurc->text()), QStringLiteral("###0.00")));
            SetImpedanceAvailability();
            ended = false;
        });
    });
    // After a reported failure every range button is usable again.
    if (ended)
        for (auto* b : optRange) b->setEnabled(true);
    // A time-out of the completion wait stays in view after the read-back.
    if (timedOut) SetStatusText(1, QString::fromLatin1(kOpcTimedOut));
}

// ---- Waveforms ---------------------------------------------------------------------------------------------

void frmMain::cmbWave_Click(int i)
{
    if (ListRefused(cmbWave[i], QStringLiteral("the waveform"), i, gPhase[i].Waveform)) return;
    gRetryOnce = true;
    const int previous = gPhase[i].Waveform;
    if (gOption[OptAdv] != 1) return;
    PanelHandler("cmbWave_Click", [&] {
        PanelStep(Trap::RetryAndReport, "cmbWave_Click", [&] {
            const int entry = cmbWave[i]->currentIndex();
            gPhase[i].Waveform = entry;
            if (entry == 2) {
                const int clip = gPhase[i].ClipIndex;
                cmbClip[i]->setCurrentIndex(clip < cmbClip[i]->count() ? clip : -1);
            }
            fraClip->setHidden(true);
            for (int p = 0; p < (gPhaseMode != 0 ? 3 : 1); ++p) {
                const bool clipped = gPhase[p].Waveform == 2;
                if (clipped) fraClip->setHidden(false);
                cmbClip[p]->setHidden(!clipped);
            }
            if (!cmbWave[i]->isEnabled() || !mEventsEnabled || gOutputMode == ModeDc) return;
            if (SourceConnected()) {
                WaitSeconds(1);
                const QString errs = GetSourceErrors();
                if (!errs.isEmpty()) MsgBox(errs, vbOKOnly | vbExclamation, gAppTitle);
            }
            const QString command = fp::WaveCommand(i, entry, cmbWave[i]->currentText());
            const float amplitude = ToSingle(lblAmp[i]->text());
            if (fp::ProtectionZeroes(mWaveformProtection, gOutputMode, entry, amplitude, gVoltRange, gVacLowMax,
                                     gVacHighMax)) {
                // The phase goes to 0 V before the waveform changes, whether or not its box is ticked.
                SetSliderValue(hscAmp, 0);
                txtAmpc->setText(FormatDisplay(0, QStringLiteral("##0.0")));
                lblAmp[i]->setText(FormatDisplay(0, QStringLiteral("##0.0")));
                gPhase[i].Voltage = 0;
                const QString head = fp::PhaseHead(gPhaseMode == PhaseThree, true, i, QStringLiteral("volt"));
                SendCommandNoCheck(0, head + QStringLiteral(":ac 0.0"));
            }
            SendCommandNoCheck(0, command);
            if (fp::ReappliesAmplitude(entry)) {
                int key = 13;
                txtAmpc_KeyPress(key);
            }
            Delay(500);
            const QString errs = GetSourceErrors();
            if (!errs.isEmpty()) {
                if (errs.contains(QLatin1String("22"))) {
                    MsgBox(QStringLiteral("Error ") + errs + QStringLiteral("High harmonic content in selected waveform.\r\n"
                                                                            "Previous waveform will be restored."),
                           vbOKOnly | vbExclamation, gAppTitle);
                    gPhase[i].Waveform = previous;
                    cmbWave[i]->setCurrentIndex(previous);
                } else {
                    MsgBox(QStringLiteral("Error ") + errs, vbOKOnly | vbExclamation, gAppTitle);
                }
            }
        });
        if (mEventsEnabled) ReadMaxAcVoltage(i);
    });
}

void frmMain::cmbClip_Click(int i)
{
    if (ListRefused(cmbClip[i], QStringLiteral("the clipping level"), i, gPhase[i].ClipIndex)) return;
    gRetryOnce = true;
    PanelHandler("cmbClip_Click", [&] {
        PanelStep(Trap::RetryAndReport, "cmbClip_Click", [&] {
            gPhase[i].ClipIndex = cmbClip[i]->currentIndex();
            if (mEventsEnabled && gPhase[i].Waveform == 2) {
                if (gSeries != QLatin1String("HVT"))
                    SendCommandNoCheck(0, fp::ClipCommand(gPhaseMode != PhaseSingle, i, gPhase[i].ClipIndex));
                Delay(100);
            }
            float amplitude = 0;
            if (TryParseSingle(txtAmpc->text(), amplitude) && amplitude > 0) {
                int key = 13;
                txtAmpc_KeyPress(key);
            }
        });
    });
}

void frmMain::LoadWaveformCombos()
{
    PanelHandler("LoadWaveformCombos", [&] {
        const char* src = "LoadWaveformCombos";
        PanelStep(Trap::ReportAndContinue, src, [&] {
            host().ResetWaveformList();
            if (SourceConnected() && gModelIndex != 100) ReadWaveformCatalog(gModelIndex);
        });
        for (int p = 0; p < 3; ++p)
            PanelStep(Trap::ReportAndContinue, src, [&] {
                {
                    const QSignalBlocker block(cmbWave[p]);
                    cmbWave[p]->clear();
                    for (int n = 0; n <= gWaveCount && n < kWaveRegisters; ++n) {
                        if (gWaveNames[n].isEmpty()) break;
                        cmbWave[p]->addItem(gWaveNames[n]);
                    }
                    if (p == 0) gWaveListCount = cmbWave[0]->count();
                    cmbWave[p]->setCurrentIndex(-1);
                }
                if (gPhase[p].Waveform > cmbWave[p]->count() - 1 || gPhase[p].Waveform < 0) gPhase[p].Waveform = 0;
                cmbWave[p]->setCurrentIndex(gPhase[p].Waveform);
                if (gPhase[p].Waveform == 2) {
                    const int clip = gPhase[p].ClipIndex;
                    cmbClip[p]->setCurrentIndex(clip < cmbClip[p]->count() ? clip : -1);
                }
            });
        PanelStep(Trap::ReportAndContinue, src, [&] {
            bool any = false;
            for (const auto& ph : gPhase) any = any || ph.Waveform == 2;
            fraClip->setHidden(!any);
        });
    });
}

void frmMain::ShowClipSelection()
{
    PanelHandler("ShowClipSelection", [&] {
        for (int p = 0; p < 3; ++p)
            PanelStep(Trap::ReportAndContinue, "ShowClipSelection", [&] {
                {
                    const QSignalBlocker block(cmbClip[p]);
                    cmbClip[p]->clear();
                    for (int n = 0; n <= 20; ++n) cmbClip[p]->addItem(QString::number(n));
                    cmbClip[p]->setCurrentIndex(-1);
                }
                const int clip = gPhase[p].ClipIndex;
                if (clip >= -1 && clip <= 20) cmbClip[p]->setCurrentIndex(clip);
            });
    });
}

// ---- Settings display -------------------------------------------------------------------------------------

void frmMain::ShowSettings()
{
    mShowingSettings = true;
    // The controls show what the source has, set without running their handlers: a relay or a range the
    // source has, shown, is no request to change it, and asks nothing of the source. What those handlers
    // would show besides (the range captions of a mode, the modes a range allows) is shown here.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{mShowingSettings};
    PanelHandler("ShowSettings", [&] {
        const char* src = "ShowSettings";
        auto step = [src](const std::function<void()>& f) { PanelStep(Trap::ReportAndContinue, src, f); };
        const bool dc = gOutputMode == ModeDc;
        const PhaseSetting& a = gPhase[0];
        const float amp = dc ? a.DcOffset : a.Voltage;
        step([&] { SetSliderValue(hscFreq, RoundHalfEven(double(gFreq) * mFreqSliderScale)); });
        step([&] { txtFreq->setText(FormatDisplay(gFreq, fp::FreqMask(gFreq))); });
        step([&] {
            if (optMode.at(gOutputMode)->isChecked()) return;
            SelectQuietly(optMode.at(gOutputMode));
            ShowModeCaptions(gOutputMode);
        });
        step([&] {
            const auto boxes = fp::AlcDisplay(gAlcState, UsesNewSyntax());
            if (!boxes.known) return;
            SetQuietly(chkALC, boxes.alc);
            SetQuietly(chkALCTrip, boxes.trip);
            chkALCTrip->setEnabled(boxes.tripEnabled);
        });
        step([&] {
            if (optRange.at(gVoltRange)->isChecked()) return;
            SelectQuietly(optRange.at(gVoltRange));
            ShowRangeModes(gVoltRange);
        });
        step([&] { SetSliderValue(hscAmp, RoundHalfEven(double(amp) * mAmpSliderScale)); });
        step([&] { txtAmpc->setText(FormatDisplay(amp, QStringLiteral("##0.0"))); });
        step([&] { txtCurc->setText(FormatDisplay(a.CurrLimit, QStringLiteral("##0.00"))); });
        step([&] { SetSliderValue(hscPhase, RoundHalfEven(double(a.PhaseAngle) * mPhaseSliderScale)); });
        step([&] { txtPhsc->setText(FormatDisplay(a.PhaseAngle, QStringLiteral("##0.0"))); });
        step([&] { SetSliderValue(hscOffset, RoundHalfEven(double(a.DcOffset) * mAmpSliderScale)); });
        step([&] { txtOffset->setText(FormatDisplay(a.DcOffset, fp::OffsetMask(a.DcOffset))); });
        for (int p = 0; p < 3; ++p)
            step([&] {
                const PhaseSetting& ph = gPhase[p];
                lblAmp[p]->setText(FormatDisplay(dc ? ph.DcOffset : ph.Voltage, QStringLiteral("##0.0")));
                if (!dc) lblOffset[p]->setText(FormatDisplay(ph.DcOffset, fp::OffsetMask(ph.DcOffset)));
                lblCur[p]->setText(FormatDisplay(ph.CurrLimit, QStringLiteral("##0.00")));
                lblPhs[p]->setText(FormatDisplay(ph.PhaseAngle, QStringLiteral("##0.0")));
            });
        step([&] {
            SelectQuietly(optRelay.at(gOutputOn));
            ShowRelayIndications(gOutputOn != 0);
        });
        step([&] { SelectQuietly(optProt.at(gCurrProt)); });
        step([&] {
            if (!fraSense->isHidden()) SelectQuietly(optSense.at(gSenseExt));
        });
        step([&] {
            if (chkImpedance->isChecked() == (a.ImpOn == 1)) return;
            SetQuietly(chkImpedance, a.ImpOn == 1);
            ShowImpedanceControls(a.ImpOn == 1);
        });
        step([&] { txtResistive->setText(FormatDisplay(a.ImpReal / 1000, QStringLiteral("##0.000"))); });
        step([&] { txtInductive->setText(FormatDisplay(a.ImpReac / 1000, QStringLiteral("##0.000"))); });
        // Read again after the panel showed the settings not read: the phase mode read is shown as it is, its
        // columns laid out for it, without its handler (which programs a change of mode).
        step([&] {
            if (!readback::SourceSettingsRead() || optPhase[0]->isChecked() || optPhase[1]->isChecked()) return;
            if (gPhaseMode < 0 || gPhaseMode > 1) return;
            SelectQuietly(optPhase[gPhaseMode]);
            EnablePhaseControls();
            LayoutPhaseColumns(gPhaseMode);
            ShowPhaseColumnsForModel();
            mMaxCurrent = MaxCurrentLimit();
        });
        for (int p = 0; p < 3; ++p)
            step([&] {
                if (!readback::SourceSettingsRead()) return;
                const std::pair<QComboBox*, int> lists[] = {{cmbWave[p], gPhase[p].Waveform}, {cmbClip[p], gPhase[p].ClipIndex}};
                for (const auto& [list, stored] : lists) {
                    if (list->currentIndex() != -1 || stored < 0 || stored >= list->count()) continue;
                    const QSignalBlocker block(list);
                    list->setCurrentIndex(stored);
                }
            });
    });
    ShowSettingsNotRead();   // when the last read was cut short
}

void frmMain::ShowSettingsNotRead()
{
    if (readback::SourceSettingsRead()) return;
    PanelHandler("ShowSettingsNotRead", [&] {
        auto step = [](const std::function<void()>& f) { PanelStep(Trap::ReportAndContinue, "ShowSettingsNotRead", f); };
        for (QLineEdit* e : {txtFreq, txtAmpc, txtCurc, txtPhsc, txtOffset, txtCLDelay, txtResistive, txtInductive})
            step([e] {
                e->clear();
                e->setModified(false);   // leaving the box has nothing to send
            });
        for (int p = 0; p < 3; ++p)
            step([&] {
                for (QLabel* l : {lblAmp[p], lblCur[p], lblPhs[p], lblOffset[p]}) l->setText(QStringLiteral("n/a"));
            });
        // Option buttons let go without their handlers (a button group would not let the last one go).
        auto deselect = [](QRadioButton* b) {
            const QSignalBlocker block(b);
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        };
        step([&] {
            for (QRadioButton* b : optRange) deselect(b);
            for (QRadioButton* b : optPhase) deselect(b);
            for (QRadioButton* b : optSense) deselect(b);
            for (QRadioButton* b : optProt) deselect(b);
        });
        for (int p = 0; p < 3; ++p)
            step([&] {
                for (QComboBox* list : {cmbWave[p], cmbClip[p]}) {
                    const QSignalBlocker block(list);
                    list->setCurrentIndex(-1);
                }
            });
    });
}

void frmMain::RefreshScreen_Click()
{
    if (!SourceConnected()) return;
    if (PanelRefused(QStringLiteral("\"Upload Settings\""))) return;
    ReadSteadyState(gModelIndex);
    mEventsEnabled = false;
    if (!mUpdatingWindow) {
        if (!mShowingSettings) ShowSettings();
        if (!mSettingPhaseControls) SetPhaseModeControls();
    }
    ShowSettingsNotRead();   // when this read too was cut short
    mEventsEnabled = true;
    fraWave->update();
}

// ---- Model features ----------------------------------------------------------------------------------------

void frmMain::ShowModelFrames()
{
    PanelHandler("ShowModelFrames", [&] {
        const char* src = "ShowModelFrames";
        auto step = [src](const std::function<void()>& f) { PanelStep(Trap::ReportAndContinue, src, f); };
        const auto f = fp::FeaturesFor(gModelIndex, gSeries, gOption[OptAdv] == 1, gZnetOption);
        step([&] {
            ShowMenuItem("mnuWave", f.waveforms);
            ShowToolbarButton(13, f.waveforms);
            ShowToolbarButton(14, f.waveforms);
            fraWave->setHidden(!f.waveforms);
        });
        step([&] {
            for (const char* m : {"mnuMAnal", "mnuMHarm", "mnuMWave"}) ShowMenuItem(m, f.analysis);
            for (int pos : {17, 18, 19}) ShowToolbarButton(pos, f.analysis);
        });
        step([&] { fraSense->setHidden(!f.senseAndDc); });
        step([&] {
            // A model without DC output: the buttons are disabled for this session; the operator's
            // permissions stay as stored.
            mModelHasDc = f.senseAndDc;
            for (int m = 1; m < 3; ++m) {
                if (!f.senseAndDc) optMode[m]->setEnabled(false);
                else if (gAllowMode[m] == 1) optMode[m]->setEnabled(true);
            }
        });
        step([&] {
            if (!optMode.at(gOutputMode)->isEnabled()) optMode[0]->setChecked(true);
        });
        step([&] {
            fraZnet->setHidden(!f.accessory);
            optZnet.at(gZnetEngaged)->setChecked(true);
        });
        step([&] { ShowMenuItem("mnuSDisplay", gFirmwareRevNum > 4.3f); });
        step([&] { SetImpedanceAvailability(); });
    });
}

void frmMain::SetImpedanceAvailability()
{
    const auto c = fp::ImpedanceFor(gModelName, gFirmwareRev, gOption[OptAdv] == 1, chkImpedance->isChecked());
    fraImpedance->setHidden(!c.visible);
    if (!c.touchControls) return;
    for (QWidget* w : std::initializer_list<QWidget*>{txtResistive, spnResistive[0], spnResistive[1]})
        w->setEnabled(c.resistive);
    for (QWidget* w : std::initializer_list<QWidget*>{txtInductive, spnInductive[0], spnInductive[1]})
        w->setEnabled(c.inductive);
}
