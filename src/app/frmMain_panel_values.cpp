// Front panel: the value rows (voltage, frequency, current limit and overload, phase angle, DC offset).
// The rules (bounds, limits, command forms, masks) are in frontpanel_logic; the handlers apply them to the
// controls and the steady-state settings and send through the exchange.
#include "app/frmMain.h"

#include "app/frontpanel_logic.h"
#include "app/frontpanel_support.h"
#include "app/frontpanel_traps.h"
#include "io/exchange.h"
#include "io/waits.h"
#include "core/conversions.h"
#include "core/globals.h"
#include "link/readbackhelpers.h"
#include "link/reading.h"
#include "core/roundhalfeven.h"
#include "platform/system/leadingnumber.h"
#include "io/waits.h"
#include "link/predicates.h"
#include "io/transports.h"
#include "platform/events/msgbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <algorithm>
#include <cmath>



namespace {

// Used for the labels, the boxes and the number in the volt command alike, so screen and source
// carry the same single decimal. The stored setting in gPhase keeps the float before formatting.
const QString kVoltMask = QStringLiteral("##0.0");
const QString kCurrMask = QStringLiteral("##0.00");
const QString kCurrShowMask = QStringLiteral("###0.00");

fp::ModelLimits Limits()
{
    // Filled by position, so the order must follow the members of fp::ModelLimits; two swapped
    // values of the same type would still compile. Built anew on each call, so the rules see the
    // globals as they are at that moment.
    return {gVacLowMax, gVacHighMax, gVacOptMax, gVdcLowMax, gVdcHighMax, gVdcNegLowMax, gVdcNegHighMax, gImax};
}

// Old-syntax sources on RS-232 need a breath after each value command.
void Rs232Pace()
{
    // Both conditions must hold before there is a wait. In the per-phase loops this runs after
    // each phase's command, so three selected phases wait three times.
    if (!UsesNewSyntax() && SourceInterface().pacesValueCommands) Delay(25);
}

// A control's own Enabled setting (its frame's does not count).
bool OwnEnabled(const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }

// A checked command to the source, to every unit of a multi-unit system; the first unit's failure counts.
QString SendChecked(const QString& cmd)
{
    // A failing unit does not stop the others: all three receive the command. If unit 0 answers
    // with no error, unit 1 with "x" and unit 2 with "y", the result is "x". An empty result means
    // no unit reported a failure.
    if (bIsMultiController(gModelIndex)) {
        QString err;
        for (int unit = 0; unit < 3; ++unit) {
            const QString e = SendCommand(unit, cmd, 0.25f);
            if (err.isEmpty()) err = e;
        }
        return err;
    }
    return SendCommand(0, cmd, 0.25f);
}

} // namespace

// ---- Shared rules ------------------------------------------------------------------------------------------

bool frmMain::PhaseSelected(int i) const { return chkPh[i]->isChecked() && OwnEnabled(chkPh[i]); }

// This answer picks the branch in SendVoltage, SendCurrentLimit and SendOffset: true sends one
// coupled command for the three phases, false sends to each ticked phase in turn. All three must
// keep using the same rule, or voltage, current and offset would address different phases.
bool frmMain::AllPhasesSelected() const
{
    return fp::AllPhasesSelected(gPhaseCoupling, bIsMultiController(gModelIndex), IsSplitPhase(gModelIndex),
                                 {PhaseSelected(0), PhaseSelected(1), PhaseSelected(2)});
}

int frmMain::SelectedPhase() const
{
    // With no button checked the result is phase A, index 0, so callers can index gPhase and the
    // labels with it directly. This is the phase angle's selection and is separate from the check
    // boxes PhaseSelected reads.
    int p = 0;
    for (int i = 0; i < 3; ++i)
        if (optPhaseSelect[i]->isChecked()) p = i;
    return p;
}

// The flag decides only whether the message appears. The box is restored in both cases, so a
// caller refuses an entry silently by passing false.
void frmMain::RefuseEntry(QLineEdit* box, bool enabled, const QString& restore)
{
    // Restored as the refusal is given, not once its message is answered (the source's passes go on under it).
    box->setText(restore);
    box->setModified(false);   // the message taking the focus is no second entry
    if (enabled) MsgBox(fp::OutOfRangeMessage(), vbOKOnly | vbExclamation, gAppTitle);
}

// ---- Output voltage ----------------------------------------------------------------------------------------

float frmMain::MaxVoltage() const { return fp::MaxVoltageFor(gOutputMode, gVoltRange, Limits()); }

