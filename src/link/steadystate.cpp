#include "link/steadystate.h"

#include "core/globals.h"
#include "core/host.h"
#include "core/roundhalfeven.h"
#include "link/waveformtransfer.h"
#include "platform/leadingnumber.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "io/rawreply.h"
#include "link/readbackhelpers.h"
#include "io/waits.h"
#include "link/predicates.h"
#include "io/readpass.h"
#include "platform/msgbox.h"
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

// The reply to `query` when the source gave one; nothing when it gave none: the query lost or refused, or
// not asked because this read-back lost the source before it. A step the source did not answer changes
// nothing (its rule's fallback, shown as the source's state, would be a state the source never gave: a relay
// open that is closed). In simulation every query answers empty, and the rules take that as their fallback.
std::optional<QString> AnsweredReply(const QString& query, int offset = 0)
{
    LinkLoss loss;
    const QString reply = QueryCommand(offset, query, kQueryTimeoutS, &loss);
    if (loss.Lost() || ReadPass::Skipping()) return std::nullopt;
    return reply;
}

// A read-back's value by the reading rule, when the source answered `query`: nothing for no answer; 0 for an
// answer that is no reading (it is named, NotTakenReplies).
std::optional<double> AnsweredReadingOr0(const QString& query, int offset = 0)
{
    const std::optional<QString> reply = AnsweredReply(query, offset);
    if (!reply) return std::nullopt;
    return ReadingOf(*reply, query).value_or(0.0);
}

// Where the phase reply of the model comes from: a fixed text, or "syst:conf:nout?".
QString PhaseReplyFor(int m)
{
    if (IsOneOf(m, {1, 11, 12, 15, 23, 26, 54})) return QStringLiteral("ONE");
    const bool asks = IsOneOf(m, {0, 5, 28, 40}) || (m >= 19 && m <= 38 && m != 23 && m != 26) ||
                      (m >= 46 && m <= 51);
    return asks ? Ask(QStringLiteral("syst:conf:nout?")) : QStringLiteral("THREE");
}

// The waveform index of a "func?" reply: the three fixed shapes by name, else the highest register whose
// name equals the reply's first 12 characters. An empty reply (no answer) changes nothing.
void ApplyWaveformReply(PhaseSetting& ph, QString wave)
{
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
    QString offset;
    QString wave = QStringLiteral("SIN");
    QString volt;
    Tell(QStringLiteral("inst:nsel ") + PhaseNumber(i));
    const bool adv = gOption[OptAdv] == 1;
    switch (gOutputMode) {
    case ModeDc:
        volt = Ask(QStringLiteral("volt:dc?"));
        break;
    case ModeAcDc:
        volt = Ask(QStringLiteral("volt:dc?"));
        offset = Ask(QStringLiteral("volt:offs?"));
        // Old firmware answers 0 for a small offset: keep the stored one.
        if (const std::optional<double> o = ReplyReading(offset); gFirmwareRevNum <= 1.12f && o && *o <= 0.1)
            offset = FormatNumber(ph.DcOffset, QStringLiteral("#0.00"));
        if (adv) wave = Ask(QStringLiteral("func?"));
        break;
    default:
        volt = Ask(QStringLiteral("volt?"));
        if (adv) wave = Ask(QStringLiteral("func?"));
        break;
    }
    const QString curr = Ask(QStringLiteral("curr?"));
    Delay(30);
    const QString phase = Ask(QStringLiteral("phas?"));
    Delay(30);
    // A reply that is no reading is taken as an empty one: the setting stays (the status bar names it).
    const QString voltQuery = gOutputMode == ModeDc || gOutputMode == ModeAcDc ? QStringLiteral("volt:dc?") : QStringLiteral("volt?");
    if (const auto v = ReadingOf(volt, voltQuery)) ph.Voltage = ph.DcOffset = static_cast<float>(*v);
    if (const auto v = ReadingOf(curr, QStringLiteral("curr?"))) ph.CurrLimit = static_cast<float>(*v);
    if (const auto v = ReadingOf(phase, QStringLiteral("phas?"))) ph.PhaseAngle = static_cast<float>(*v);
    if (const auto v = ReadingOf(offset, QStringLiteral("volt:offs?"))) ph.DcOffset = static_cast<float>(*v);
    ApplyWaveformReply(ph, wave);
}

void ReadImpedance(PhaseSetting& ph, const QString& realQuery)
{
    // A reply that is no reading is taken as an empty one (0); no answer changes nothing.
    if (const auto v = AnsweredReadingOr0(realQuery)) ph.ImpReal = static_cast<float>(*v);
    if (const auto v = AnsweredReadingOr0(QStringLiteral("outp:imp:reac?"))) ph.ImpReac = static_cast<float>(*v);
}

