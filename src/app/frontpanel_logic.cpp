#include "app/frontpanel_logic.h"

#include "core/conversions.h"
#include "core/roundhalfeven.h"
#include "io/lostlink.h"
#include "platform/widgets/entrynumber.h"
#include "platform/system/leadingnumber.h"

#include <QLocale>
#include <cmath>

namespace fp {

// ---- Numbers -------------------------------------------------------------------------------------------

QString FreqMask(float f)
{
    return f < 81.9f ? QStringLiteral("###0.00") : QStringLiteral("###0.0");
}

QString OffsetMask(float v)
{
    return v < 0.5f ? QStringLiteral("##0.00") : QStringLiteral("##0.0");
}

// ---- Entry checking --------------------------------------------------------------------------------------

std::optional<float> CheckEntry(const QString& text, Bounds b)
{
    float v = 0;
    if (!TryParseSingle(text, v) || !b.Contains(v)) return std::nullopt;
    return v;
}

Bounds AmplitudeBounds(int outputMode, int voltRange, const UserLimits& u)
{
    if (outputMode == 1) {   // DC
        if (voltRange == 0) return {u[7], u[5]};
        return {u[6], u[4]};
    }
    if (voltRange == 0) return {0, u[3]};
    if (voltRange == 1) return {0, u[2]};
    return {0, u[8]};
}

Bounds FrequencyBounds(const UserLimits& u) { return {u[1], u[0]}; }

Bounds OffsetBounds(int voltRange, const UserLimits& u)
{
    if (voltRange == 0) return {u[7], u[5]};
    return {u[6], u[4]};
}

Bounds CurrentBounds(float imax) { return {0, imax}; }

QString OutOfRangeMessage()
{
    return QString::fromLatin1(kEntryRefusedText);
}

PanelRefusalText PanelRefusal(const QString& what, bool setting, const QString& run, bool inUse, const QString& query)
{
    QString reason;
    if (!run.isEmpty())
        reason = QStringLiteral("The run in \"%1\" is under way").arg(run);
    else if (inUse && !query.trimmed().isEmpty() && !IsProgramsOwnQuery(query))
        reason = QStringLiteral("The exchange with the source is in use (\"%1\" waits for its reply)").arg(query.trimmed());
    else if (inUse)
        reason = QStringLiteral("The exchange with the source is in use");
    else
        reason = QStringLiteral("A run is under way");
    const QString refused = what + (setting ? QStringLiteral(" was not set.") : QStringLiteral(" was not carried out."));
    return {reason + QStringLiteral(": ") + refused, refused.left(1).toUpper() + refused.mid(1)};
}

// ---- Phase addressing --------------------------------------------------------------------------------------

bool AllPhasesSelected(bool phaseCoupling, bool multiUnit, bool splitPhase, const std::array<bool, 3>& selected)
{
    if (!phaseCoupling || multiUnit || splitPhase) return false;
    return selected[0] && selected[1] && selected[2];
}

QString PhaseHead(bool threePhase, bool first, int phaseIndex, const QString& cmd)
{
    if (!threePhase) return cmd;
    const QString n = QString::number(phaseIndex + 1);
    if (first) return QStringLiteral("inst:coup none;:inst:nsel ") + n + QStringLiteral(";:") + cmd;
    return QStringLiteral("inst:nsel ") + n + QStringLiteral(";:") + cmd;
}

QString DecoupledForm(int phaseIndex, const QString& x)
{
    return QStringLiteral("inst:coup none;:inst:nsel ") + QString::number(phaseIndex + 1) + QStringLiteral(";:") + x;
}

// ---- Voltage -----------------------------------------------------------------------------------------------

float MaxVoltageFor(int outputMode, int voltRange, const ModelLimits& m)
{
    if (outputMode == 0 || outputMode == 2) {
        if (voltRange == 0) return m.vacLow;
        if (voltRange == 1) return m.vacHigh;
        return m.vacOpt;
    }
    return voltRange == 0 ? m.vdcLow : m.vdcHigh;
}

float LimitPhaseVoltage(int outputMode, float value, float maxAc, float dcOffset, bool& limited)
{
    limited = false;
    // A maximum of 0 means the source never answered: nothing to limit against.
    if (maxAc <= 0) return value;
    if (outputMode == 2) {
        const float sum = std::abs(dcOffset) + value;
        if (sum > maxAc) {
            limited = true;
            return maxAc - std::abs(dcOffset);
        }
    } else if (outputMode == 0) {
        if (value > maxAc) {
            limited = true;
            return maxAc;
        }
    }
    return value;
}

AmpSliderRule AmpSliderRange(int outputMode, int voltRange, const UserLimits& u, const ModelLimits& m)
{
    constexpr double S = 10;
    if (outputMode != 1) {
        if (voltRange == 0) return {0, RoundHalfEven(S * (u[3] == 0 ? m.vacLow : u[3]))};
        if (voltRange == 1) return {0, RoundHalfEven(S * (u[2] == 0 ? m.vacHigh : u[2]))};
        return {0, RoundHalfEven(S * (m.vacOpt == 0 ? 400.0f : m.vacOpt))};
    }
    if (voltRange == 0) {
        const bool none = u[5] == 0;
        return {none ? RoundHalfEven(-S * m.vdcLow) : RoundHalfEven(S * u[7]),
                none ? RoundHalfEven(S * m.vdcLow) : RoundHalfEven(S * u[5])};
    }
    const bool none = u[4] == 0;
    return {none ? RoundHalfEven(-S * m.vdcHigh) : RoundHalfEven(S * u[6]),
            none ? RoundHalfEven(S * m.vdcHigh) : RoundHalfEven(S * u[4])};
}

float LimitAmpSliderValue(int outputMode, int voltRange, float v, const UserLimits& u, const ModelLimits& m,
                          bool& limited)
{
    limited = false;
    auto set = [&](float x) {
        limited = true;
        return x;
    };
    if (outputMode != 1) {
        if (voltRange == 0) return v > u[3] ? set(u[3]) : v;
        if (voltRange == 1) return v > m.vacHigh ? set(m.vacHigh) : v;
        // Optional range: the same bound as the typed entry (the user limit, the model maximum when unset).
        const float hi = u[8] == 0 ? m.vacOpt : u[8];
        return v > hi ? set(hi) : v;
    }
    if (voltRange == 0) {
        if (v > u[5]) return set(u[5]);
        if (v < u[7]) return set(u[7]);
        return v;
    }
    if (u[4] == 0) {
        if (v > 400) return set(400);
        if (v < u[6]) return set(u[6]);
        return v;
    }
    if (v > u[4]) return set(u[4]);
    if (v < u[6]) return set(u[6]);
    return v;
}

ClampOffsetResult ClampOffsetSum(float amplitude, float offset, int outputMode, int voltRange,
                                 const ModelLimits& m)
{
    const float s = offset + amplitude;
    float hi = 0, lo = 0;
    bool zero = false;
    if (outputMode == 2) {
        zero = true;
        if (voltRange == 1) {
            hi = m.vacHigh;
            lo = -m.vacHigh;
        } else {
            hi = m.vdcLow;
            lo = -m.vdcNegLow;
        }
    } else if (outputMode == 1) {
        if (voltRange == 1) {
            hi = m.vdcHigh;
            lo = -m.vdcNegHigh;
        } else {
            hi = m.vdcLow;
            lo = -m.vdcNegLow;
        }
    } else {
        hi = voltRange == 2 ? m.vacOpt : voltRange == 1 ? m.vacHigh : m.vacLow;
        lo = 0;
    }
    ClampOffsetResult r;
    if (s > hi) {
        r.crossed = true;
        r.amplitude = hi;
    } else if (s < lo) {
        r.crossed = true;
        r.amplitude = lo;
    }
    r.zeroOffset = r.crossed && zero;
    return r;
}

// ---- Current limit ---------------------------------------------------------------------------------------

float MaxCurrentLimitFor(const CurrentInputs& in)
{
    const ModelLimits& m = in.m;
    const float L = m.vacLow == 0 ? 150.0f : m.vacLow;
    float base = 0, knee = 0, power = 0;
    if (in.outputMode == 1 || in.outputMode == 2) {
        power = m.imax * m.vdcLow * 0.8f * 0.5f;
        if (in.voltRange == 0) {
            base = m.imax / 2;
            knee = 0.8f * m.vdcLow;
        } else {
            base = m.imax / 4;
            knee = 0.8f * m.vdcHigh;
        }
    } else {
        power = m.imax * L * 0.8f;
        if (in.voltRange == 0) {
            base = m.imax;
            knee = 0.8f * m.vacLow;
        } else if (in.voltRange == 2 && m.vacOpt > 0) {
            base = L * m.imax / m.vacOpt;
            knee = 0.8f * m.vacOpt;
        } else {
            // High range, and the optional range of a model without one.
            base = m.imax / 2;
            knee = 0.8f * m.vacHigh;
        }
    }
    const float v = std::abs(in.phaseAVoltage);
    float result = v > knee ? power / v : base;
    if (in.modeOption && in.phaseMode == 1) result = in.splitPhase ? result / 2 : result / 3;
    return result;
}

int CurrentSliderMax(float imax)
{
    return imax > 0 ? RoundHalfEven(100.0 * imax) : 3000;
}

float ClampProtDelay(float v)
{
    if (v < 0.1f) return 0.1f;
    if (v > 5) return 5;
    return v;
}

// ---- DC offset -------------------------------------------------------------------------------------------

float LimitAcDcOffset(float offset, float acVoltage, float maxAc, bool& limited)
{
    limited = false;
    if (offset >= 0) {
        if (offset > 250) {
            offset = 250;
            limited = true;
        }
        if (maxAc > 0 && offset + acVoltage > maxAc) {
            offset = maxAc - acVoltage;
            limited = true;
        }
    } else {
        if (offset < -250) {
            offset = -250;
            limited = true;
        }
        if (maxAc > 0 && std::abs(offset) + acVoltage > maxAc) {
            offset = acVoltage - maxAc;
            limited = true;
        }
    }
    return offset;
}

QString OffsetNumber(float offset, double firmwareRevNum)
{
    if (static_cast<float>(firmwareRevNum) <= 1.12f && offset <= 0.1f) return FormatNumber(offset / 10.0, QStringLiteral("##0.000"));
    return FormatNumber(offset, QStringLiteral("##0.00"));
}

// ---- Phase angle -----------------------------------------------------------------------------------------

WireCommand PhaseAngleCommand(bool multiUnit, bool threePhase, int phaseIndex, float angle)
{
    const QString value = FormatNumber(angle, QStringLiteral("##0.0"));
    if (multiUnit) return {phaseIndex, QStringLiteral("phas ") + value};
    if (!threePhase) return {0, QStringLiteral("PHAS ") + value};
    return {0, DecoupledForm(phaseIndex, QStringLiteral("phas ") + value)};
}

// ---- Range controls --------------------------------------------------------------------------------------

SliderLimits FreqSliderLimits(float freqMin, float freqMax)
{
    SliderLimits s;
    if (freqMax == freqMin) {
        s.max = RoundHalfEven((static_cast<double>(freqMax) + 0.1) * 100);
        s.min = RoundHalfEven((static_cast<double>(freqMin) - 0.1) * 100);
    } else {
        s.max = RoundHalfEven(100.0 * freqMax);
        s.min = RoundHalfEven(100.0 * freqMin);
    }
    s.tick = std::max(1, RoundHalfEven((s.max - s.min) / 10.0));
    return s;
}

AmpOffsetLimits AmpOffsetMaxima(int voltRange, int outputMode, const UserLimits& u, const ModelLimits& m)
{
    constexpr double S = 10;
    AmpOffsetLimits r;
    const bool dc = outputMode == 1;
    if (voltRange == 0) {
        if (!dc) {
            r.ampMax = RoundHalfEven(S * (m.vacLow == 0 ? 150.0f : m.vacLow));
            r.offsetMax = r.ampMax;
        } else {
            r.ampMax = RoundHalfEven(S * u[5]);
            r.offsetMax = r.ampMax;
        }
    } else if (voltRange == 1) {
        if (!dc) {
            r.ampMax = RoundHalfEven(S * (m.vacHigh == 0 ? 300.0f : m.vacHigh));
            r.offsetMax = RoundHalfEven(S * 250);
        } else {
            r.ampMax = RoundHalfEven(S * u[4]);
        }
    } else if (outputMode == 0) {
        r.ampMax = RoundHalfEven(S * (m.vacOpt == 0 ? 400.0f : m.vacOpt));
        r.offsetMax = RoundHalfEven(S * 250);
    }
    return r;
}

SliderLimits SymmetricOrZero(int max, bool symmetric)
{
    SliderLimits s;
    s.max = max;
    s.min = symmetric ? -max : 0;
    s.tick = std::max(1, RoundHalfEven((s.max - s.min) / 10.0));
    return s;
}

SliderLimits PhaseSliderLimits()
{
    return {-3600, 3600, RoundHalfEven(7200 / 12.0)};
}

QString GeneralNumber(double v)
{
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(v, 'g', 7);
}

QString RangeCaption(float volts)
{
    // "### V": whole volts, nothing for 0.
    const QString n = FormatNumber(volts, QStringLiteral("###"));
    return (n == QLatin1String("0") ? QString() : n) + QStringLiteral(" V");
}

bool SwitchableOutputCount(int m)
{
    return m == 0 || m == 5 || (m >= 19 && m <= 38) || m == 40 || (m >= 46 && m <= 53);
}

bool LeavingBoxActsAsEnter(Qt::FocusReason reason, bool focusStaysInWindow, bool edited, bool closing)
{
    if (!edited || closing || !focusStaysInWindow) return false;
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        return true;
    default:   // menu bar, pop-up menu, window activation
        return false;
    }
}

} // namespace fp
