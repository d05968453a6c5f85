#include "link/hwconfig.h"

#include "core/globals.h"
#include "core/host.h"
#include "link/idn.h"
#include "core/roundhalfeven.h"
#include "platform/leadingnumber.h"
#include "platform/checkednumber.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "link/readbackhelpers.h"
#include "io/waits.h"
#include "link/predicates.h"
#include "io/readpass.h"
#include "io/transports.h"
#include <stdexcept>

#include <cmath>
#include <exception>

using namespace readback;

namespace {

// The failure path of the read-back: report, restore the pointer, clear the busy flag; the caller goes on
// with the next step.
void ReportStepFailure()
{
    host().SetStatusText(1, QLatin1String(kHwConfigFailedText));
    host().SetBusyPointer(false);
    gSetupBusy = false;
}

template <typename F> void Step(F&& step)
{
    try {
        step();
    } catch (const std::exception&) {
        ReportStepFailure();
    }
}

// "min,max" of "lim:freq?" into the frequency limits; a reply without a comma changes nothing, nor does
// a field that is no reading change its limit.
void ParseFreqLimits(const QString& reply)
{
    const int p = reply.indexOf(QLatin1Char(','));
    if (reply.size() > 1 && p >= 0) {
        if (const auto v = ReadingOf(reply.left(p), QStringLiteral("lim:freq?"))) gFreqMin = static_cast<float>(*v);
        if (const auto v = ReadingOf(reply.mid(p + 1), QStringLiteral("lim:freq?"))) gFreqMax = static_cast<float>(*v);
    }
}

// Sets `target` to the rounded reading of the reply to `query`, when the reply is one.
void AskInteger(const char* query, float& target)
{
    if (const auto v = WholeReadingOf(Ask(QLatin1String(query)), QLatin1String(query))) target = static_cast<float>(*v);
}

void ReadImpedanceLimits()
{
    AskInteger("outp:imp:real? max", gImpRealMax);
    AskInteger("outp:imp:real? min", gImpRealMin);
    AskInteger("outp:imp:reac? max", gImpReacMax);
    AskInteger("outp:imp:reac? min", gImpReacMin);
}

void AskPhaseAngle()
{
    AskInteger("lim:phase?", gModelPhaseAngle);
}

// "syst:conf:nout?" with FIX meaning: three-phase unless the phase angle is 0.
void PhaseModeFromNout(const QString& nout)
{
    if (Has(nout, "FIX", AnyCase))
        gPhaseMode = gModelPhaseAngle != 0 ? PhaseThree : PhaseSingle;
    else
        gPhaseMode = Has(nout, "THREE", AnyCase) ? PhaseThree : PhaseSingle;
}

// Phase configuration, by model code. Sets `phaseSelected` when a phase has been selected on the source.
void ReadPhaseConfig(int m, bool& phaseSelected)
{
    const QString selectFirst = QStringLiteral("inst:coup none;:inst:nsel 1");
    if (IsOneOf(m, {0, 5, 28, 40})) {
        AskPhaseAngle();
        PhaseModeFromNout(Ask(QStringLiteral("syst:conf:nout?")));
        if (gPhaseMode == PhaseThree) {
            Tell(selectFirst);
            phaseSelected = true;
            ReadImpedanceLimits();
        }
        const QString pons = Ask(QStringLiteral("pons:nout?")).toUpper();
        gPonPhaseMode = Has(pons, "ONE") ? 0 : (Has(pons, "THREE") ? 1 : 2);
    } else if (IsOneOf(m, {12, 23})) {
        AskPhaseAngle();
        PhaseModeFromNout(Ask(QStringLiteral("syst:conf:nout?")));
        Tell(selectFirst);
        phaseSelected = true;
        ReadImpedanceLimits();
    } else {
        const QString nout = Ask(QStringLiteral("syst:conf:nout?"));
        if (Has(nout, "FIX", AnyCase))
            gPhaseMode = AskReading(QStringLiteral("lim:phase?")).value_or(0.0) == 0 ? PhaseSingle : PhaseThree;
        else
            gPhaseMode = Has(nout, "THREE", AnyCase) ? PhaseThree : PhaseSingle;
        if (gPhaseMode == PhaseThree) {
            Tell(selectFirst);
            phaseSelected = true;
        }
        AskPhaseAngle();
    }
}

void ReadPonVoltCurr(int offset, int index)
{
    QString r = Ask(QStringLiteral("pons:volt?"), offset);
    if (r.size() > 2)
        if (const auto v = ReadingOf(r, QStringLiteral("pons:volt?"))) gPonVolt[index] = static_cast<float>(*v);
    r = Ask(QStringLiteral("pons:curr?"), offset);
    if (r.size() > 2)
        if (const auto v = ReadingOf(r, QStringLiteral("pons:curr?"))) gPonCurr[index] = static_cast<float>(*v);
}

void ReadPowerOnSetup(int m, bool& phaseSelected)
{
    const int last = gPhaseMode != PhaseSingle ? 2 : 0;
    if (bIsMultiController(m)) {
        for (int u = 0; u <= last; ++u) ReadPonVoltCurr(u, u);
    } else {
        const int step = IsSplitPhase(m) ? 2 : 1;
        for (int i = 0; i <= last; i += step) {
            if (phaseSelected) {
                Tell(QStringLiteral("inst:nsel ") + PhaseNumber(i));
            } else {
                Tell(QStringLiteral("inst:coup none;:inst:nsel ") + PhaseNumber(i));
                phaseSelected = true;
            }
            ReadPonVoltCurr(0, i);
        }
    }
    QString r = Ask(QStringLiteral("pons:freq?"));
    if (r.size() > 2)
        if (const auto v = ReadingOf(r, QStringLiteral("pons:freq?"))) gPonFreq = static_cast<float>(*v);
    r = Ask(QStringLiteral("pons:outp?"));
    if (const auto v = WholeReadingOf(r, QStringLiteral("pons:outp?"))) gPonOutput = *v;
    gPonWaveGroup = WholeReadingOf(Ask(QStringLiteral("pons:wgr?")), QStringLiteral("pons:wgr?")).value_or(0);
    r = Ask(QStringLiteral("pons:vrange?"));
    gPonRange = (Has(r, "LOW") || r.contains(QString::number(gVacLowMax))) ? 0 : 1;
    r = Ask(QStringLiteral("pons:volt:mode?"));
    gPonVoltMode = Has(r, "ACDC") ? 2 : (Has(r, "DC") ? 1 : 0);
    r = Ask(QStringLiteral("pons:olo?"));
    // The sense of "CCUR" was turned round with firmware 4.07 of the new syntax.
    const bool ccurMeansProtection = UsesNewSyntax() && gFirmwareRevNum < 4.07f;
    if (ccurMeansProtection)
        gPonCurrProt = Has(r, "CCUR") ? 1 : 0;
    else
        gPonCurrProt = Has(r, "CCUR") ? 0 : 1;
    r = Ask(QStringLiteral("pons:sens?"));
    gPonSense = Has(r, "INT") ? 0 : 1;
    if (UsesNewSyntax()) {
        r = Ask(QStringLiteral("pons:alc?"));
        if (Has(r, "1") || Has(r, "ON", AnyCase))
            gPonAlc = 1;
        else if (Has(r, "2") || Has(r, "REG", AnyCase))
            gPonAlc = 2;
        else
            gPonAlc = 0;
    } else {
        gPonAlc = 0;
    }
}

void ReadOptions()
{
    const QString reply = Ask(QStringLiteral("*OPT?"));
    const int n = CountFields(reply);
    const QStringList fields = reply.split(QLatin1Char(','));
    for (int k = 0; k < n; ++k) {
        if (k >= OptionCount) {
            ReportStepFailure(); // a flag that does not exist; the field is skipped
            continue;
        }
        gOption[k] = fields[k].trimmed() == QLatin1String("0") ? 0 : 1;
    }
}

// "### V": whole volts, no digit for 0.
QString VoltCaption(float volts)
{
    const long long v = ClampToInteger<long long>(volts, Rounding::HalfAwayFromZero);
    return (v == 0 ? QString() : QString::number(v)) + QStringLiteral(" V");
}

} // namespace

