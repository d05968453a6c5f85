#include "setup/config_logic.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "io/queryanswer.h"
#include "setup/dialogparts.h"
#include "setup/state.h"
#include "core/host.h"
#include "link/hwconfig.h"
#include "link/predicates.h"
#include "io/transports.h"
#include "io/waits.h"
#include "platform/events/msgbox.h"

#include <cmath>
#include <exception>

namespace {

constexpr int kQueryTimeout = 2;

QueryAnswer Query(const QString& q) { return AskSource(0, q, kQueryTimeout); }



QString Whole(float v) { return FormatDisplay(v, QStringLiteral("0")); }

} // namespace

// ---- Installed options -----------------------------------------------------------------------------------

QString OptionCaption(int index)
{
    static const char* const kCaptions[OptionCount] = {
        "SCPI language", "Phase Mode", "Adv Features", "RTCA-DO160 Rev D,E,F", "MIL-STD704 Rev A-F",
        "IEC 61000-4-11", "IEC 61000-4-13", "Clock/Lock", "Watt Hour", "Airbus ABD0100.1.8", "LF",
        "MIL-STD704 Rev F", "MB", "Boeing B787 Tests", "Airbus AMD24 Tests", "Airbus A350 ABD0100.1.8.1",
        "eW Series", "LAN", "REGEN. SNK", "FC", "DC REGEN. SNK", "MBCOUNT",
    };
    return (index >= 0 && index < OptionCount) ? QLatin1String(kCaptions[index]) : QString();
}

bool OptionGreyedByFirmware(int index, float fw)
{
    switch (index) {
    case OptScpi: return true;
    case OptAbd: return fw < 1.13f;
    case OptLf: return fw < 1.14f;
    case Opt704F:
    case OptMb: return fw < 4.0f;
    case OptFc: return fw <= 5.0f;
    default: return false;
    }
}

// ---- Model rules -------------------------------------------------------------------------------------

PhaseImpedanceRule PhaseImpedanceRuleFor(int code)
{
    switch (code) {
    case 1: case 11: case 15: case 26:
        return {false, false, ImpedanceRule::Hidden};
    case 12:
        return {false, false, ImpedanceRule::Unchanged};
    case 2: case 3: case 4: case 6: case 7: case 8: case 9: case 10: case 13: case 14: case 16: case 27:
    case 41: case 42: case 43: case 44: case 45:
        return {true, true, ImpedanceRule::Hidden};
    case 19: case 46:
        return {true, false, ImpedanceRule::Unchanged};
    default:
        return {true, false, ImpedanceRule::ByPhaseMode};
    }
}

std::optional<bool> ImpedanceOverride(const QString& modelName, bool advancedOption, const QString& firmwareRev)
{
    const QString fw = firmwareRev.trimmed();
    const bool impedanceFirmware = fw == QLatin1String("5.20-2") || fw == QLatin1String("5.21-2");
    if (modelName.startsWith(QLatin1String("ZT")) && advancedOption) return impedanceFirmware;
    if (modelName.startsWith(QLatin1String("KQ"))) {
        static const QStringList kModels = {QStringLiteral("KQ45-3"), QStringLiteral("KQ45-1"), QStringLiteral("KQ45-3Ze"),
                                            QStringLiteral("KQ90-3"), QStringLiteral("KQ90-3Ze")};
        return impedanceFirmware && kModels.contains(modelName);
    }
    return std::nullopt;
}

std::array<QString, 7> HardwareLimitTexts()
{
    const float kva = bIsMultiController(gModelIndex) ? gImax * 120.0f / 333.0f : gImax * 120.0f / 1000.0f;
    return {FormatDisplay(gFreqMax, QStringLiteral("###0.0")),
            FormatDisplay(gFreqMin, QStringLiteral("##0.0")),
            FormatDisplay(gRangeHigh, QStringLiteral("###0.0")),
            FormatDisplay(gRangeLow, QStringLiteral("###0.0")),
            FormatDisplay(gImax, QStringLiteral("##0.00")),
            FormatDisplay(kva, QStringLiteral("##0.0")),
            FormatDisplay(gRangeOpt, QStringLiteral("###0.0"))};
}

QString HardwareLimitLabel(int index)
{
    static const char* const kLabels[7] = {"Frequency Max:", "Frequency Min:", "High ACV Range:", "Low ACV Range:",
                                           "CurLimit Max:", "Power Rating:", "-HV/-XV Range:"};
    return (index >= 0 && index < 7) ? QLatin1String(kLabels[index]) : QString();
}

QString HardwareLimitUnit(int index)
{
    static const char* const kUnits[7] = {"Hz", "Hz", "V", "V", "A", "KVA", "V"};
    return (index >= 0 && index < 7) ? QLatin1String(kUnits[index]) : QString();
}

