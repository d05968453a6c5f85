#include "link/steadystate.h"

#include "core/globals.h"
#include "core/host.h"
#include "core/roundhalfeven.h"
#include "link/waveformtransfer.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "link/readbackhelpers.h"
#include "io/waits.h"
#include "link/predicates.h"
#include "io/readpass.h"
#include "platform/events/msgbox.h"
#include <exception>
#include <stdexcept>

using namespace readback;

namespace {

QString WhatOf(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

template <typename F> void GuardedStep(F&& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        host().SetStatusText(1, QLatin1String(kSteadyStateFailedText) + WhatOf(e));
        host().SetBusyPointer(false);
    }
}

// A read-back's value by the reading rule: nothing when the source did not answer, or when its reply is no
// reading (named, NotTakenReplies: the setting stays); 0 for a blank reply, the rule's fallback (a source
// with nothing set, and simulation, answer blank).
std::optional<double> AnsweredValue(const QueryAnswer& answer)
{
    if (!CameOrNamed(answer)) return std::nullopt;
    if (answer.Blank()) return 0.0;
    return ReadingOf(answer.Reading());
}

// A read-back's value by the reading rule: nothing for a blank reply, one that is no reading, or none; one
// that is no reading, and none, are named (NotTakenReplies).
std::optional<double> ValueOf(const QueryAnswer& answer)
{
    return CameOrNamed(answer) ? ReadingOf(answer.Reading()) : std::nullopt;
}

// The same for a whole-number setting (a state, an index).
std::optional<int> AnsweredWholeValue(const QueryAnswer& answer)
{
    if (!CameOrNamed(answer)) return std::nullopt;
    if (answer.Blank()) return 0;
    return WholeReadingOf(answer.Reading());
}

// The phase mode of the model: fixed by the model, or as "syst:conf:nout?" gives it; nothing when the reply
// names none (or none came).
std::optional<int> PhaseModeFor(int m)
{
    if (IsOneOf(m, {1, 11, 12, 15, 23, 26, 54})) return PhaseSingle;
    const bool asks = IsOneOf(m, {0, 5, 28, 40}) || (m >= 19 && m <= 38 && m != 23 && m != 26) ||
                      (m >= 46 && m <= 51);
    if (!asks) return PhaseThree;
    const StateReply r = Answer(QStringLiteral("syst:conf:nout?")).State();
    if (!CameOrNamed(r)) return std::nullopt;
    if (r.Contains(QStringLiteral("THREE")) || r.Contains(QStringLiteral("TWO")) || r.Contains(QStringLiteral("+3")))
        return PhaseThree;
    if (r.Contains(QStringLiteral("ONE"), AnyCase)) return PhaseSingle;
    return std::nullopt;
}

// The waveform index of a "func?" reply (a name the source gives): the three fixed shapes by name, else the
// highest register whose name equals the reply's first 12 characters. An empty reply (no answer) changes
// nothing.
void ApplyWaveformReply(PhaseSetting& ph, const QueryAnswer& answer)
{
    QString wave = answer.AsItCame();
    const int lf = wave.indexOf(QLatin1Char('\n'));
    if (lf >= 0) wave.truncate(lf);
    wave = wave.toUpper();
    if (wave == QLatin1String("SIN") || wave == QLatin1String("SINE") || wave == QLatin1String("SINUSOID")) {
        ph.Waveform = 0;
    } else if (wave == QLatin1String("SQU") || wave == QLatin1String("SQUARE")) {
        ph.Waveform = 1;
    } else if (wave == QLatin1String("CSIN") || wave == QLatin1String("CLIPPED")) {
        ph.Waveform = 2;
    } else if (!wave.isEmpty()) {
        const QString key = wave.left(12);
        for (int k = 3; k <= gWaveCount && k < kWaveRegisters; ++k)
            if (gWaveNames[k] == key) ph.Waveform = k;
    }
}

void ReadPhase(int i)
{
    PhaseSetting& ph = gPhase[i];
    const float storedOffset = ph.DcOffset;
    std::optional<QueryAnswer> offset;
    std::optional<QueryAnswer> wave;   // none: a sine
    QueryAnswer volt;
    Tell(QStringLiteral("inst:nsel ") + PhaseNumber(i));
    const bool adv = gOption[OptAdv] == 1;
    bool keepOffset = false;
    switch (gOutputMode) {
    case ModeDc:
        volt = Answer(QStringLiteral("volt:dc?"));
        break;
    case ModeAcDc:
        volt = Answer(QStringLiteral("volt:dc?"));
        offset = Answer(QStringLiteral("volt:offs?"));
        // Old firmware answers 0 for a small offset: keep the stored one.
        if (const std::optional<double> o = offset->Reading().Exact(); gFirmwareRevNum <= 1.12f && o && *o <= 0.1)
            keepOffset = true;
        if (adv) wave = Answer(QStringLiteral("func?"));
        break;
    default:
        volt = Answer(QStringLiteral("volt?"));
        if (adv) wave = Answer(QStringLiteral("func?"));
        break;
    }
    const QueryAnswer curr = Answer(QStringLiteral("curr?"));
    Delay(30);
    const QueryAnswer phase = Answer(QStringLiteral("phas?"));
    Delay(30);
    // A reply that is no reading is taken as an empty one: the setting stays (the status bar names it).
    if (const auto v = ValueOf(volt)) ph.Voltage = ph.DcOffset = static_cast<float>(*v);
    if (const auto v = ValueOf(curr)) ph.CurrLimit = static_cast<float>(*v);
    if (const auto v = ValueOf(phase)) ph.PhaseAngle = static_cast<float>(*v);
    if (keepOffset)
        ph.DcOffset = storedOffset;
    else if (offset)
        if (const auto v = ValueOf(*offset)) ph.DcOffset = static_cast<float>(*v);
    if (wave)
        ApplyWaveformReply(ph, *wave);
    else
        ph.Waveform = 0;
}

void ReadImpedance(PhaseSetting& ph, const QString& realQuery)
{
    // A blank reply reads 0; one that is no reading, or none, changes nothing.
    if (const auto v = AnsweredValue(Answer(realQuery))) ph.ImpReal = static_cast<float>(*v);
    if (const auto v = AnsweredValue(Answer(QStringLiteral("outp:imp:reac?")))) ph.ImpReac = static_cast<float>(*v);
}

// The impedance state the reply to `query` gives (a blank reply: 0); one that is no whole number, or none:
// `kept`.
int ImpedanceState(const QString& query, int kept)
{
    return AnsweredWholeValue(Answer(query)).value_or(kept);
}

void ReadProgrammableImpedance(int m, int step)
{
    if (gOption[OptAdv] != 1 || gOutputMode != ModeAc) return;
    if (IsOneOf(m, {0, 5, 28, 40}) && gPhaseMode == PhaseThree) {
        for (int i = 0; i <= 2; i += step) {
            ReadImpedance(gPhase[i], QStringLiteral("inst:nsel ") + PhaseNumber(i) + QStringLiteral(";:outp:imp:real?"));
            gPhase[i].ImpOn = ImpedanceState(QStringLiteral("inst:nsel 1;:outp:imp?"), gPhase[i].ImpOn);
        }
    } else if (m == 12) {
        ReadImpedance(gPhase[0], QStringLiteral("outp:imp:real?"));
        gPhase[0].ImpOn = ImpedanceState(QStringLiteral("outp:imp?"), gPhase[0].ImpOn);
    }
}

// Sets `max` to the maximum the reply to `query` gives (a blank reply: 0); a reply that is no reading, or
// none, leaves it as it was.
void MaxFromReply(float& max, const QString& query, int offset = 0)
{
    if (const std::optional<double> v = AnsweredValue(Answer(query, offset))) max = static_cast<float>(*v);
}

// Busy state of the catalogue read: set while it runs, cleared (with the pointer) on every way out.
class CatalogBusy {
public:
    CatalogBusy()
    {
        host().SetBusyPointer(true);
        gCatalogBusy = true;
    }
    ~CatalogBusy()
    {
        gCatalogBusy = false;
        host().SetBusyPointer(false);
    }
};

// Offers to switch the IEC 61000-4-13 mode off. Returns false when the operator keeps it on.
bool SwitchOffIec413Mode()
{
    if (!Answer(QStringLiteral("iec413:stat?")).State().Contains(QStringLiteral("1"))) return true;
    const QString prompt = QStringLiteral("WARNING: IEC 61000-4-13 State is ON. This blocks\r\n"
                                          "all custom waveform functions. It is strongly recommended\r\n"
                                          "that the 413 mode is turned off at this time.\r\n"
                                          "Do you want to turn 413 mode off now?");
    if (MsgBox(prompt, vbYesNo | vbQuestion, gAppTitle) != vbYes) return false;
    Tell(QStringLiteral("abort"));
    Tell(QStringLiteral("abort"));
    Tell(QStringLiteral("iec413:stat off"));
    host().SetMainWindowEnabled(false);
    const int w = RoundHalfEven(gWaveListCount * 0.5) + 6;
    WaitSeconds(static_cast<float>(w));
    Answer(QStringLiteral("iec413:stat?"));
    host().SetMainWindowEnabled(true);
    return true;
}

void ReadCatalogNames()
{
    CatalogueReply answer = Answer(QStringLiteral("trac:cat?")).Catalogue();
    if (answer.Came() && answer.Length() < 15) {
        Delay(500);
        answer = Answer(QStringLiteral("trac:cat?")).Catalogue();
    }
    if (!CameOrNamed(answer)) return;   // no answer: the names stay
    ClearWaveNames(0, gWaveCount);
    const QStringList names = answer.Names();
    for (int k = 0; k < names.size(); ++k) {
        if (k >= kWaveRegisters)
            throw std::out_of_range("Subscript out of range");
        // A name that could not be sent back as one (a ";", a blank, a quote) is not taken.
        const QString& name = names[k];
        gWaveNames[k] = IsCatalogName(name) ? name : QString();
    }
}

void ReadClipLevels(int m)
{
    if (gSeries == QLatin1String("HVT")) return;
    const int last = gPhaseMode != PhaseSingle ? 2 : 0;
    const int step = IsSplitPhase(m) ? 2 : 1;
    const bool multi = bIsMultiController(m);
    const QString query = UsesNewSyntax() ? QStringLiteral(";:func:csin? thd") : QStringLiteral(";:func:csin?");
    for (int d = 0; d <= last; d += step) {
        QueryAnswer r;
        if (multi)
            r = UsesNewSyntax() ? Answer(QStringLiteral("inst:nsel 1;:func:csin? thd"), d)
                                : Answer(QStringLiteral("func:csin?"), d);
        else
            r = Answer(QStringLiteral("inst:nsel ") + PhaseNumber(d) + query);
        // A blank reply reads 0; one that is no whole number, or none, leaves the level.
        if (const auto level = AnsweredWholeValue(r)) gPhase[d].ClipIndex = *level;
    }
}

} // namespace