// Brings the phase mode up to date, then programs either each ticked phase or all three at once.
// In DC mode the value is the stored DcOffset, in the other modes the stored Voltage, and the
// callers make the same choice when they restore a refused entry.
void frmMain::SendVoltage(float value)
{
    PanelHandler("SendVoltage", [&] {
        PanelStep(Trap::RetryAndReport, "SendVoltage", [&] {
            // Asked only before a voltage goes out: while the window is being filled nothing does.
            if (!mEventsEnabled || !SourceConnected() || !fp::SwitchableOutputCount(gModelIndex)) return;
            // Done before any command is built, because the per-phase heads below depend on
            // gPhaseMode. A reply that contains ONE means single phase, and any other reply that
            // came counts as three-phase.
            const StateReply reply = AskSource(0, QStringLiteral("syst:conf:nout?"), 2).State();
            // No answer leaves the phase mode as it is.
            if (!reply.NothingCame()) gPhaseMode = reply.Contains(QStringLiteral("ONE")) ? PhaseSingle : PhaseThree;
        });
        // AC+DC mode takes the :ac form here and stores into Voltage; its DC part is programmed
        // separately by SendOffset.
        const QString kind = gOutputMode == ModeDc ? QStringLiteral(":dc") : QStringLiteral(":ac");
        auto store = [](int i, float v) {
            if (gOutputMode == ModeDc) gPhase[i].DcOffset = v;
            else gPhase[i].Voltage = v;
        };
        if (!AllPhasesSelected()) {
            bool sent = false;
            for (int i = 0; i < 3; ++i) {
                if (!PhaseSelected(i)) continue;
                PanelStep(Trap::RetryAndReport, "SendVoltage", [&] {
                    // The label follows even while events are off. The return after it then leaves
                    // the stored setting and the source untouched, which lets the window be filled
                    // without programming anything.
                    lblAmp[i]->setText(FormatDisplay(value, kVoltMask));
                    if (!mEventsEnabled) return;
                    bool limited = false;
                    // Each phase is held to its own maximum and its own offset, so one entry can
                    // end as different values on different phases. The box then shows the value of
                    // the last phase that was limited.
                    const float v = fp::LimitPhaseVoltage(gOutputMode, value, gMaxAcVolt[i], gPhase[i].DcOffset, limited);
                    if (limited) {
                        lblAmp[i]->setText(FormatDisplay(v, kVoltMask));
                        txtAmpc->setText(FormatDisplay(v, kVoltMask));
                    }
                    store(i, v);
                    // The flag for the first command turns over only after a command has gone out.
                    // A step repeated because it failed before that point therefore still builds
                    // its head as the first one.
                    const QString head = fp::PhaseHead(gPhaseMode == PhaseThree, !sent, i, QStringLiteral("volt")) + kind;
                    SendCommandNoCheck(0, head + QLatin1Char(' ') + FormatNumber(v, kVoltMask));
                    sent = true;
                    Rs232Pace();
                });
            }
            return;
        }
        PanelStep(Trap::RetryAndReport, "SendVoltage", [&] {
            lblAmp[0]->setText(FormatDisplay(value, kVoltMask));
            if (!mEventsEnabled) return;
            bool limited = false;
            // One value goes to all three phases here, so it is limited once, by phase A's maximum
            // and offset, and the result is shown and stored for each phase.
            const float v = fp::LimitPhaseVoltage(gOutputMode, value, gMaxAcVolt[0], gPhase[0].DcOffset, limited);
            for (int i = 0; i < 3; ++i) lblAmp[i]->setText(FormatDisplay(v, kVoltMask));
            if (limited) txtAmpc->setText(FormatDisplay(v, kVoltMask));
            for (int i = 0; i < 3; ++i) store(i, v);
            // Coupling and value travel in one message. The colon after the semicolon returns to
            // the root of the SCPI command tree; without it volt would be looked up under inst.
            SendCommandNoCheck(0, QStringLiteral("inst:coup all;:volt") + kind + QLatin1Char(' ') + FormatNumber(v, kVoltMask));
            Rs232Pace();
        });
    });
}

void frmMain::SimulationCurrentClamp(float m)
{
    // A box that holds no number counts as above the maximum.
    float present = 0;
    if (!TryParseSingle(txtCurc->text(), present) || present > m) {
        // With m at 8, a box showing 12 sends 8 and then shows 8, while a box showing 5 is left
        // alone. The box is written here because SendCurrentLimit rewrites it only when the
        // source's own maximum lowers the value.
        SendCurrentLimit(m);
        txtCurc->setText(FormatDisplay(m, kCurrShowMask));
    }
}

// Changes the display only: gPhase[].CurrLimit keeps the limit stored last. When labels are asked
// for, just the ticked phases get the text.
void frmMain::ShowCurrentReadBack(const SourceReading& reading, bool labels)
{
    // A reply that is no number, or none, is no limit read back: the box and the labels keep what they show.
    // The status bar names a reply that is no number.
    const std::optional<double> limit = readback::ReadingOf(reading);
    if (!limit) return;
    const QString text = FormatDisplay(float(*limit), kCurrShowMask);
    txtCurc->setText(text);
    if (!labels) return;
    for (int i = 0; i < 3; ++i)
        if (PhaseSelected(i)) lblCur[i]->setText(text);
}