QString ControllerText(bool newSyntax)
{
    return newSyntax ? QStringLiteral("Controller: SCPI controller board (new command syntax)")
                     : QStringLiteral("Controller: legacy controller board (old command syntax)");
}

// ---- User limits ---------------------------------------------------------------------------------------

UserLimitContext CurrentUserLimitContext()
{
    UserLimitContext c;
    c.freqMax = gFreqMax;
    c.freqMin = gFreqMin;
    c.vacHighMax = gVacHighMax;
    c.vacLowMax = gVacLowMax;
    c.vacOptMax = gVacOptMax;
    c.rangeHigh = gRangeHigh;
    c.rangeLow = gRangeLow;
    c.userLimits = gUserLimits;
    return c;
}

UserLimitDecision DecideUserLimits(const UserLimitEntry& e, const UserLimitContext& c)
{
    UserLimitDecision d;
    d.userLimits = c.userLimits;
    d.vacHighMax = c.vacHighMax;
    d.vacLowMax = c.vacLowMax;

    // Both refusals come before anything is stored, so a refused close followed by Cancel keeps the old
    // limits and modes.
    if (ToSingle(e.soft[1]) > ToSingle(e.soft[0])) {
        d.refusal = QLatin1String(kFreqOrderRefusal);
        return d;
    }
    if (!e.allow[0] && !e.allow[1] && !e.allow[2]) {
        d.refusal = QLatin1String(kNoModeRefusal);
        return d;
    }

    bool changed = false;
    auto& u = d.userLimits;
    for (int i = 0; i <= 5; ++i) {
        u[i] = std::fabs(ToSingle(e.soft[i]));
        if (u[i] < 0.1f) { u[i] = 0.1f; changed = true; }
    }
    for (int i = 6; i <= 7; ++i) {
        u[i] = -std::fabs(ToSingle(e.soft[i]));
        if (u[i] > -0.1f) { u[i] = -0.1f; changed = true; }
    }
    if (u[0] > c.freqMax) { u[0] = c.freqMax; changed = true; }
    if (u[1] < c.freqMin) { u[1] = c.freqMin; changed = true; }
    if (u[2] > d.vacHighMax) { u[2] = d.vacHighMax; changed = true; }
    if (u[3] > d.vacLowMax) { u[3] = d.vacLowMax; changed = true; }
    const float high = float(c.rangeHigh);
    if (high < d.vacHighMax) { u[2] = high; d.vacHighMax = high; changed = true; }
    const float low = float(c.rangeLow);
    if (low < d.vacLowMax) { d.vacLowMax = low; changed = true; }
    if (c.vacOptMax < u[8]) { u[8] = c.vacOptMax; changed = true; }
    if (u[4] > 400) { u[4] = 400; changed = true; }
    if (u[5] > 200) { u[5] = 200; changed = true; }
    if (u[6] < -400) { u[6] = -400; changed = true; }
    if (u[7] < -200) { u[7] = -200; changed = true; }
    d.warned = changed;
    for (int i = 0; i < 3; ++i) d.allowMode[i] = e.allow[i] ? 1 : 0;
    d.accepted = true;
    return d;
}

std::array<QString, 8> UserLimitResetTexts()
{
    return {FormatDisplay(gFreqMax, QStringLiteral("###0.0")), FormatDisplay(gFreqMin, QStringLiteral("###0.0")),
            FormatDisplay(gRangeHigh, QStringLiteral("##0.0")),
            FormatDisplay(gRangeLow, QStringLiteral("##0.0")),
            FormatDisplay(400.0, QStringLiteral("##0.0")), FormatDisplay(200.0, QStringLiteral("##0.0")),
            FormatDisplay(-400.0, QStringLiteral("##0.0")), FormatDisplay(-200.0, QStringLiteral("##0.0"))};
}

UserLimitEntry UserLimitEntryOf(const ConfigModel& m)
{
    UserLimitEntry e;
    e.soft = m.softText;
    e.allow = m.allowChecked;
    return e;
}

bool ApplyUserLimits(const ConfigModel& m)
{
    const UserLimitDecision d = DecideUserLimits(UserLimitEntryOf(m), CurrentUserLimitContext());
    if (!d.accepted) {
        MsgBox(d.refusal, vbExclamation, gAppTitle);
        return false;
    }
    gUserLimits = d.userLimits;
    gVacHighMax = d.vacHighMax;
    gVacLowMax = d.vacLowMax;
    if (d.warned) MsgBox(QLatin1String(kUserLimitsWarning), vbInformation, gAppTitle);
    gAllowMode = d.allowMode;
    return true;
}

// ---- Selections ----------------------------------------------------------------------------------------

void SelectSync(ConfigModel& m, int index)
{
    if (m.sync == index) return;
    m.sync = index;
    m.clockChanged = true;
}

