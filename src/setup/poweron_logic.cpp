/*
 * Works out what the power-on windows show and accept, and turns their choices into commands for
 * the source. Limits and captions are derived from the program-wide ratings, so they are only
 * right once those hold the present model's values. On closing, entries are checked against the
 * range in use, copied into the power-on globals and then sent; the command builder reads those
 * globals and not the entries, so storing has to come before sending. The register and clock
 * choice is separate: it interprets replies and builds its own short command list without touching
 * the globals.
 */
#include "setup/poweron_logic.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "setup/dialogparts.h"
#include "core/host.h"
#include "link/predicates.h"
#include "platform/system/leadingnumber.h"
#include "platform/events/msgbox.h"

#include <algorithm>
#include <exception>

namespace {


QString VoltCaption(float v) { return FormatNumber(v, QStringLiteral("###")) + QStringLiteral(" V"); }

QString Point(float v) { return FormatNumber(v, QStringLiteral("##0.0")); }


} // namespace

std::array<PonRangeButton, 3> PonRangeLayout(int mode)
{
    // A range whose rating is 0 or below gets an invisible button. In DC mode the captions are
    // fixed, but visibility still follows the AC ratings. `volts` must stay equal to the number in
    // the caption, since the command builder takes the range from it and not from the text.
    std::array<PonRangeButton, 3> b;
    if (mode == 1) {
        b[0] = {QStringLiteral("200 V"), gVacLowMax > 0, 200};
        b[1] = {QStringLiteral("400 V"), gVacHighMax > 0, 400};
        b[2] = {QString(), false};
        return b;
    }
    b[0] = {VoltCaption(gVacLowMax), gVacLowMax > 0, gVacLowMax};
    b[1] = {VoltCaption(gVacHighMax), gVacHighMax > 0, gVacHighMax};
    if (mode == 0 && gRangeOpt > 0) b[2] = {VoltCaption(gVacOptMax), gVacOptMax > 0, gVacOptMax};
    else b[2] = {QString(), false};
    return b;
}

PonModeButtons PonModeButtonsForRange(int range)
{
    // The optional range offers neither DC nor AC + DC, whatever the model or options.
    if (range == 2) return {false, false};
    return {!IsHvt(), gOption[OptAdv] == 1 && !IsHvt()};
}

float PonCurrentMax(int range, int mode, bool threeSelected)
{
    // The reductions multiply. With gImax at 30, high range and DC give 30 / 2 / 2 = 7.5, and
    // "Three" selected brings that to 2.5. AC + DC (mode 2) is not halved for its mode, and
    // "Three" counts only when the OptMode option is 1.
    float max = gImax;
    if (range == 1) max /= 2;
    if (mode == 1) max /= 2;
    if (gOption[OptMode] == 1 && threeSelected) max /= 3;
    return max;
}

PonBounds PonVoltageBounds(int mode, int range)
{
    switch (mode) {
    case 1: return range == 1 ? PonBounds{gVdcHighMax, -gVdcNegHighMax} : PonBounds{gVdcLowMax, -gVdcNegLowMax};
    case 2: return range == 1 ? PonBounds{gVacHighMax, -gVacHighMax} : PonBounds{gVdcLowMax, -gVdcNegLowMax};
    default: return {range == 1 ? gVacHighMax : range == 2 ? gVacOptMax : gVacLowMax, 0};
    }
}

QString PonCorrectedEntry(const QString& text, float lower, float upper)
{
    // A value equal to a bound passes. Inside the bounds the operator's own text comes back
    // unformatted, so "12.50" stays "12.50", while 310 against an upper bound of 300 becomes
    // "300.0".
    const float v = ToSingle(text);
    if (v > upper) return FormatDisplay(upper, QStringLiteral("##0.0"));
    if (v < lower) return FormatDisplay(lower, QStringLiteral("##0.0"));
    return text;
}