void ClearWaveNames(int first, int last)
{
    if (!SourceConnected()) first = 3;
    for (int k = std::max(first, 0); k <= last && k < kWaveRegisters; ++k) gWaveNames[k].clear();
}

void ReadWaveformCatalog(int m)
{
    CatalogBusy busy;
    if (gOption[OptAdv] != 1) return;
    try {
        if (gOption[Opt413] == 1 && gOutputMode == ModeAc && !SwitchOffIec413Mode()) return;
        ReadCatalogNames();
    } catch (const std::exception&) {
        host().ResetWaveformList();
        host().SetStatusText(1, QLatin1String(kCatalogFailedText));
        return;
    }
    ReadClipLevels(m);
}

void ReadMaxAcVoltage(int p)
{
    const int last = gPhaseMode == PhaseThree ? 2 : 0;
    const int first = p == 3 ? 0 : p;
    const int end = p == 3 ? last : p;
    if (!SourceConnected()) {
        const bool dc = gOutputMode == ModeDc;
        for (int i = first; i <= end; ++i) {
            switch (gVoltRange) {
            case RangeHigh: gMaxAcVolt[i] = dc ? 400.0f : gVacHighMax; break;
            case RangeLow: gMaxAcVolt[i] = dc ? 200.0f : gVacLowMax; break;
            default: gMaxAcVolt[i] = gVacOptMax; break;
            }
        }
        return;
    }
    if (gOutputMode == ModeDc) {
        if (p == 3)
            gMaxAcVolt = {400, 400, 400};
        else
            gMaxAcVolt[p] = 400;
        return;
    }
    const bool multi = bIsMultiController(gModelIndex);
    const bool split = IsSplitPhase(gModelIndex);
    const QString firstUnit = QStringLiteral("inst:coup none;:inst:nsel 1;:volt:ac? max");
    if (p == 3) {
        if (gPhaseMode == PhaseSingle) {
            MaxFromReply(gMaxAcVolt[0], QStringLiteral("volt:ac? max"));
        } else if (multi) {
            for (int u = 0; u <= 2; ++u)
                if (!(split && u == 1)) MaxFromReply(gMaxAcVolt[u], firstUnit, u);
        } else {
            MaxFromReply(gMaxAcVolt[0], firstUnit);
            if (split) gMaxAcVolt[1] = gMaxAcVolt[0];
            else MaxFromReply(gMaxAcVolt[1], QStringLiteral("inst:nsel 2;:volt:ac? max"));
            MaxFromReply(gMaxAcVolt[2], QStringLiteral("inst:nsel 3;:volt:ac? max"));
        }
        return;
    }
    if (multi)
        MaxFromReply(gMaxAcVolt[p], firstUnit, p);
    else
        MaxFromReply(gMaxAcVolt[p], QStringLiteral("inst:coup none;:inst:nsel ") + PhaseNumber(p) + QStringLiteral(";:volt:ac? max"));
}