void SelectRiMode(ConfigModel& m, int index)
{
    if (m.riMode == index) return;
    m.riMode = index;
    if (!m.riModeVisible) return;
    static const char* const kModes[3] = {"outp:ri:mode live", "outp:ri:mode latc", "outp:ri:mode off"};
    if (SourceConnected() && index >= 0 && index < 3) SendCommandNoCheck(0, QLatin1String(kModes[index]));
    gRiMode = index;
}

void SelectRiLevel(ConfigModel& m, int index)
{
    if (m.riLevel == index) return;
    m.riLevel = index;
    if (!m.riLevelVisible) return;
    if (SourceConnected()) SendCommandNoCheck(0, index == 0 ? QStringLiteral("outp:ri:lev low") : QStringLiteral("outp:ri:lev high"));
    gRiLevel = index;
}

void SelectThdMode(ConfigModel& m, int index)
{
    if (m.thdMode == index) return;
    m.thdMode = index;
    if (!IsHvt() && gFirmwareRevNum >= 4.0f && SourceConnected())
        SendCommandNoCheck(0, index == 0 ? QStringLiteral("meas:thd:mode rmsq") : QStringLiteral("meas:thd:mode fund"));
}

void LimitChanged(ConfigModel& m, int index)
{
    if (index == 0 && ToSingle(m.limitText[1]) > ToSingle(m.limitText[0])) m.limitText[1] = m.limitText[0];
    if (index == 1 && ToSingle(m.limitText[0]) < ToSingle(m.limitText[1])) m.limitText[0] = m.limitText[1];
}

void ImpedanceChanged(ConfigModel& m, int index)
{
    auto& t = m.impedanceText;
    if (index == 0) t[0] = Whole(gImpRealMax);
    else if (index == 2) t[2] = Whole(gImpReacMax);
    else if (index == 1 || index == 3) {
        if (ToSingle(t[index - 1]) < ToSingle(t[index])) {
            t[index - 1] = t[index];
            ImpedanceChanged(m, index - 1);
        }
        if (!(ToSingle(t[index]) > 0)) t[index] = QStringLiteral("0");
    }
}

void PhaseTextChanged(ConfigModel& m)
{
    const float v = ToSingle(m.phaseText);
    if (v > 360) m.phaseText = QStringLiteral("360");
    else if (v < -360) m.phaseText = QStringLiteral("-360");
}