PonReference PonRangeReference(const SourceReading& reply, const QString& rangeCaption)
{
    if (reply.Taken()) return {reply.AsWritten(), reply.Value()};
    // The main window's caption, as it shows it.
    PonReference reference{rangeCaption.section(QLatin1Char(' '), 0, 0), std::nullopt};
    // If the caption's first word is no number either, `value` stays empty and the range check
    // lets every column through.
    float value = 0;
    if (TryParseSingle(reference.text, value)) reference.value = value;
    return reference;
}

QString PonRangeRefusal(const PonEntry& e, const PonReference& reference)
{
    if (!reference.value) return {};
    const float ref = *reference.value;
    for (int i = 0; i < 3; ++i) {
        // Equality is accepted: a reference of 300 takes 300 and refuses 300.1. All three columns
        // are compared, even when a single unit will be sent only the first, and the first one too
        // high ends the check with its message.
        if (ref < ToSingle(e.volt[i]))
            return QStringLiteral("The selected Voltage Range of ") + e.volt[i] + QStringLiteral(" is above the current Voltage Range of ")
                   + reference.text + QStringLiteral(".\rPlease adjust the current Voltage Range to desired Power On Voltage Range first.");
    }
    return {};
}

void StorePowerOnEntry(const PonEntry& e)
{
    gPonFreq = ToSingle(e.freq);
    gPonRange = e.range;
    // With no phase-mode button selected (-1) the earlier global is kept. The yes/no settings
    // below are stored as -1 and 0, so readers should test for non-zero rather than for 1.
    if (e.phaseMode >= 0) gPonPhaseMode = e.phaseMode;
    gPonOutput = e.relayClosed ? -1 : 0;
    gPonCurrProt = e.cv ? -1 : 0;
    gPonSense = e.externalSense ? -1 : 0;
    gPonWaveGroup = e.waveGroup;
    for (int i = 0; i < 3; ++i) {
        gPonVolt[i] = ToSingle(e.volt[i]);
        gPonCurr[i] = ToSingle(e.curr[i]);
        gPonAngle[i] = ToSingle(e.angle[i]);
    }
    gPonVoltMode = e.voltMode;
    gPonAlc = e.alc;
}

QList<PonCommand> PowerOnCommands(int modelCode, const std::array<float, 3>& buttonVolts)
{
    QList<PonCommand> c;
    // Frequency and ALC go out once, to offset 0; everything in the loop is repeated per unit. A
    // single unit with the old syntax and no phase switching gets 1 + 9 = 10 commands, and the new
    // syntax and phase switching add one each.
    c.append({0, QStringLiteral("pons:freq ") + Point(gPonFreq), QStringLiteral("pons:freq ")});
    if (NewSyntaxOrFalse())
        c.append({0, gPonAlc == 1 ? QStringLiteral("pons:alc on") : gPonAlc == 0 ? QStringLiteral("pons:alc off") : QStringLiteral("pons:alc reg"), {}});
    const float rangeVolts = (gPonRange == 1 || gPonRange == 2) ? buttonVolts[size_t(gPonRange)] : gVacLowMax;
    // The inequality works as an exclusive or: new-syntax firmware below 4.07 gets the two words
    // swapped. A stored -1 sends "cvol" normally, but "ccur" to firmware 4.06 with the new syntax.
    const bool cvol = (gPonCurrProt != 0) != (NewSyntaxOrFalse() && gFirmwareRevNum < 4.07f);
    const bool phaseSwitchable = (modelCode == 0 || modelCode == 5 || modelCode == 28 || modelCode == 40) && gOption[OptMode] == 1;
    const int units = bIsMultiController(modelCode) ? 3 : 1;
    static const char* const kVoltModes[3] = {"pons:volt:mode ac", "pons:volt:mode dc", "pons:volt:mode acdc"};
    static const char* const kNout[3] = {"pons:nout onep", "pons:nout thr", "pons:nout last"};
    for (int u = 0; u < units; ++u) {
        // `u` is at once the address offset, the index into the per-phase globals and the letter
        // in the error text, so unit 1 is Phase B and takes gPonVolt[1].
        const QString phase = QStringLiteral("Phase ") + QChar(u'A' + u) + QLatin1Char(' ');
        // The clamp keeps an out-of-range global from indexing past the three-entry table; the
        // phase-mode lookup below does the same.
        c.append({u, QLatin1String(kVoltModes[std::clamp(gPonVoltMode, 0, 2)]), {}});
        c.append({u, QStringLiteral("pons:vrange ") + Point(rangeVolts), phase + QStringLiteral("pons:vrange ")});
        c.append({u, QStringLiteral("pons:volt ") + Point(gPonVolt[u]), phase + QStringLiteral("pons:volt ")});
        c.append({u, QStringLiteral("pons:curr ") + Point(gPonCurr[u]), phase + QStringLiteral("pons:curr ")});
        c.append({u, gPonOutput != 0 ? QStringLiteral("pons:outp on") : QStringLiteral("pons:outp off"), {}});
        c.append({u, cvol ? QStringLiteral("pons:olo cvol") : QStringLiteral("pons:olo ccur"), {}});
        c.append({u, gPonSense != 0 ? QStringLiteral("pons:sens ext") : QStringLiteral("pons:sens int"), {}});
        c.append({u, QStringLiteral("pons:wgr ") + QString::number(gPonWaveGroup), {}});
        if (phaseSwitchable) c.append({u, QLatin1String(kNout[std::clamp(gPonPhaseMode, 0, 2)]), {}});
        c.append({u, QStringLiteral("pons:phas ") + Point(gPonAngle[u]), phase + QStringLiteral("pons:PHAS ")});
    }
    return c;
}