void ReadSteadyState(int m)
{
    // A read of its own reads every setting afresh; one inside another pass (the start-up's) adds to its misses.
    if (!ReadPass::Active()) BeginSettingsRead();
    ReadPass pass(QStringLiteral("Reading the settings"));
    const NotTakenReplies notTaken;
    Host& h = host();
    int last = 0;
    int step = 1;
    GuardedStep([&] {
        h.SetStatusText(1, QLatin1String(kSteadyStateStartText));
        WaitSeconds(0.2f);
        GetSourceErrors();
        WaitSeconds(0.1f);
    });
    GuardedStep([&] {
        Answer(QStringLiteral("freq?"));
        const QueryAnswer r = Answer(QStringLiteral("freq?"));
        WaitSeconds(0.1f);
        // A reply that is no reading is taken as an empty one: the frequency stays.
        if (const auto f = ValueOf(r))
            gFreq = static_cast<float>(*f);
        else
            GetSourceErrors();
    });
    // Each step below changes nothing when the source did not answer its query (Answer).
    GuardedStep([&] {
        const StateReply r = Answer(QStringLiteral("source:mode?")).State();
        if (CameOrNamed(r))
            gOutputMode = r.Contains(QStringLiteral("ACDC")) ? ModeAcDc : (r.Contains(QStringLiteral("DC")) ? ModeDc : ModeAc);
    });
    GuardedStep([&] {
        const auto range = ValueOf(Answer(QStringLiteral("volt:rang?")));
        if (!range) return; // no answer, or no reading: the range stays
        const float v = static_cast<float>(*range);
        if (gOutputMode == ModeDc) {
            if (v == gVdcLowMax)
                gVoltRange = RangeLow;
            else if (v == gVdcHighMax)
                gVoltRange = RangeHigh;
        } else {
            if (v == gVacHighMax)
                gVoltRange = RangeHigh;
            else if (v == gVacLowMax)
                gVoltRange = RangeLow;
            else if (v == gVacOptMax)
                gVoltRange = RangeOptional;
        }
    });
    GuardedStep([&] {
        const StateReply r = Answer(QStringLiteral("curr:prot:stat?")).State();
        if (CameOrNamed(r)) gCurrProt = (r.Contains(QStringLiteral("1")) || r.Contains(QStringLiteral("ON"))) ? 1 : 0;
    });
    GuardedStep([&] {
        const StateReply r = Answer(QStringLiteral("volt:alc?")).State();
        if (!CameOrNamed(r)) return;
        if (r.Contains(QStringLiteral("1")) || r.Contains(QStringLiteral("ON"), AnyCase))
            gAlcState = AlcOn;
        else if (r.Contains(QStringLiteral("2")) || r.Contains(QStringLiteral("REG"), AnyCase))
            gAlcState = AlcRegulate;
        else
            gAlcState = AlcOff;
    });
    GuardedStep([&] { Answer(QStringLiteral("freq:mode?")); });
    GuardedStep([&] {
        const StateReply r = Answer(QStringLiteral("volt:sens?")).State();
        if (CameOrNamed(r)) gSenseExt = r.Contains(QStringLiteral("INT"), AnyCase) ? 0 : 1;
    });
    GuardedStep([&] {
        if (!gZnetOption) return;
        const StateReply r = Answer(QStringLiteral("outp:znet?")).State();
        if (CameOrNamed(r)) gZnetEngaged = r.Contains(QStringLiteral("ENG")) ? 1 : 0;
    });
    GuardedStep([&] {
        const StateReply r = Answer(QStringLiteral("outp?")).State();
        if (CameOrNamed(r)) gOutputOn = (r.Contains(QStringLiteral("1")) || r.Contains(QStringLiteral("ON"))) ? 1 : 0;
    });
    GuardedStep([&] {
        if (const auto v = ValueOf(Answer(QStringLiteral("curr:prot:del?")))) gCurrProtDelay = static_cast<float>(*v);
    });
    GuardedStep([&] {
        if (const std::optional<int> mode = PhaseModeFor(m)) gPhaseMode = *mode;
    });
    GuardedStep([&] {
        last = gPhaseMode != PhaseSingle ? 2 : 0;
        ReadWaveformCatalog(m);
        step = IsSplitPhase(m) ? 2 : 1;
    });
    for (int i = 0; i <= last; i += step) GuardedStep([&] { ReadPhase(i); });
    GuardedStep([&] { ReadProgrammableImpedance(m, step); });
    GuardedStep([&] { ReadMaxAcVoltage(gPhaseMode == PhaseSingle ? 0 : 3); });
    const QString closing = notTaken.Closing(QStringLiteral("Ready"));
    h.SetStatusText(1, SourceSettingsRead() ? closing : closing + QLatin1Char(' ') + SettingsNotReadText());
}