void frmMain::txtAmpc_KeyPress(int& KeyAscii)
{
    // Only Enter commits the entry; other keys pass through unchanged. The key is then zeroed
    // through the reference, so the caller sees it as used.
    if (KeyAscii != 13) return;
    KeyAscii = 0;
    if (EntryRefused(txtAmpc, QStringLiteral("the amplitude"),
                     FormatDisplay(gOutputMode == ModeDc ? gPhase[0].DcOffset : gPhase[0].Voltage, kVoltMask)))
        return;
    PanelHandler("txtAmpc_KeyPress", [&] {
        // Zero stands for a limit that was never set. It is replaced in the shared array before
        // AmplitudeBounds reads it, and the replacement stays for later entries and for the
        // slider.
        if (gUserLimits[8] == 0) gUserLimits[8] = gVacOptMax;
        const auto value = fp::CheckEntry(txtAmpc->text(), fp::AmplitudeBounds(gOutputMode, gVoltRange, gUserLimits));
        if (!value) {
            // While the window is being filled (a re-read of the source, a setup applied) the box may still
            // show the value before it, judged against the range just read: no entry of the operator's. It
            // shows the stored value again without a word.
            const float stored = gOutputMode == ModeDc ? gPhase[0].DcOffset : gPhase[0].Voltage;
            RefuseEntry(txtAmpc, gDisplayEntryErrors && mEventsEnabled, FormatDisplay(stored, kVoltMask));
            return;
        }
        const float v = *value;
        PanelStep(Trap::Silent, "txtAmpc_KeyPress", [&] {
            txtAmpc->setText(FormatDisplay(v, kVoltMask));
            // The slider holds whole steps, so the value is scaled and rounded with halves going
            // to the even number: at a scale of 10, 115.25 becomes 1152.5 and then 1152. The value
            // sent is still v, not the slider's step.
            SetSliderValue(hscAmp, RoundHalfEven(double(v) * mAmpSliderScale));
        });
        SendVoltage(v);
        // Must follow SendVoltage: the maximum depends on phase A's stored voltage and on the
        // phase mode, and SendVoltage may have just changed both.
        const float m = MaxCurrentLimit();
        PanelStep(Trap::Silent, "txtAmpc_KeyPress", [&] {
            if (!SourceConnected()) {
                SimulationCurrentClamp(m);
                return;
            }
            // Nothing was programmed while the window is being filled: nothing to read back.
            if (mEventsEnabled && std::abs(v) > 0.8f * MaxVoltage()) {
                ShowCurrentReadBack(AskSource(0, QStringLiteral("curr?"), 2).Reading(), true);
            }
        });
    });
}

void frmMain::txtAmpc_LostFocus()
{
    // Leaving the box commits it exactly as Enter does. A local variable is needed because the
    // handler takes the key by reference and zeroes it.
    int key = 13;
    txtAmpc_KeyPress(key);
}

void frmMain::hscAmp_Scroll()
{
    // Arms the program-wide retry flag, so that a step under the RetryAndReport trap gets its one
    // repeat for this action.
    gRetryOnce = true;
    // A dragged slider sends nothing over a byte stream (the released slider does).
    if (SourceInterface().byteStream) return;
    // A refused move puts the slider back at the stored setting, so the amplitude is converted to
    // slider steps first.
    const float amplitude = gOutputMode == ModeDc ? gPhase[0].DcOffset : gPhase[0].Voltage;
    if (SliderRefused(hscAmp, QStringLiteral("the amplitude"), RoundHalfEven(double(amplitude) * mAmpSliderScale))) return;
    PanelHandler("hscAmp_Scroll", [&] {
        float v = 0;
        PanelStep(Trap::RetryAndReport, "hscAmp_Scroll", [&] {
            // Read before the range is set again, because setRange moves a slider that lies
            // outside the new range and the operator's position would be lost.
            v = static_cast<float>(hscAmp->value()) / mAmpSliderScale;
            const auto range = fp::AmpSliderRange(gOutputMode, gVoltRange, gUserLimits, Limits());
            {
                // Without the blocker a range change that moves the slider would emit its signals
                // and could enter the slider's handlers again from inside this one.
                const QSignalBlocker block(hscAmp);
                hscAmp->setRange(range.min, range.max);
            }
            bool limited = false;
            v = fp::LimitAmpSliderValue(gOutputMode, gVoltRange, v, gUserLimits, Limits(), limited);
            txtAmpc->setText(FormatDisplay(v, kVoltMask));
            // Moved back only when the value was limited, so that slider and box agree; otherwise
            // the slider already stands where the value came from.
            if (limited) SetSliderValue(hscAmp, RoundHalfEven(double(v) * mAmpSliderScale));
        });
        SendVoltage(v);
        const float m = MaxCurrentLimit();
        PanelStep(Trap::RetryAndReport, "hscAmp_Scroll", [&] {
            if (!SourceConnected()) {
                if (ToSingle(txtCurc->text()) > m) {
                    SendCurrentLimit(m);
                    txtCurc->setText(FormatDisplay(m, kCurrShowMask));
                }
                return;
            }
            Delay(gVSliderDelay);
            if (!mEventsEnabled) return;
            if (std::abs(v) > 0.8f * MaxVoltage()) {
                // This asks for the source's maximum, where the typed entry asks for the set
                // limit. Only the box takes the reply; the phase labels keep what they show.
                ShowCurrentReadBack(AskSource(0, QStringLiteral("curr? max"), 2).Reading(), false);
            }
        });
    });
}