// The impedance state the reply to `query` gives (an answer that is no whole number: 0); no answer: `kept`.
int ImpedanceState(const QString& query, int kept)
{
    const std::optional<QString> reply = AnsweredReply(query);
    return reply ? WholeReadingOf(*reply, query).value_or(0) : kept;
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

// Sets `max` to the maximum the reply to `query` gives; a reply that is no reading is taken as an empty one
// (0); no answer leaves it as it was.
void MaxFromReply(float& max, const QString& query, int offset = 0)
{
    if (const std::optional<double> v = AnsweredReadingOr0(query, offset)) max = static_cast<float>(*v);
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
    const QString r = Ask(QStringLiteral("iec413:stat?"));
    if (!Has(r, "1")) return true;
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
    Ask(QStringLiteral("iec413:stat?"));
    host().SetMainWindowEnabled(true);
    return true;
}

void ReadCatalogNames()
{
    std::optional<QString> answer = AnsweredReply(QStringLiteral("trac:cat?"));
    if (answer && answer->size() < 15) {
        Delay(500);
        answer = AnsweredReply(QStringLiteral("trac:cat?"));
    }
    if (!answer) return;   // no answer: the names stay
    QString reply = *answer;
    const int lf = reply.indexOf(QLatin1Char('\n'));
    if (lf >= 0) reply.truncate(lf);
    if (reply.size() > 2) reply = reply.mid(1, reply.size() - 2);
    ClearWaveNames(0, gWaveCount);
    if (reply.isEmpty()) return;
    const QStringList names = reply.split(QLatin1Char(','));
    for (int k = 0; k < names.size(); ++k) {
        if (k >= kWaveRegisters)
            throw std::out_of_range("Subscript out of range");
        // A name that could not be sent back as one (a ";", a blank, a quote) is not taken.
        const QString name = names[k].trimmed().toUpper();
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
        std::optional<QString> r;
        if (multi)
            r = UsesNewSyntax() ? AnsweredReply(QStringLiteral("inst:nsel 1;:func:csin? thd"), d)
                                : AnsweredReply(QStringLiteral("func:csin?"), d);
        else
            r = AnsweredReply(QStringLiteral("inst:nsel ") + PhaseNumber(d) + query);
        if (r) gPhase[d].ClipIndex = WholeReadingOf(*r, QStringLiteral("func:csin?")).value_or(0);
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
        Ask(QStringLiteral("freq?"));
        const QString r = Ask(QStringLiteral("freq?"));
        WaitSeconds(0.1f);
        // A reply that is no reading is taken as an empty one: the frequency stays.
        if (const auto f = ReadingOf(r, QStringLiteral("freq?")))
            gFreq = static_cast<float>(*f);
        else
            GetSourceErrors();
    });
    // Each step below changes nothing when the source did not answer its query (AnsweredReply).
    GuardedStep([&] {
        if (const auto r = AnsweredReply(QStringLiteral("source:mode?")))
            gOutputMode = Has(*r, "ACDC") ? ModeAcDc : (Has(*r, "DC") ? ModeDc : ModeAc);
    });
    GuardedStep([&] {
        const QString r = Ask(QStringLiteral("volt:rang?"));
        const auto range = ReadingOf(r, QStringLiteral("volt:rang?"));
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
        if (const auto r = AnsweredReply(QStringLiteral("curr:prot:stat?"))) gCurrProt = (Has(*r, "1") || Has(*r, "ON")) ? 1 : 0;
    });
    GuardedStep([&] {
        const auto r = AnsweredReply(QStringLiteral("volt:alc?"));
        if (!r) return;
        if (Has(*r, "1") || Has(*r, "ON", AnyCase))
            gAlcState = AlcOn;
        else if (Has(*r, "2") || Has(*r, "REG", AnyCase))
            gAlcState = AlcRegulate;
        else
            gAlcState = AlcOff;
    });
    GuardedStep([&] { Ask(QStringLiteral("freq:mode?")); });
    GuardedStep([&] {
        if (const auto r = AnsweredReply(QStringLiteral("volt:sens?"))) gSenseExt = Has(*r, "INT", AnyCase) ? 0 : 1;
    });
    GuardedStep([&] {
        if (!gZnetOption) return;
        if (const auto r = AnsweredReply(QStringLiteral("outp:znet?"))) gZnetEngaged = Has(*r, "ENG") ? 1 : 0;
    });
    GuardedStep([&] {
        if (const auto r = AnsweredReply(QStringLiteral("outp?"))) gOutputOn = (Has(*r, "1") || Has(*r, "ON")) ? 1 : 0;
    });
    GuardedStep([&] {
        const QString r = Ask(QStringLiteral("curr:prot:del?"));
        if (const auto v = ReadingOf(r, QStringLiteral("curr:prot:del?"))) gCurrProtDelay = static_cast<float>(*v);
    });
    GuardedStep([&] {
        const QString r = PhaseReplyFor(m);
        if (Has(r, "THREE") || Has(r, "TWO") || Has(r, "+3"))
            gPhaseMode = PhaseThree;
        else if (Has(r, "ONE", AnyCase))
            gPhaseMode = PhaseSingle;
    });
    GuardedStep([&] {
        last = gPhaseMode != PhaseSingle ? 2 : 0;
        ReadWaveformCatalog(m);
        step = IsSplitPhase(m) ? 2 : 1;
    });
    for (int i = 0; i <= last; i += step) GuardedStep([&] { ReadPhase(i); });
    GuardedStep([&] { ReadProgrammableImpedance(m, step); });
    GuardedStep([&] { ReadMaxAcVoltage(gPhaseMode == PhaseSingle ? 0 : 3); });
    h.SetStatusText(1, notTaken.Closing(QStringLiteral("Ready")));
}