void SendPowerOnSettings(int modelCode, const std::array<float, 3>& rangeVolts)
{
    host().SetBusyPointer(true);
    for (const PonCommand& c : PowerOnCommands(modelCode, rangeVolts)) {
        // Commands go out one at a time in list order. Where the prefix is empty, the message box
        // shows the error text alone.
        const QString error = SendCommand(c.offset, c.command, 0.25f);
        if (!error.isEmpty()) MsgBox(c.messagePrefix + error, vbInformation, gAppTitle);
    }
    host().SetBusyPointer(false);
}

std::optional<int> PonRegisterFromReply(const StateReply& reply)
{
    if (!reply.Came()) return std::nullopt;
    // The comparison is with the whole reply, so anything else that came, even an empty text if it
    // counts as a reply, selects 1.
    return reply.Is(QStringLiteral("RST")) ? 0 : 1;
}

std::optional<int> PonClockModeFromReply(const StateReply& reply)
{
    if (!reply.Came()) return std::nullopt;
    // "AUX" is looked for first and wins if both words occur. Any other reply that came counts as
    // standard, 0.
    if (reply.Contains(QStringLiteral("AUX"), Qt::CaseInsensitive)) return 2;
    if (reply.Contains(QStringLiteral("MAST"), Qt::CaseInsensitive)) return 1;
    return 0;
}

std::array<bool, 3> PonClockButtonsEnabled(int scpiOption)
{
    if (scpiOption == 0) return {true, false, false};
    return {true, false, true};
}

QStringList PowerOnChoiceCommands(int ponIndex, int clockSelected, const std::array<bool, 3>& enabled)
{
    QStringList c{ponIndex == 0 ? QStringLiteral("outp:pon rst") : QStringLiteral("outp:pon rcl0")};
    static const char* const kClock[3] = {"pons:cloc stan", "pons:cloc mast", "pons:cloc aux"};
    // A choice that is out of range (such as -1 for none) or whose button is disabled adds no
    // clock command, so the source keeps its clock mode and only the register choice is sent.
    if (clockSelected >= 0 && clockSelected < 3 && enabled[clockSelected]) c << QLatin1String(kClock[clockSelected]);
    return c;
}