// Adjusts the two boxes so that amplitude and offset together fit the range. It stores and sends
// nothing; txtOffset_KeyPress runs it first and then reads the offset box again.
void frmMain::ClampOffsetEntry()
{
    PanelHandler("ClampOffsetEntry", [&] {
        float offset = 0, amplitude = 0;
        if (!TryParseSingle(txtOffset->text(), offset) || !TryParseSingle(txtAmpc->text(), amplitude)) {
            const float stored = gOutputMode == ModeDc ? gPhase[0].DcOffset : gPhase[0].Voltage;
            RefuseEntry(txtAmpc, gDisplayEntryErrors && gMainShown, FormatDisplay(stored, kVoltMask));
            return;
        }
        // Mode and range come from the buttons as they stand, not from gOutputMode and gVoltRange.
        // With none of the tested buttons checked they fall back to AC and the low range.
        const int mode = optMode[2]->isChecked() ? ModeAcDc : optMode[1]->isChecked() ? ModeDc : ModeAc;
        const int range = optRange[1]->isChecked() ? RangeHigh : optRange[2]->isChecked() ? RangeOptional : RangeLow;
        const auto r = fp::ClampOffsetSum(amplitude, offset, mode, range, Limits());
        if (!r.crossed) return;
        // When the sum crosses the limit the amplitude box is always rewritten, but the offset box
        // is set to 0 only if the rule asks for it.
        txtAmpc->setText(FormatDisplay(r.amplitude, kVoltMask));
        if (r.zeroOffset) txtOffset->setText(FormatDisplay(0, kVoltMask));
    });
}

// ---- Output frequency --------------------------------------------------------------------------------------

void frmMain::txtFreq_KeyPress(int& KeyAscii)
{
    if (KeyAscii != 13) return;
    KeyAscii = 0;
    if (EntryRefused(txtFreq, QStringLiteral("the frequency"), FormatDisplay(gFreq, fp::FreqMask(gFreq)))) return;
    PanelHandler("txtFreq_KeyPress", [&] {
        // Frequency limits come from the user limits alone. A refused entry goes back to gFreq,
        // shown with the mask that belongs to that frequency.
        const auto f = fp::CheckEntry(txtFreq->text(), fp::FrequencyBounds(gUserLimits));
        if (!f) {
            RefuseEntry(txtFreq, gDisplayEntryErrors && gMainShown, FormatDisplay(gFreq, fp::FreqMask(gFreq)));
            return;
        }
        PanelStep(Trap::Silent, "txtFreq_KeyPress", [&] {
            txtFreq->setText(FormatDisplay(*f, fp::FreqMask(*f)));
            SetSliderValue(hscFreq, RoundHalfEven(double(*f) * mFreqSliderScale));
        });
        // With events off the box and the slider have been brought in line, but gFreq and the
        // source keep their values.
        if (!mEventsEnabled) return;
        gFreq = *f;
        PanelStep(Trap::Silent, "txtFreq_KeyPress",
                [&] { SendCommandNoCheck(0, QStringLiteral("freq ") + FormatNumber(*f, fp::FreqMask(*f))); });
    });
}

namespace {
// The frequency slider's value pulled back within the user limits (the slider follows).
float FreqSliderValue(QSlider* s, int scale)
{
    // At a scale of 10, position 605 is 60.5. If the upper user limit is 500, position 5200 reads
    // as 520, is pulled to 500, and the slider is set to 5000 with its signals blocked.
    float f = static_cast<float>(s->value()) / scale;
    auto pull = [&](float limit) {
        f = limit;
        const QSignalBlocker block(s);
        s->setValue(RoundHalfEven(double(f) * scale));
    };
    if (f > gUserLimits[0]) pull(gUserLimits[0]);
    // Entry 0 is the upper limit and entry 1 the lower. The lower one is tested last, so it wins
    // if the two should ever cross.
    if (f < gUserLimits[1]) pull(gUserLimits[1]);
    return f;
}
} // namespace

void frmMain::hscFreq_Scroll()
{
    gRetryOnce = true;
    const float f = FreqSliderValue(hscFreq, mFreqSliderScale);
    // Dragging updates only the box. The frequency is stored and sent when the mouse button is
    // released, in hscFreq_MouseUp.
    txtFreq->setText(FormatDisplay(f, fp::FreqMask(f)));
}

void frmMain::hscFreq_MouseUp()
{
    // A refusal returns the slider to gFreq, which dragging has not changed, so the last
    // programmed frequency can still be restored here.
    if (SliderRefused(hscFreq, QStringLiteral("the frequency"), RoundHalfEven(double(gFreq) * mFreqSliderScale))) return;
    gRetryOnce = true;
    PanelHandler("hscFreq_MouseUp", [&] {
        PanelStep(Trap::RetryAndReport, "hscFreq_MouseUp", [&] {
            const float f = FreqSliderValue(hscFreq, mFreqSliderScale);
            txtFreq->setText(FormatDisplay(f, fp::FreqMask(f)));
            Delay(15);
            if (!mEventsEnabled) return;
            gFreq = static_cast<float>(hscFreq->value()) / mFreqSliderScale;
            SendCommandNoCheck(0, QStringLiteral("FREQ ") + FormatNumber(f, fp::FreqMask(gFreq)));
        });
    });
}

// ---- Current limit and overload protection -----------------------------------------------------------------

float frmMain::MaxCurrentLimit() const
{
    fp::CurrentInputs in;
    in.outputMode = gOutputMode;
    in.voltRange = gVoltRange;
    in.phaseMode = gPhaseMode;
    in.modeOption = gOption[OptMode] == 1;
    in.splitPhase = IsSplitPhase(gModelIndex);
    // Phase A's stored voltage stands for all phases. A caller that changes the voltage must store
    // it first and ask for the maximum afterwards.
    in.phaseAVoltage = gPhase[0].Voltage;
    in.m = Limits();
    return fp::MaxCurrentLimitFor(in);
}