void ReadRangeLimits()
{
    const QString reply = Ask(QStringLiteral("lim:volt?"));
    const int p = reply.indexOf(QLatin1Char(','));
    if (p >= 0) {
        // Each field a model limit: one that is no reading leaves its limit as it was.
        const auto take = [](QString& text, const QString& field) {
            if (ReadingOf(field, QStringLiteral("lim:volt?"))) text = field;
        };
        take(gRangeLowText, reply.left(p));
        const QString rest = reply.mid(p + 1);
        const int q = rest.indexOf(QLatin1Char(','));
        if (q < 0) throw std::invalid_argument("Invalid procedure call or argument");
        take(gRangeHighText, rest.left(q));
        take(gRangeOptText, rest.mid(q + 1));
    }
    const double low = LeadingNumber(gRangeLowText);
    const double high = LeadingNumber(gRangeHighText);
    Host& h = host();
    if (low == 0 && high > 0) {
        h.ShowRangeButton(RangeOptional, false);
        h.ShowRangeButton(RangeLow, false);
        h.ShowRangeButton(RangeHigh, true);
        gVoltRange = RangeHigh;
    } else if (low > 0 && high == 0) {
        h.ShowRangeButton(RangeOptional, false);
        h.ShowRangeButton(RangeHigh, false);
        h.ShowRangeButton(RangeLow, true);
        gVoltRange = RangeLow;
    } else if (low > 0 && high > 0) {
        h.ShowRangeButton(RangeOptional, false);
        h.ShowRangeButton(RangeHigh, true);
        h.ShowRangeButton(RangeLow, true);
    }
    const float opt = static_cast<float>(LeadingNumber(gRangeOptText));
    if (opt > 0) {
        if (h.ModeButtonSelected(ModeDc)) {
            h.ShowRangeButton(RangeOptional, false);
            gVacOptMax = 0;
        } else {
            h.ShowRangeButton(RangeOptional, true);
            gVacOptMax = opt;
            gUserLimits[8] = opt;
            h.SetOptionalRangeCaption(VoltCaption(gVacOptMax));
        }
    } else {
        h.ShowRangeButton(RangeOptional, false);
        gVacOptMax = opt;
    }
}