namespace {

void SetImpedanceText(ConfigModel& m, int index, const QString& text)
{
    if (m.impedanceText[index] == text) return;
    m.impedanceText[index] = text;
    ImpedanceChanged(m, index);
}

void ShowImpedanceLimits(ConfigModel& m)
{
    SetImpedanceText(m, 0, Whole(gImpRealMax));
    SetImpedanceText(m, 1, Whole(gImpRealMin));
    SetImpedanceText(m, 2, Whole(gImpReacMax));
    SetImpedanceText(m, 3, Whole(gImpReacMin));
}

// The option reply's boxes (load and activation).
void TickFromOptionReply(ConfigModel& m, const OptionsReply& reply, bool withSink)
{
    if (withSink) m.optionChecked[OptSnk] = reply.Has(QStringLiteral("SNK"));
    m.optionChecked[OptMode] = reply.Has(QStringLiteral("NOUT"));
    m.optionChecked[OptSnkDc] = reply.Has(QStringLiteral("SNKDC"));
    m.optionChecked[OptMbCount] = reply.Has(QStringLiteral("MBCount"));
}

void LoadSteps(ConfigModel& m)
{
    m.programName = gAppTitle;
    for (int i = 0; i < OptionCount; ++i) {
        m.optionCaption[i] = OptionCaption(i);
        m.optionEnabled[i] = !OptionGreyedByFirmware(i, gFirmwareRevNum);
    }
    if (gOption[OptClk] == 0) {
        m.syncVisible = true;
        SelectSync(m, Query(QStringLiteral("freq:mode?")).State().Contains(QStringLiteral("SENS")) ? 1 : 0);
    }
    m.clockChanged = false;
    m.controllerText = ControllerText(NewSyntaxOrFalse());
    m.phaseVisible = true;

    const PhaseImpedanceRule rule = PhaseImpedanceRuleFor(gModelIndex);
    if (rule.fillPhase) {
        m.phaseText = rule.wholeNumber ? Whole(gModelPhaseAngle) : FormatDisplay(gModelPhaseAngle, QStringLiteral("0.###"));
        PhaseTextChanged(m);
    }
    if (rule.impedance == ImpedanceRule::Hidden) {
        m.impedanceVisible = false;
    } else if (rule.impedance == ImpedanceRule::ByPhaseMode) {
        if (host().PhaseButtonSelected(0)) {
            m.impedanceVisible = false;
        } else {
            m.impedanceVisible = true;
            ShowImpedanceLimits(m);
        }
    }
    for (int i = 0; i < 3; ++i) m.allowChecked[i] = gAllowMode[i] == 1;
    if (gModelIndex == 12) {
        m.allowEnabled = {true, true, true};
        if (gRegenModeFlag && gFirmwareBuild.contains(QLatin1String("VER"), Qt::CaseInsensitive)) {
            m.allowChecked[2] = false;
            m.allowEnabled[2] = false;
        }
    }
    if (IsHvt()) {
        m.allowEnabled[1] = m.allowEnabled[2] = false;
        for (int i = 4; i <= 7; ++i) m.softEnabled[i] = false;
    }
    m.modelText = QStringLiteral("AC source model = ") + gModelName;
    m.serialText = QStringLiteral("Serial number = ") + gSerialNumber;
    const auto limits = HardwareLimitTexts();
    for (int i = 0; i < 7; ++i) {
        m.limitText[i] = limits[i];
        LimitChanged(m, i);
    }
    for (int i = 0; i < OptionCount; ++i) m.optionChecked[i] = gOption[i] == 1;
    for (int i = 0; i < 8; ++i) m.softText[i] = FormatDisplay(gUserLimits[i], QStringLiteral("##0.0"));
    m.vOptVisible = gVacOptMax > 0;
    if (m.vOptVisible) m.vOptText = QStringLiteral("No user limits on -HV= ") + FormatDisplay(gUserLimits[8], QStringLiteral("##0"));

    if (gFirmwareRevNum >= 4.0f) {
        m.thdVisible = true;
        if (IsHvt() || !SourceConnected()) SelectThdMode(m, 0);
        else SelectThdMode(m, Query(QStringLiteral("meas:thd:mode?")).State().Contains(QStringLiteral("FUND")) ? 1 : 0);
    } else {
        m.thdVisible = false;
    }
    m.ascii = gAsciiTransfers;
    m.entryErrors = gDisplayEntryErrors;
    m.systemText = gModelBaseName;
    m.riLevelVisible = gFirmwareRevNum > 0.27f;
    if (m.riLevelVisible) SelectRiLevel(m, gRiLevel);
    m.riModeVisible = NewSyntaxOrFalse();
    SelectRiMode(m, gRiMode);
    if (const auto shown = ImpedanceOverride(gModelName, gOption[OptAdv] == 1, gFirmwareRev)) m.impedanceVisible = *shown;
    if (SourceConnected()) {
        TickFromOptionReply(m, Query(QStringLiteral("*opt?")).Options(), false);
    } else {
        m.optionChecked[OptSnkDc] = true;
        m.optionChecked[OptMbCount] = true;
    }
}

} // namespace

void LoadConfigModel(ConfigModel& m)
{
    m = ConfigModel{};
    m.loaded = true;
    try {
        LoadSteps(m);
    } catch (const std::exception& e) {
        MsgBox(QStringLiteral("Trapped error while loading frmConfig:\n") + QString::fromUtf8(e.what()), vbCritical, gAppTitle);
    }
}

void ActivateConfigModel(ConfigModel& m)
{
    gAcRegenAvail = false;
    gDcRegenAvail = false;
    m.optionEnabled[OptMode] = true;
    if (SourceConnected()) {
        TickFromOptionReply(m, Query(QStringLiteral("*opt?")).Options(), true);
    } else {
        m.optionChecked[OptSnk] = true;
        m.optionChecked[OptSnkDc] = true;
        m.optionChecked[OptMbCount] = true;
    }
}

bool ApplyConfiguration(ConfigModel& m)
{
    if (m.clockChanged && SourceConnected()) {
        if (m.sync == 0) {
            SendCommandNoCheck(0, QStringLiteral("FREQ:MODE FIX"));
        } else {
            SendCommandNoCheck(0, QStringLiteral("FREQ:MODE SENS"));
            WaitSeconds(0.8f);
        }
        WaitSeconds(0.1f);
        const QString errors = GetSourceErrors();
        Delay(30);
        if (!errors.isEmpty())
            MsgBox(errors + QStringLiteral("\nExternal Sync signal or -LNS option not found!\nClock mode set back to internal."),
                   vbExclamation, gAppTitle);
        SendCommandNoCheck(0, QStringLiteral("*CLS"));
    }
    if (!ApplyUserLimits(m)) return false;
    if (!IsHvt()) {
        // A transport that carries no binary arrays (LAN) keeps ASCII whatever the box says.
        if (!SourceInterface().carriesBinaryArrays) m.ascii = true;
        gAsciiTransfers = m.ascii;
        SendCommandNoCheck(0, m.ascii ? QStringLiteral("meas:array:mode asc") : QStringLiteral("meas:array:mode bin"));
    }
    if (SourceConnected()) ReadRangeLimits();
    gDisplayEntryErrors = m.entryErrors;
    gAppTitle = m.programName;
    return true;
}