// Shows the value, asks the source for its maximum, lowers the value if needed, then stores and
// sends it. With events off it stops after the labels. Without a source there is no maximum to
// compare with, so callers do their own clamping in simulation.
void frmMain::SendCurrentLimit(float value)
{
    // The source's maximum for the addressed phases, when it gives a usable one.
    auto sourceMax = [](const QString& query) -> std::optional<float> {
        if (!SourceConnected()) return std::nullopt;
        const std::optional<double> reading = readback::ReadingOf(AskSource(0, query, 2).Reading());
        if (!reading) return std::nullopt;
        const float max = float(*reading);
        // A zero or negative reply is treated as no maximum. Taken literally, a reply of 0 would
        // lower every limit to 0.
        if (max <= 0) return std::nullopt;
        return max;
    };
    // Writes the clamped value into the labels and the box without programming anything.
    auto showClamped = [this](float s, bool allLabels, int i) {
        // The earlier state is put back rather than plain true, so the helper does not switch
        // events on for a caller that had them off.
        const bool saved = mEventsEnabled;
        mEventsEnabled = false;
        for (int k = 0; k < 3; ++k)
            if (allLabels || k == i) lblCur[k]->setText(FormatDisplay(s, kCurrMask));
        txtCurc->setText(FormatDisplay(s, kCurrMask));
        mEventsEnabled = saved;
    };
    PanelHandler("SendCurrentLimit", [&] {
        if (!AllPhasesSelected()) {
            bool first = true;
            for (int i = 0; i < 3; ++i) {
                if (!PhaseSelected(i)) continue;
                PanelStep(Trap::RetryAndReport, "SendCurrentLimit", [&] {
                    lblCur[i]->setText(FormatDisplay(value, kCurrShowMask));
                    if (!mEventsEnabled) return;
                    // Query and command start from the same stem, so the maximum is asked for the
                    // output that is about to be programmed.
                    const QString stem = fp::PhaseHead(gPhaseMode == PhaseThree, first, i, QStringLiteral("curr"));
                    first = false;
                    float s = value;
                    // With a source maximum of 16, an entry of 20 is shown, stored and sent as 16,
                    // while an entry of 10 goes through unchanged. No usable maximum also leaves
                    // the entry unchanged.
                    if (const auto max = sourceMax(stem + QStringLiteral("? max")); max && value > *max) {
                        s = *max;
                        showClamped(s, false, i);
                    }
                    gPhase[i].CurrLimit = s;
                    SendCommandNoCheck(0, stem + QLatin1Char(' ') + FormatNumber(s, kCurrMask));
                    Rs232Pace();
                });
            }
            return;
        }
        PanelStep(Trap::RetryAndReport, "SendCurrentLimit", [&] {
            for (int i = 0; i < 3; ++i) lblCur[i]->setText(FormatDisplay(value, kCurrShowMask));
            if (!mEventsEnabled) return;
            float s = value;
            // Output 1 is asked on behalf of all three. Its maximum limits the single coupled
            // value, and the labels of all phases show the result.
            if (const auto max = sourceMax(QStringLiteral("inst:nsel 1;:curr? max")); max && value > *max) {
                s = *max;
                showClamped(s, true, 0);
            }
            for (auto& p : gPhase) p.CurrLimit = s;
            SendCommandNoCheck(0, QStringLiteral("inst:coup all;:curr ") + FormatNumber(s, kCurrMask));
            Rs232Pace();
        });
    });
}

void frmMain::txtCurc_KeyPress(int& KeyAscii)
{
    if (KeyAscii != 13) return;
    KeyAscii = 0;
    if (EntryRefused(txtCurc, QStringLiteral("the current limit"), FormatDisplay(gPhase[0].CurrLimit, kCurrMask))) return;
    PanelHandler("txtCurc_KeyPress", [&] {
        // The entry is checked only against the model's gImax. A lower maximum that applies at the
        // present voltage is enforced later, by the source's reply in SendCurrentLimit.
        const auto v = fp::CheckEntry(txtCurc->text(), fp::CurrentBounds(gImax));
        if (!v) {
            RefuseEntry(txtCurc, gDisplayEntryErrors, FormatDisplay(gPhase[0].CurrLimit, kCurrMask));
            return;
        }
        // Formatted before the send, because SendCurrentLimit may write a lowered value into the
        // box. In the reverse order the box would show the entry instead of the limit in force.
        PanelStep(Trap::Silent, "txtCurc_KeyPress", [&] { txtCurc->setText(FormatDisplay(*v, kCurrShowMask)); });
        SendCurrentLimit(*v);
    });
}

void frmMain::txtCurc_LostFocus()
{
    int key = 13;
    txtCurc_KeyPress(key);
}

// Shows the position in the box while the slider moves; the limit itself is programmed by
// hscCur_Change.
void frmMain::hscCur_Scroll()
{
    gRetryOnce = true;
    PanelHandler("hscCur_Scroll", [&] {
        PanelStep(Trap::RetryAndReport, "hscCur_Scroll", [&] {
            txtCurc->setText(FormatDisplay(static_cast<float>(hscCur->value()) / mCurSliderScale, QStringLiteral("###0.0")));
        });
    });
}

void frmMain::hscCur_Change()
{
    if (SliderRefused(hscCur, QStringLiteral("the current limit"), RoundHalfEven(double(gPhase[0].CurrLimit) * mCurSliderScale)))
        return;
    gRetryOnce = true;
    PanelHandler("hscCur_Change", [&] {
        const float v = static_cast<float>(hscCur->value()) / mCurSliderScale;
        PanelStep(Trap::RetryAndReport, "hscCur_Change", [&] { txtCurc->setText(FormatDisplay(v, QStringLiteral("###0.0"))); });
        if (mEventsEnabled) SendCurrentLimit(v);
    });
}