void ClampUserLimits()
{
    auto& u = gUserLimits;
    if (u[0] > gFreqMax || u[0] < gFreqMin) u[0] = gFreqMax;
    if (u[1] < gFreqMin || u[1] > gFreqMax) u[1] = gFreqMin;
    if (u[2] > gVacHighMax || u[2] < 0) u[2] = gVacHighMax;
    if (u[8] > gVacOptMax || u[8] < 0) u[8] = gVacOptMax;
    if (u[3] > gVacLowMax || u[3] < 0) u[3] = gVacLowMax;
    if (u[4] > 400 || u[4] < 0) u[4] = 400;
    if (u[5] > 200 || u[5] < 0) u[5] = 200;
    if (std::abs(u[6]) > 400) u[6] = -400;
    if (std::abs(u[7]) > 200) u[7] = -200;
}

void ReadHardwareConfig(int m)
{
    ReadPass pass(QStringLiteral("Reading the configuration"));
    const NotTakenReplies notTaken;
    Host& h = host();
    bool phaseSelected = false;

    Step([&] {
        h.SetStatusText(1, QLatin1String(kHwConfigStartText));
        h.SetBusyPointer(true);
        gSetupBusy = true;
        WaitSeconds(0.5f);
        GetSourceErrors();
    });
    Step([&] {
        if (gSeries != QLatin1String("HVT"))
            Tell(gAsciiTransfers ? QStringLiteral("meas:array:mode asc") : QStringLiteral("meas:array:mode bin"));
        if (!SourceInterface().carriesBinaryArrays) {
            gAsciiTransfers = true;
            Tell(QStringLiteral("meas:array:mode asc"));
        }
    });
    Step([&] {
        if (gFirmwareRevNum > 0.27f)
            gRiLevel = Has(Ask(QStringLiteral("outp:ri:lev?")), "LOW", AnyCase) ? 0 : 1;
        else
            gRiLevel = 0;
    });
    Step([&] {
        if (UsesNewSyntax()) {
            const QString r = Ask(QStringLiteral("outp:ri:mode?"));
            gRiMode = Has(r, "LATC", AnyCase) ? 1 : (Has(r, "OFF", AnyCase) ? 2 : 0);
        } else {
            gRiMode = 0;
        }
    });
    Step([&] {
        ParseFreqLimits(Ask(QStringLiteral("lim:freq?")));
        if (!(gFreqMax > 0 && gFreqMin > 0)) ParseFreqLimits(Ask(QStringLiteral("lim:freq?")));
    });
    Step([&] { ReadRangeLimits(); });
    Step([&] {
        const QString r = Ask(QStringLiteral("lim:curr?"));
        if (r.size() > 1)
            if (const auto v = ReadingOf(r, QStringLiteral("lim:curr?"))) gImax = static_cast<float>(*v);
    });
    Step([&] { ReadOptions(); });
    Step([&] {
        if (gFirmwareRevNum >= 1.13f && !UsesNewSyntax())
            gOption[OptB787] = gOption[OptAmd] = gOption[OptA350] = gOption[OptAbd];
    });
    Step([&] {
        if (!IsOneOf(m, {0, 5, 28, 40})) gOption[OptMode] = 0;
    });
    Step([&] {
        const QString r = Ask(QStringLiteral("syst:conf?"));
        if (Has(r, "AUX", AnyCase)) {
            gModelBaseName = QStringLiteral("AUX");
        } else {
            const int p = r.indexOf(QLatin1String("KQ"), 0, AnyCase);
            if (p >= 0) gModelBaseName = r.mid(p);
        }
    });
    Step([&] { ReadPhaseConfig(m, phaseSelected); });
    Step([&] {
        if (!IsOneOf(m, {11, 12, 23})) ReadPowerOnSetup(m, phaseSelected);
    });
    Step([&] {
        if (gFirmwareRevNum == 0.31f) Tell(QStringLiteral("outp:ttlt 0"));
    });
    Step([&] {
        gSetupBusy = false;
        ClampUserLimits();
    });
    Step([&] {
        if (UsesNewSyntax() && SourceInterface().needsRemoteCommands) Tell(QStringLiteral("syst:rwl"));
    });
    h.SetStatusText(1, notTaken.Closing(QLatin1String(kHwConfigDoneText)));
    h.SetBusyPointer(false);
}
