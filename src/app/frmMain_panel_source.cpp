// Front panel: output impedance and the flicker-impedance accessory, ALC, front-panel lock, configuration
// check, setup registers, sense lines and voltage reference.
#include "app/frmMain.h"

#include "app/frontpanel_logic.h"
#include "app/frontpanel_support.h"
#include "app/frontpanel_traps.h"
#include "compliance/services/testwindow.h"
#include "io/exchange.h"
#include "io/queryanswer.h"
#include "io/waits.h"
#include "core/conversions.h"
#include "core/globals.h"
#include "core/roundhalfeven.h"
#include "platform/system/leadingnumber.h"
#include "link/predicates.h"
#include "link/steadystate.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "shell/runregistry.h"

#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <memory>


namespace {

// Clearing the style sheet brings back the default look, which takes away the red background that
// cmdFlickZ_Click puts on its button.
void ButtonFace(QWidget* b) { b->setStyleSheet(QString()); }

// Value in ohms or millihenries to the source's thousandths.
QString ImpedanceNumber(float value)
{
    // A float such as 0.4 is not exact, so the product comes out near 400.000006; rounding it
    // first puts a plain whole number, 400, on the wire.
    return FormatNumber(RoundHalfEven(double(value) * 1000), QStringLiteral("###0"));
}

// The limits come in thousandths while v is in whole units. With limits 17 and 1000, an entry of
// 0.01 becomes 0.017 and an entry of 5 becomes 1.
float Bounded(float v, int minThousandths, int maxThousandths)
{
    const float lo = static_cast<float>(minThousandths) / 1000;
    const float hi = static_cast<float>(maxThousandths) / 1000;
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

} // namespace

// ---- Output impedance --------------------------------------------------------------------------------------

void frmMain::SendImpedanceState(int state)
{
    // A state of -1 means on and any other value means off. The flag is recorded for every phase
    // before the mEventsEnabled test, so it stays right while the window is being filled and
    // nothing is sent.
    for (auto& p : gPhase) p.ImpOn = state == -1 ? 1 : 0;
    if (!mEventsEnabled) return;
    const QString cmd = state == -1 ? QStringLiteral("outp:imp:stat on") : QStringLiteral("outp:imp:stat off");
    // With one controller per phase, each selected unit gets its own command; otherwise a single
    // command to index 0 does for the whole source.
    if (bIsMultiController(gModelIndex)) {
        for (int p = 0; p < 3; ++p)
            if (PhaseSelected(p)) SendCommandNoCheck(p, cmd);
    } else {
        SendCommandNoCheck(0, cmd);
    }
}

namespace {
// Holds what differs between the resistive and inductive parts, so that one routine serves both.
// The stem must end in a space because the number is appended to it directly.
struct ImpedancePart {
    QLineEdit* box;
    float PhaseSetting::*field;
    const char* stem;
};
} // namespace

// Shows the value, stores it for all three phases and sends it to the selected ones. It does no
// range check: the step and key handlers bound the value first, while the flicker button and
// chkImpedance_Click pass theirs as they are.
static void SendImpedancePart(frmMain& w, const ImpedancePart& part, float value, bool inductive)
{
    part.box->setText(FormatDisplay(value, QStringLiteral("##0.000")));
    // The phases are uncoupled first, so that a value addressed to one phase below does not spread
    // to the others.
    SendCommandNoCheck(0, QStringLiteral("INST:COUP NONE"));
    // For models whose name starts with ZT an inductance gets no further than the box: it is
    // neither stored nor sent.
    if (inductive && gModelName.left(2) == QLatin1String("ZT")) return;
    const QString number = ImpedanceNumber(value);
    const QString stem = QString::fromLatin1(part.stem);
    for (int p = 0; p < 3; ++p) {
        // The field keeps thousandths although the box shows whole units, so 0.24 is stored as
        // 240. Phases that are not selected are updated as well.
        gPhase[p].*part.field = value * 1000;
        if (!w.mEventsEnabled) continue;
        if (w.PhaseSelected(p)) {
            // Three ways to address a phase: its own unit, a selection prefix on the one
            // controller, or the bare command. For the second phase of a three-phase source, 0.24
            // ohms goes out as "inst:nsel 2;:outp:imp:real 240"; the ";:" starts the next command
            // from the root again.
            if (bIsMultiController(gModelIndex)) SendCommandNoCheck(p, stem + number);
            else if (gPhaseMode == PhaseThree) SendCommandNoCheck(0, QStringLiteral("inst:nsel %1;:").arg(p + 1) + stem + number);
            else SendCommandNoCheck(0, stem + number);
        }
        // The pause follows each phase, selected or not, and is skipped only while mEventsEnabled
        // is false.
        Delay(3.0f * gCmdDelay);
    }
}

void frmMain::SendResistiveImpedance(float value)
{
    SendImpedancePart(*this, {txtResistive, &PhaseSetting::ImpReal, "outp:imp:real "}, value, false);
}

void frmMain::SendInductiveImpedance(float value)
{
    // The last argument marks the value as inductive, which is what makes the ZT models skip it.
    SendImpedancePart(*this, {txtInductive, &PhaseSetting::ImpReac, "outp:imp:reac "}, value, true);
}

// Changes only the controls and sends no impedance command itself, so it can also be used while
// the window is being filled. Impedance and the two DC modes exclude each other: ticking blocks
// modes 1 and 2, and unticking gives them back only as far as DcModeAllowed permits.
void frmMain::ShowImpedanceControls(bool ticked)
{
    if (!ticked) {
        for (QWidget* w : std::initializer_list<QWidget*>{txtResistive, txtInductive, spnResistive[0], spnResistive[1],
                                                          spnInductive[0], spnInductive[1], cmdFlickZ})
            w->setEnabled(false);
        ButtonFace(cmdFlickZ);
        optMode[1]->setEnabled(DcModeAllowed(1));
        optMode[2]->setEnabled(DcModeAllowed(2));
        return;
    }
    optMode[1]->setEnabled(false);
    optMode[2]->setEnabled(false);
    SetImpedanceAvailability();
    cmdFlickZ->setEnabled(true);
}

// Switches the programmable impedance on or off. Switching on needs AC mode, turns the ALC off,
// finds the starting values, and only then sends the on state followed by the values.
void frmMain::chkImpedance_Click()
{
    if (BoxRefused(chkImpedance, true)) return;
    // The tick is read once and copied, so the step keeps to the choice that was made even if the
    // box changes while it runs.
    const bool ticked = chkImpedance->isChecked();
    PanelHandler("chkImpedance_Click", [&] {
        PanelStep(Trap::RetryAndReport, "chkImpedance_Click", [&] {
            if (!ticked) {
                ShowImpedanceControls(false);
                SendImpedanceState(0);
                return;
            }
            if (!mEventsEnabled) {
                // The window is being filled: only the controls follow the box.
                ShowImpedanceControls(true);
                return;
            }
            // In a DC mode the box is cleared again and the step ends before the ALC or the
            // impedance has been touched.
            if (!optMode[0]->isChecked()) {
                MsgBox(QStringLiteral("Output Impedance option enables only for AC Mode, please switch over from "
                                      "DC/AC+DC Mode to AC Mode"),
                       vbOKOnly | vbInformation);
                chkImpedance->setChecked(false);
                return;
            }
            optMode[1]->setEnabled(false);
            optMode[2]->setEnabled(false);
            // ALC and programmable impedance are not used together: the ALC goes off here before
            // the impedance comes on, and chkALC_Click turns the impedance off before it turns the
            // ALC on.
            SendToAllUnits(QStringLiteral("volt:alc off"));
            chkALC->setChecked(false);
            SetImpedanceAvailability();
            cmdFlickZ->setEnabled(true);
            // The configured minimums, converted from thousandths, are the starting values when no
            // source is connected to give its own.
            float resistance = static_cast<float>(gImpRealMin) / 1000;
            float inductance = static_cast<float>(gImpReacMin) / 1000;
            if (SourceConnected()) {
                // The source answers in thousandths, so a reply of 17 becomes 0.017. A reply that
                // is not a number throws, which leaves the step before the impedance is switched
                // on or any value is sent.
                auto zero = [](const QString& query) {
                    const std::optional<double> v = AskSource(0, query, 2).Reading().Exact();
                    if (!v) throw PanelError(QStringLiteral("chkImpedance_Click"), QStringLiteral("Type mismatch"));
                    return float(*v) / 1000;
                };
                resistance = zero(QStringLiteral("CAL:IMP:REAL:ZERO?"));
                inductance = zero(QStringLiteral("cal:imp:reac:zero?"));
            }
            SendImpedanceState(-1);
            SendResistiveImpedance(resistance);
            // SetImpedanceAvailability has run by now, so the state of the box tells whether this
            // source takes an inductance.
            if (txtInductive->isEnabled()) SendInductiveImpedance(inductance);
        });
    });
}

// Index 0 steps up by 0.01 ohm and any other index steps down. The step starts from the text in
// the box, not from the stored phase value: limits permitting, 0.240 stepped down shows 0.230 and
// sends 230.
void frmMain::spnResistive_Click(int Index)
{
    if (PanelRefused(Index == 0 ? QStringLiteral("the resistance's step up") : QStringLiteral("the resistance's step down"), {}, false, true)) return;
    // Both buttons stay disabled until the value has gone out, so a further click cannot start a
    // second step inside this one.
    for (auto* b : spnResistive) b->setEnabled(false);
    PanelHandler("spnResistive_Click", [&] {
        PanelStep(Trap::ReportAndContinue, "spnResistive_Click", [&] {
            float v = ToSingle(txtResistive->text()) + (Index == 0 ? 0.01f : -0.01f);
            SendResistiveImpedance(Bounded(v, static_cast<int>(gImpRealMin), static_cast<int>(gImpRealMax)));
        });
        // The value may no longer be the flicker one, so the red mark is removed.
        ButtonFace(cmdFlickZ);
        // Clicks that piled up during the sending are delivered now, while the buttons are still
        // disabled, and so are dropped instead of each causing another step.
        DoEvents();
    });
    for (auto* b : spnResistive) b->setEnabled(true);
}

// Works as the resistance steps do, in units of 0.01 mH and within the inductance limits.
void frmMain::spnInductive_Click(int Index)
{
    if (PanelRefused(Index == 0 ? QStringLiteral("the inductance's step up") : QStringLiteral("the inductance's step down"), {}, false, true)) return;
    for (auto* b : spnInductive) b->setEnabled(false);
    PanelHandler("spnInductive_Click", [&] {
        PanelStep(Trap::ReportAndContinue, "spnInductive_Click", [&] {
            float v = ToSingle(txtInductive->text()) + (Index == 0 ? 0.01f : -0.01f);
            SendInductiveImpedance(Bounded(v, static_cast<int>(gImpReacMin), static_cast<int>(gImpReacMax)));
        });
        ButtonFace(cmdFlickZ);
    });
    for (auto* b : spnInductive) b->setEnabled(true);
}

void frmMain::txtResistive_KeyPress(int& KeyAscii)
{
    // Only Enter (13) takes the entry over; other keys pass through unchanged. Setting KeyAscii to
    // 0 afterwards tells the caller that the key has been used.
    if (KeyAscii != 13) return;
    KeyAscii = 0;
    if (EntryRefused(txtResistive, QStringLiteral("the resistance"))) return;
    PanelHandler("txtResistive_KeyPress", [&] {
        PanelStep(Trap::ReportAndContinue, "txtResistive_KeyPress", [&] {
            // The bounded value is written back to the box by SendImpedancePart, so an entry
            // outside the range is replaced by the limit that was actually used.
            SendResistiveImpedance(Bounded(ToSingle(txtResistive->text()), static_cast<int>(gImpRealMin),
                                           static_cast<int>(gImpRealMax)));
            ButtonFace(cmdFlickZ);
        });
    });
}

void frmMain::txtInductive_KeyPress(int& KeyAscii)
{
    if (KeyAscii != 13) return;
    KeyAscii = 0;
    if (EntryRefused(txtInductive, QStringLiteral("the inductance"))) return;
    PanelHandler("txtInductive_KeyPress", [&] {
        PanelStep(Trap::ReportAndContinue, "txtInductive_KeyPress", [&] {
            // The same bounding as for the resistance; with an upper limit of 1000, typing 5 shows
            // 1.000 and sends 1000.
            SendInductiveImpedance(Bounded(ToSingle(txtInductive->text()), static_cast<int>(gImpReacMin),
                                           static_cast<int>(gImpReacMax)));
            ButtonFace(cmdFlickZ);
        });
    });
}

// Loads a fixed impedance for flicker work: 0.4 ohm and 0.796 mH in single-phase mode, 0.24 ohm
// and 0.477 mH in other modes. On the wire these are 400 and 796, or 240 and 477.
void frmMain::cmdFlickZ_Click()
{
    if (PanelRefused(QStringLiteral("\"Flicker\""), {}, false, true)) return;
    PanelHandler("cmdFlickZ_Click", [&] {
        const bool single = gPhaseMode == PhaseSingle;
        PanelStep(Trap::ReportAndContinue, "cmdFlickZ_Click", [&] { SendResistiveImpedance(single ? 0.4f : 0.24f); });
        PanelStep(Trap::ReportAndContinue, "cmdFlickZ_Click", [&] {
            if (txtInductive->isEnabled()) SendInductiveImpedance(single ? 0.796f : 0.477f);
        });
        // Red shows that the flicker values were loaded. Stepping or typing a value, unticking the
        // impedance or turning on the ALC clears it.
        cmdFlickZ->setStyleSheet(QStringLiteral("background-color: #ff0000;"));
    });
}

void frmMain::optZnet_Click(int Index)
{
    // gZnetEngaged still holds the earlier choice here, which picks out the button that was set
    // before; it must not be updated until this test has passed. The clamp keeps the index within
    // the two buttons.
    if (ButtonRefused(optZnet[Index], optZnet[std::clamp(gZnetEngaged, 0, 1)])) return;
    gRetryOnce = true;
    gZnetEngaged = Index;
    if (!mEventsEnabled) return;
    PanelHandler("optZnet_Click", [&] {
        PanelStep(Trap::RetryAndReport, "optZnet_Click", [&] {
            CheckedReport(SendCommand(0, gZnetEngaged == 0 ? QStringLiteral("outp:znet byp") : QStringLiteral("outp:znet eng"), 0.25f));
        });
        // The amplitude starts again from 0 V on every interface (the slider's own handler leaves the
        // source alone on RS-232 and LAN, so the voltage is programmed here).
        PanelStep(Trap::RetryAndReport, "optZnet_Click", [&] {
            SetSliderValue(hscAmp, 0);
            txtAmpc->setText(FormatDisplay(0.0f, QStringLiteral("##0.0")));
        });
        SendVoltage(0);
    });
}

// ---- ALC -----------------------------------------------------------------------------------------------------

void frmMain::chkALC_Click()
{
    if (BoxRefused(chkALC)) return;
    int state = AlcOff;
    // Without the new syntax a ticked ALC is simply on. With it, the trip box decides: ticked
    // gives on, unticked gives regulate.
    if (chkALC->isChecked()) state = !UsesNewSyntax() ? AlcOn : chkALCTrip->isChecked() ? AlcOn : AlcRegulate;
    // Recorded before the mEventsEnabled test, so filling the window still updates the state
    // without sending anything.
    gAlcState = state;
    if (!mEventsEnabled) return;
    PanelHandler("chkALC_Click", [&] {
        auto step = [](const std::function<void()>& f) { PanelStep(Trap::ReportAndContinue, "chkALC_Click", f); };
        if (state == AlcOff) {
            step([&] {
                SendToAllUnits(QStringLiteral("volt:alc off"));
                chkALCTrip->setEnabled(false);
            });
        } else {
            step([&] {
                for (QWidget* w : std::initializer_list<QWidget*>{txtResistive, txtInductive, spnResistive[0], spnResistive[1],
                                                                  spnInductive[0], spnInductive[1], cmdFlickZ})
                    w->setEnabled(false);
            });
            step([&] {
                // The impedance is switched off before the ALC command below goes out. The HVT
                // series is not sent the impedance command.
                if (gSeries != QLatin1String("HVT")) SendImpedanceState(0);
            });
            step([&] {
                ButtonFace(cmdFlickZ);
                chkImpedance->setChecked(false);
            });
            step([&] {
                if (state == AlcRegulate) {
                    SendToAllUnits(QStringLiteral("volt:alc reg"));
                    // The trip box is brought into line with the mode just sent: cleared for
                    // regulate, ticked for on. It can be used only where the source knows the new
                    // syntax.
                    chkALCTrip->setEnabled(true);
                    chkALCTrip->setChecked(false);
                } else {
                    SendToAllUnits(QStringLiteral("volt:alc on"));
                    chkALCTrip->setEnabled(UsesNewSyntax());
                    if (UsesNewSyntax()) chkALCTrip->setChecked(true);
                }
            });
        }
        // The error queue is read once, after the commands of either branch.
        step([&] { CheckedReport(GetSourceErrors()); });
    });
}

void frmMain::chkALCTrip_Click()
{
    if (BoxRefused(chkALCTrip)) return;
    int state = AlcOff;
    // A ticked trip box means on. Unticked, the ALC box decides: if it is ticked the state falls
    // back to regulate under the new syntax, and in all other cases it is off.
    if (chkALCTrip->isChecked()) state = AlcOn;
    else if (chkALC->isChecked()) state = UsesNewSyntax() ? AlcRegulate : AlcOff;
    gAlcState = state;
    if (!mEventsEnabled) return;
    PanelHandler("chkALCTrip_Click", [&] {
        PanelStep(Trap::ReportAndContinue, "chkALCTrip_Click", [&] {
            SendToAllUnits(state == AlcOn ? QStringLiteral("volt:alc on")
                           : state == AlcRegulate ? QStringLiteral("volt:alc reg") : QStringLiteral("volt:alc off"));
        });
    });
}

// ---- Front-panel lock ----------------------------------------------------------------------------------------

bool frmMain::FrontPanelLockTicked() const { return chkFront->isChecked(); }

// Ticks the box on behalf of the exchange. The flag is up only while setChecked runs the handler,
// which then skips the refusal meant for the operator; a box already ticked sends nothing again.
void frmMain::TickFrontPanelLock()
{
    if (chkFront->isChecked()) return;
    mLockFromExchange = true;
    chkFront->setChecked(true);   // its handler runs
    mLockFromExchange = false;
}

void frmMain::UntickFrontPanelLock()
{
    // No flag is raised here, so the handler treats this like an operator's click and may refuse
    // it.
    if (!chkFront->isChecked()) return;
    chkFront->setChecked(false);   // its handler runs
}

// Reads the source and shows the result. Events are off during the refresh so that controls being
// set do not send their values back, and the earlier setting is restored because the caller may
// itself have had them off. The three flag tests avoid starting a refresh inside one already
// running.
void frmMain::LockReadBack()
{
    const bool saved = mEventsEnabled;
    ReadSteadyState(gModelIndex);
    mEventsEnabled = false;
    if (!mUpdatingWindow) {
        if (!mShowingSettings) ShowSettings();
        if (!mSettingPhaseControls) SetPhaseModeControls();
    }
    mEventsEnabled = saved;
    fraWave->update();
}

void frmMain::chkFront_Click()
{
    // Copied because TickFrontPanelLock drops the flag as soon as this handler returns, while the
    // callback below may run later.
    const bool fromExchange = mLockFromExchange;
    // The operator's tick under another window's run (or while a step is in progress) is refused whole: the
    // lock is the run's; the box shows what it showed. The exchange's own tick before a run's GPIB traffic
    // is that run's.
    if (!fromExchange && BoxRefused(chkFront)) return;
    gRetryOnce = true;
    const bool ticked = chkFront->isChecked();
    PanelHandler("chkFront_Click", [&] {
        PanelStep(Trap::RetryAndReport, "chkFront_Click", [&] {
            // The lock is a step of the exchange; `done` runs once it has gone out (later, from the exchange's
            // queue, when a step was in progress), and may outlive this window's handler.
            const QPointer<frmMain> self(this);
            // Tells the callback whether it is running inside this handler or later from the
            // queue. It is shared because the callback can outlive the local variable.
            const auto inClick = std::make_shared<bool>(true);
            const bool any = LockFrontPanelThen(ticked, bIsMultiController(gModelIndex),
                                                [self, ticked, fromExchange, inClick](const QStringList& failures, bool stop) {
                // Captures copies, since it may run after the callback's arguments are gone. The
                // failures are shown even if the window has closed; the read-back needs the
                // window, a lock rather than an unlock, no stop and a connected source.
                const auto finish = [self, ticked, failures, stop] {
                    for (const QString& box : failures) MsgBox(box, vbExclamation, gAppTitle);
                    if (self && !stop && ticked && SourceConnected()) self->LockReadBack();
                };
                if (fromExchange) {
                    // The exchange is about to send its own command: read the source back once it is done. A
                    // run's exchange ticked it: the source is the run's, and nothing is read back for the panel.
                    for (const QString& box : failures) MsgBox(box, vbExclamation, gAppTitle);
                    if (!self || stop || !ticked || !SourceConnected()) return;
                    // An empty refusal text means that the window may use the source. The test is
                    // repeated after the queue has emptied, because the answer can change in
                    // between.
                    if (!AdmissionRefusal(WirePurpose::WindowCode, self.data()).isEmpty()) return;
                    // Once that code's exchange is over (its read-back would run inside the step otherwise); not
                    // under a run begun meanwhile.
                    AfterQueuedCommands([self] {
                        if (self && AdmissionRefusal(WirePurpose::WindowCode, self.data()).isEmpty()) self->LockReadBack();
                    });
                    return;
                }
                // Called straight away from LockFrontPanelThen, nothing is queued ahead and the
                // boxes and read-back can follow at once.
                if (*inClick) {
                    finish();
                    return;
                }
                // The exchange is sending what was queued behind the lock: the boxes and the read-back come
                // once it has.
                AfterQueuedCommands(finish);
            });
            *inClick = false;
            if (!any)
                MsgBox(QStringLiteral("No interface available to Lock or Unlock Front panel!"), vbOKOnly | vbInformation,
                       gAppTitle);
        });
    });
}

// ---- Configuration check and setup registers ---------------------------------------------------------------

void frmMain::cmdClearSystFault_Click()
{
    // Its question and its answer's command are one action: never the command without the answer.
    if (PanelRefused(QStringLiteral("\"Validate System Configuration\""))) return;
    // The source's own text, confirmed as it came; without an answer there is nothing to confirm.
    const QString reply = AskSource(0, QStringLiteral("SYST:VER?"), 2).AsItCame();
    // The reply is wrapped in quotes and otherwise unchanged: 1.0 goes back as SYST:VER "1.0".
    if (!reply.isEmpty()) SendCommandNoCheck(0, QStringLiteral("SYST:VER \"") + reply + QLatin1Char('"'));
}

void frmMain::ShowNvmRegister()
{
    PanelHandler("ShowNvmRegister", [&] {
        PanelStep(Trap::ReportAndContinue, "ShowNvmRegister", [&] {
            // Must be read before clear(), which resets the index. An empty list gives -1, which
            // is turned into register 0.
            const int kept = std::max(0, cmbNvm->currentIndex());
            cmbNvm->clear();
            // The upper bound is included, so a maximum of 7 lists 0 to 7. Each entry's index
            // equals its register number, and Save and Recall rely on that when they send
            // currentIndex.
            for (int n = 0; n <= gNvmMaxRegister; ++n) cmbNvm->addItem(QString::number(n));
            cmbNvm->setCurrentIndex(std::min(kept, gNvmMaxRegister));
        });
    });
}

namespace {
// Sends "*sav n" or "*rcl n" to the source or each unit and collects what the error queues say.
QString RegisterExchange(const QString& command)
{
    if (!bIsMultiController(gModelIndex)) {
        SendCommandNoCheck(0, command);
        // The source gets time to carry out the command before its error queue is asked, so that
        // an error from it is already there to be read.
        Delay(1000);
        return GetSourceErrors();
    }
    QString collected;
    for (int u = 0; u < 3; ++u) {
        SendCommandNoCheck(u, command);
        Delay(1000);
        const QString errs = GetSourceErrors(u);
        if (errs.isEmpty()) continue;
        if (!collected.isEmpty()) collected += QStringLiteral("\r\n");
        // Each unit with errors gets a line starting with its letter: errors from units 0 and 2
        // give an "A" line and a "C" line. An empty result means that no unit reported anything,
        // and the callers take that as success.
        collected += QChar(QLatin1Char('A').unicode() + u) + QStringLiteral(" ") + errs;
    }
    return collected;
}
} // namespace

void frmMain::cmdSave_Click()
{
    if (PanelRefused(QStringLiteral("\"Save\""))) return;
    gRetryOnce = true;
    PanelHandler("cmdSave_Click", [&] {
        PanelStep(Trap::RetryAndReport, "cmdSave_Click", [&] {
            QString question;
            if (gPhaseMode == PhaseSingle && gPhase[0].CurrLimit == 0)
                question = QStringLiteral("Current limit set to zero. Are you\r\nsure you want to save this setup?");
            else if (gPhaseMode == PhaseThree &&
                     (gPhase[0].CurrLimit == 0 || gPhase[1].CurrLimit == 0 || gPhase[2].CurrLimit == 0))
                question = QStringLiteral("One or more current limits set to zero.\r\nAre you sure you want to save this setup?");
            // The question is set only when a current limit in use is zero; otherwise the save
            // goes ahead unasked. No is the default button, so pressing Enter does not save.
            if (!question.isEmpty() && MsgBox(question, vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) == vbNo) return;
            const QString errs = RegisterExchange(QStringLiteral("*sav %1").arg(cmbNvm->currentIndex()));
            if (!errs.isEmpty()) MsgBox(errs, vbOKOnly | vbInformation, gAppTitle);
        });
    });
}

void frmMain::cmdRecall_Click()
{
    if (PanelRefused(QStringLiteral("\"Recall\""))) return;
    gRetryOnce = true;
    cmdRecall->setEnabled(false);
    PanelHandler("cmdRecall_Click", [&] {
        PanelStep(Trap::RetryAndReport, "cmdRecall_Click", [&] {
            const QString errs = RegisterExchange(QStringLiteral("*rcl %1").arg(cmbNvm->currentIndex()));
            // Any error text ends the step here, so the window keeps its present settings rather
            // than being refreshed after a failed recall.
            if (!errs.isEmpty()) {
                MsgBox(errs + QStringLiteral(" Register may be empty."), vbOKOnly | vbInformation, gAppTitle);
                return;
            }
            SetBusyPointer(true);
            // The recalled setup gets a second to take effect before the source is read back.
            WaitSeconds(1);
            SetBusyPointer(false);
            if (!SourceConnected()) return;
            ReadSteadyState(gModelIndex);
            // Filling the window sets its controls, and with events on their handlers would send
            // the recalled values to the source again.
            mEventsEnabled = false;
            if (!mUpdatingWindow) UpdateMainWindow();
            mEventsEnabled = true;
        });
    });
    // Reached after the early returns as well, since those leave only the step and not this
    // function.
    cmdRecall->setEnabled(true);
}

// ---- Sense lines and voltage reference ---------------------------------------------------------------------

void frmMain::optSense_Click(int Index)
{
    if (ButtonRefused(optSense[Index], optSense[std::clamp(gSenseExt, 0, 1)], true)) return;
    // Stops a second entry while the first is still waiting for the source; the first call clears
    // the flag at its end.
    if (mSenseBusy) return;
    mSenseBusy = true;
    // A second choice cannot be made while the source changes over.
    const bool frameEnabled = fraSense->isEnabled();
    fraSense->setEnabled(false);
    gSenseExt = Index;
    PanelHandler("optSense_Click", [&] {
        PanelStep(Trap::RetryAndReport, "optSense_Click", [&] {
            if (!mEventsEnabled) return;
            SendToAllUnits(gSenseExt != 0 ? QStringLiteral("volt:sens ext") : QStringLiteral("volt:sens int"));
            // The error queue is read only after half a second, so that it covers the changeover
            // itself.
            WaitSeconds(0.5f);
            CheckedReport(GetSourceErrors());
        });
    });
    // The earlier state is restored rather than simply enabled, so a frame that was disabled
    // before the click stays disabled.
    fraSense->setEnabled(frameEnabled);
    mSenseBusy = false;
}

void frmMain::chkVoltRef_Click(int Index)
{
    // With two buttons, the one not clicked held the earlier choice: index 1 gives button 0 and
    // index 0 gives button 1.
    if (ButtonRefused(chkVoltRef[Index], chkVoltRef[1 - std::clamp(Index, 0, 1)])) return;
    if (Index == 1) {
        // The ALC is turned off before the external reference is selected. Going back to the
        // internal reference does not turn it on again.
        SendCommandNoCheck(0, QStringLiteral("VOLT:ALC OFF"));
        SendCommandNoCheck(0, QStringLiteral("VOLT:REF EXT"));
        // The window shows the ALC the source now has.
        gAlcState = AlcOff;
        const bool saved = mEventsEnabled;
        // The ALC command has already gone out, so the box is cleared with events off to keep its
        // handler from sending it again.
        mEventsEnabled = false;
        chkALC->setChecked(false);
        mEventsEnabled = saved;
    } else {
        SendCommandNoCheck(0, QStringLiteral("VOLT:REF INT"));
    }
}