void frmMain::optProt_Click(int Index)
{
    // The index is clamped because gCurrProt may lie outside the two buttons: -1 gives button 0 as
    // the one to go back to, instead of reading outside the array.
    if (ButtonRefused(optProt[Index], optProt[std::clamp(gCurrProt, 0, 1)], true)) return;
    gRetryOnce = true;
    // Stored before the events check, so a button set by the program still updates gCurrProt
    // although no command goes out.
    gCurrProt = Index;
    if (!mEventsEnabled) return;
    PanelHandler("optProt_Click", [&] {
        PanelStep(Trap::RetryAndReport, "optProt_Click", [&] {
            const QString cmd = Index != 0 ? QStringLiteral("curr:prot:stat on") : QStringLiteral("curr:prot:stat off");
            CheckedReport(SendChecked(cmd));
        });
    });
}

void frmMain::spnCLDelay_Click(int Index)
{
    if (PanelRefused(Index == 0 ? QStringLiteral("the overload delay's step up") : QStringLiteral("the overload delay's step down"), {}, false, true)) return;
    PanelHandler("spnCLDelay_Click", [&] {
        PanelStep(Trap::ReportAndContinue, "spnCLDelay_Click", [&] {
            // The step starts from the text in the box, not from gCurrProtDelay, so a number typed
            // but not yet entered is stepped and stored too. Index 0 steps up by 0.01, the other
            // button down.
            float v = ToSingle(txtCLDelay->text()) + (Index == 0 ? 0.01f : -0.01f);
            v = fp::ClampProtDelay(v);
            txtCLDelay->setText(FormatDisplay(v, kCurrMask));
            gCurrProtDelay = v;
            if (mEventsEnabled) CheckedReport(SendChecked(QStringLiteral("CURR:PROT:DEL ") + FormatNumber(v, kCurrMask)));
        });
    });
}

void frmMain::txtCLDelay_KeyPress(int& KeyAscii)
{
    gRetryOnce = true;
    if (KeyAscii != 13) return;
    KeyAscii = 0;
    if (EntryRefused(txtCLDelay, QStringLiteral("the overload delay"), FormatDisplay(gCurrProtDelay, kCurrMask))) return;
    PanelHandler("txtCLDelay_KeyPress", [&] {
        PanelStep(Trap::RetryAndReport, "txtCLDelay_KeyPress", [&] {
            // An entry outside the range is pulled to the nearest allowed delay and programmed,
            // without the refusal message the other value boxes give.
            const float v = fp::ClampProtDelay(ToSingle(txtCLDelay->text()));
            txtCLDelay->setText(FormatDisplay(v, kCurrMask));
            gCurrProtDelay = v;
            if (mEventsEnabled) CheckedReport(SendChecked(QStringLiteral("curr:prot:del ") + FormatNumber(v, kCurrMask)));
        });
    });
}

// Each part is a step of its own under ReportAndContinue, so one failing part is reported and the
// rest of the display is still brought up to date.
void frmMain::ShowCurrentLimits()
{
    PanelHandler("ShowCurrentLimits", [&] {
        const char* src = "ShowCurrentLimits";
        PanelStep(Trap::ReportAndContinue, src, [&] { txtCLDelay->setText(FormatDisplay(gCurrProtDelay, kCurrMask)); });
        PanelStep(Trap::ReportAndContinue, src, [&] {
            // The slider spans the model's current range.
            const int max = fp::CurrentSliderMax(gImax);
            // Setting the range can move the slider; unblocked, that could run hscCur_Change and
            // program a limit nobody chose.
            const QSignalBlocker block(hscCur);
            hscCur->setRange(0, max);
            // Six intervals across the range: a maximum of 100 gives 16.67, rounded to 17. A
            // maximum of 2 gives 0.33, which rounds to 0 and is raised to 1.
            hscCur->setTickInterval(std::max(1, RoundHalfEven(max / 6.0)));
        });
        // The computed maximum comes first and is the fallback; the next step replaces it only
        // with a usable reading from the source.
        PanelStep(Trap::ReportAndContinue, src, [&] { mMaxCurrent = MaxCurrentLimit(); });
        PanelStep(Trap::ReportAndContinue, src, [&] {
            if (!mEventsEnabled || !SourceConnected()) return;
            // A reply shorter than two characters is taken as none.
            const SourceReading reply = AskSource(0, QStringLiteral("curr? max"), 2).Reading();
            const std::optional<double> max = reply.ReplyLength() >= 2 ? readback::ReadingOf(reply) : std::nullopt;
            // A reading of 16 or less leaves the computed maximum in place: 12 is ignored, 20 is
            // taken.
            if (max && float(*max) > 16) mMaxCurrent = float(*max);
        });
        // The computed maximum limits what the operator may enter. With a source connected the limits
        // shown are the ones read from it: a shown value changes only with a reading or a command.
        PanelStep(Trap::ReportAndContinue, src, [&] {
            if (SourceConnected()) return;
            if (ToSingle(txtCurc->text()) > mMaxCurrent) txtCurc->setText(FormatDisplay(mMaxCurrent, kCurrMask));
        });
        for (int i = 0; i < 3; ++i)
            PanelStep(Trap::ReportAndContinue, src, [&] {
                if (SourceConnected()) return;
                // In simulation the stored limit is lowered together with its label, so the two
                // stay equal. A phase already at or below the maximum is not touched.
                if (gPhase[i].CurrLimit > mMaxCurrent) {
                    gPhase[i].CurrLimit = mMaxCurrent;
                    lblCur[i]->setText(FormatDisplay(mMaxCurrent, kCurrMask));
                }
            });
    });
}

void frmMain::ShowProtectionMode()
{
    PanelHandler("ShowProtectionMode", [&] {
        PanelStep(Trap::ReportAndContinue, "ShowProtectionMode", [&] {
            for (auto* b : optProt) {
                b->setHidden(false);
                b->setEnabled(true);
            }
            // If the settings were not read, or gCurrProt is neither 0 nor 1, no button is
            // selected here. The range test also guards the array index.
            if (readback::SourceSettingsRead() && gCurrProt >= 0 && gCurrProt < 2) optProt[gCurrProt]->setChecked(true);
            fraRange->setHidden(false);
        });
    });
}

// ---- Phase angle -------------------------------------------------------------------------------------------

void frmMain::SendPhaseAngle(float angle)
{
    PanelHandler("SendPhaseAngle", [&] {
        const int p = SelectedPhase();
        // Works on the one phase chosen by its button. If that button itself is disabled, nothing
        // is shown, stored or sent.
        if (!OwnEnabled(optPhaseSelect[p])) return;
        const char* src = "SendPhaseAngle";
        PanelStep(Trap::ReportAndContinue, src, [&] { lblPhs[p]->setText(FormatDisplay(angle, QStringLiteral("###0.0"))); });
        if (!mEventsEnabled) return;
        gPhase[p].PhaseAngle = angle;
        // Phase A is the reference and stays at 0: entering 30 with A selected stores 0, shows 0
        // in its label and builds the command with 0.
        if (p == 0) {
            gPhase[0].PhaseAngle = 0;
            PanelStep(Trap::ReportAndContinue, src, [&] { lblPhs[0]->setText(FormatDisplay(0, QStringLiteral("###0.0"))); });
        }
        PanelStep(Trap::ReportAndContinue, src, [&] {
            // The rule returns the address along with the text, because on a multi-unit system the
            // command may have to go to another unit than 0.
            const auto cmd = fp::PhaseAngleCommand(bIsMultiController(gModelIndex), gPhaseMode == PhaseThree, p,
                                                   gPhase[p].PhaseAngle);
            SendCommandNoCheck(cmd.addr, cmd.text);
        });
    });
}

void frmMain::txtPhsc_KeyPress(int& KeyAscii)
{
    if (KeyAscii != 13) return;
    KeyAscii = 0;
    if (EntryRefused(txtPhsc, QStringLiteral("the phase angle"), FormatDisplay(gPhase[SelectedPhase()].PhaseAngle, kVoltMask)))
        return;
    PanelHandler("txtPhsc_KeyPress", [&] {
        // The slider's own ends are the entry limits, converted back to degrees: a slider from
        // -3600 to 3600 at a scale of 10 allows -360 to 360. Changing the slider's range therefore
        // changes what can be typed.
        const fp::Bounds b{static_cast<float>(hscPhase->minimum()) / mPhaseSliderScale,
                           static_cast<float>(hscPhase->maximum()) / mPhaseSliderScale};
        const auto v = fp::CheckEntry(txtPhsc->text(), b);
        if (!v) {
            RefuseEntry(txtPhsc, gDisplayEntryErrors && gMainShown, FormatDisplay(gPhase[SelectedPhase()].PhaseAngle, kVoltMask));
            return;
        }
        PanelStep(Trap::Silent, "txtPhsc_KeyPress", [&] {
            txtPhsc->setText(FormatDisplay(*v, QStringLiteral("###0.0")));
            SetSliderValue(hscPhase, RoundHalfEven(double(*v) * mPhaseSliderScale));
        });
        SendPhaseAngle(*v);
    });
}

void frmMain::hscPhase_Change()
{
    if (SliderRefused(hscPhase, QStringLiteral("the phase angle"),
                      RoundHalfEven(double(gPhase[SelectedPhase()].PhaseAngle) * mPhaseSliderScale)))
        return;
    gRetryOnce = true;
    PanelHandler("hscPhase_Change", [&] {
        const float angle = static_cast<float>(hscPhase->value()) / mPhaseSliderScale;
        PanelStep(Trap::RetryAndReport, "hscPhase_Change",
                [&] { txtPhsc->setText(FormatDisplay(angle, QStringLiteral("###0.0"))); });
        SendPhaseAngle(angle);
    });
}

// ---- DC offset ---------------------------------------------------------------------------------------------

void frmMain::SendOffset(float entry)
{
    PanelHandler("SendOffset", [&] {
        const char* src = "SendOffset";
        const bool multi = bIsMultiController(gModelIndex);
        // The mask is chosen from the value itself, so it must be worked out again after limiting,
        // as the later calls do.
        auto showOffset = [](QLabel* l, float v) { l->setText(FormatDisplay(v, fp::OffsetMask(v))); };
        PanelStep(Trap::ReportAndContinue, src, [&] { txtOffset->setText(FormatDisplay(entry, fp::OffsetMask(entry))); });
        if (AllPhasesSelected()) {
            PanelStep(Trap::ReportAndContinue, src, [&] {
                for (auto* l : lblOffset) showOffset(l, entry);
            });
            float offset = entry;
            if (!mEventsEnabled) return;
            bool limited = false;
            // Only in AC+DC mode does the offset share the output with the AC voltage and need
            // this limit. The coupled case uses phase A's voltage and maximum for all three.
            if (gOutputMode == ModeAcDc) offset = fp::LimitAcDcOffset(offset, gPhase[0].Voltage, gMaxAcVolt[0], limited);
            PanelStep(Trap::ReportAndContinue, src, [&] {
                for (int i = 0; i < 3; ++i) {
                    showOffset(lblOffset[i], offset);
                    gPhase[i].DcOffset = offset;
                }
                SetSliderValue(hscOffset, RoundHalfEven(double(offset) * mAmpSliderScale));
                if (limited) txtOffset->setText(FormatDisplay(offset, fp::OffsetMask(offset)));
            });
            PanelStep(Trap::ReportAndContinue, src, [&] {
                SendCommandNoCheck(0, QStringLiteral("inst:coup all;:volt:offs ") + fp::OffsetNumber(offset, gFirmwareRevNum));
            });
            return;
        }
        // Coupling may still be on from an earlier inst:coup all, and an offset meant for one
        // phase would then reach the others. Units of a multi-unit system are addressed one by one
        // and do not need this.
        if (!multi) PanelStep(Trap::ReportAndContinue, src, [&] { SendCommandNoCheck(0, QStringLiteral("inst:coup none")); });
        bool limited = false;
        for (int p = 0; p < 3; ++p) {
            if (!PhaseSelected(p)) continue;
            PanelStep(Trap::ReportAndContinue, src, [&] {
                showOffset(lblOffset[p], entry);
                float offset = entry;
                if (!mEventsEnabled) return;
                if (gOutputMode == ModeAcDc) {
                    bool now = false;
                    offset = fp::LimitAcDcOffset(offset, gPhase[p].Voltage, gMaxAcVolt[p], now);
                    limited = limited || now;
                }
                if (limited) {
                    showOffset(lblOffset[p], offset);
                    txtOffset->setText(FormatDisplay(offset, fp::OffsetMask(offset)));
                    SetSliderValue(hscOffset, RoundHalfEven(double(offset) * mAmpSliderScale));
                }
                gPhase[p].DcOffset = offset;
                const QString value = QStringLiteral("volt:offs ") + fp::OffsetNumber(offset, gFirmwareRevNum);
                Delay(15);
                // A multi-unit system gets the bare command at unit p. Otherwise the output is
                // selected by number, counted from 1: phase B is sent as inst:nsel 2;:volt:offs
                // and its value. In single-phase mode no selection is sent.
                if (multi) SendCommandNoCheck(p, value);
                else SendCommandNoCheck(0, gPhaseMode == PhaseThree
                                               ? QStringLiteral("inst:nsel %1;:").arg(p + 1) + value
                                               : value);
            });
        }
    });
}

void frmMain::txtOffset_KeyPress(int& KeyAscii)
{
    if (KeyAscii != 13) return;
    KeyAscii = 0;
    if (EntryRefused(txtOffset, QStringLiteral("the DC offset"), FormatDisplay(gPhase[0].DcOffset, fp::OffsetMask(gPhase[0].DcOffset))))
        return;
    PanelHandler("txtOffset_KeyPress", [&] {
        // Must run before the entry is checked, because it may set the offset box to 0, and the
        // check has to see that value.
        ClampOffsetEntry();
        const auto v = fp::CheckEntry(txtOffset->text(), fp::OffsetBounds(gVoltRange, gUserLimits));
        if (!v) {
            RefuseEntry(txtOffset, gDisplayEntryErrors && gMainShown,
                        FormatDisplay(gPhase[0].DcOffset, fp::OffsetMask(gPhase[0].DcOffset)));
            return;
        }
        // The offset slider shares the amplitude slider's scale; both conversions of this slider
        // must use the same one.
        PanelStep(Trap::Silent, "txtOffset_KeyPress",
                [&] { SetSliderValue(hscOffset, RoundHalfEven(double(*v) * mAmpSliderScale)); });
        SendOffset(*v);
    });
}

// Holds the slider within the offset bounds and shows the value in the box. It neither stores nor
// sends the offset; SendOffset does that.
void frmMain::hscOffset_Change()
{
    gRetryOnce = true;
    PanelHandler("hscOffset_Change", [&] {
        PanelStep(Trap::RetryAndReport, "hscOffset_Change", [&] {
            float v = static_cast<float>(double(hscOffset->value()) / mAmpSliderScale);
            const auto b = fp::OffsetBounds(gVoltRange, gUserLimits);
            bool moved = false;
            // With bounds of -10 and 10, a slider at 12 gives 10 and is moved back to match. A
            // value already inside the bounds leaves the slider alone.
            if (v < b.lo) {
                v = b.lo;
                moved = true;
            } else if (v > b.hi) {
                v = b.hi;
                moved = true;
            }
            if (moved) SetSliderValue(hscOffset, RoundHalfEven(double(v) * mAmpSliderScale));
            txtOffset->setText(FormatDisplay(v, kCurrMask));
        });
    });
}
