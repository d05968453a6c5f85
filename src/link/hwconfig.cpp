#include "link/hwconfig.h"

#include "core/globals.h"
#include "core/host.h"
#include "link/idn.h"
#include "core/roundhalfeven.h"
#include "platform/system/checkednumber.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "link/readbackhelpers.h"
#include "io/waits.h"
#include "link/predicates.h"
#include "io/readpass.h"
#include "io/transports.h"
#include <algorithm>
#include <array>
#include <optional>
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
// a field that is no reading change its limit (what follows the first comma is the maximum, one number).
void ParseFreqLimits(const ReplyFields& reply)
{
    if (reply.Count() >= 2) {
        if (const auto v = ReadingOf(reply.Field(0))) gFreqMin = static_cast<float>(*v);
        if (reply.Count() == 2)
            if (const auto v = ReadingOf(reply.Field(1))) gFreqMax = static_cast<float>(*v);
    }
}

// The reading of `query` when its reply is longer than `shortest` characters: a shorter one is no value here.
std::optional<double> AskLongReading(const QString& query, qsizetype shortest, int offset = 0)
{
    const SourceReading r = Answer(query, offset).Reading();
    if (r.ReplyLength() <= shortest) return std::nullopt;
    return ReadingOf(r);
}

// Sets `target` to the rounded reading of the reply to `query`, when the reply is one.
void AskInteger(const char* query, float& target)
{
    if (const auto v = AskWholeReading(QLatin1String(query))) target = static_cast<float>(*v);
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
void PhaseModeFromNout(const StateReply& nout)
{
    if (!CameOrNamed(nout)) return;   // no reply: the phase mode stays
    if (nout.Contains(QStringLiteral("FIX"), AnyCase))
        gPhaseMode = gModelPhaseAngle != 0 ? PhaseThree : PhaseSingle;
    else
        gPhaseMode = nout.Contains(QStringLiteral("THREE"), AnyCase) ? PhaseThree : PhaseSingle;
}

// Phase configuration, by model code. Sets `phaseSelected` when a phase has been selected on the source.
void ReadPhaseConfig(int m, bool& phaseSelected)
{
    const QString selectFirst = QStringLiteral("inst:coup none;:inst:nsel 1");
    if (IsOneOf(m, {0, 5, 28, 40})) {
        AskPhaseAngle();
        PhaseModeFromNout(Answer(QStringLiteral("syst:conf:nout?")).State());
        if (gPhaseMode == PhaseThree) {
            Tell(selectFirst);
            phaseSelected = true;
            ReadImpedanceLimits();
        }
        const StateReply pons = Answer(QStringLiteral("pons:nout?")).State();
        if (CameOrNamed(pons)) gPonPhaseMode = pons.Contains(QStringLiteral("ONE"), AnyCase) ? 0 : (pons.Contains(QStringLiteral("THREE"), AnyCase) ? 1 : 2);
    } else if (IsOneOf(m, {12, 23})) {
        AskPhaseAngle();
        PhaseModeFromNout(Answer(QStringLiteral("syst:conf:nout?")).State());
        Tell(selectFirst);
        phaseSelected = true;
        ReadImpedanceLimits();
    } else {
        const StateReply nout = Answer(QStringLiteral("syst:conf:nout?")).State();
        if (!CameOrNamed(nout)) {
            // No reply: the phase mode stays.
        } else if (nout.Contains(QStringLiteral("FIX"), AnyCase)) {
            // A blank reply reads 0; one that is no reading, or none, leaves the phase mode (named).
            const SourceReading angle = Answer(QStringLiteral("lim:phase?")).Reading();
            if (!NotReadNamed(angle)) gPhaseMode = angle.ValueOr(0) == 0 ? PhaseSingle : PhaseThree;
        } else {
            gPhaseMode = nout.Contains(QStringLiteral("THREE"), AnyCase) ? PhaseThree : PhaseSingle;
        }
        if (gPhaseMode == PhaseThree) {
            Tell(selectFirst);
            phaseSelected = true;
        }
        AskPhaseAngle();
    }
}

void ReadPonVoltCurr(int offset, int index)
{
    if (const auto v = AskLongReading(QStringLiteral("pons:volt?"), 2, offset)) gPonVolt[index] = static_cast<float>(*v);
    if (const auto v = AskLongReading(QStringLiteral("pons:curr?"), 2, offset)) gPonCurr[index] = static_cast<float>(*v);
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
    if (const auto v = AskLongReading(QStringLiteral("pons:freq?"), 2)) gPonFreq = static_cast<float>(*v);
    if (const auto v = AskWholeReading(QStringLiteral("pons:outp?"))) gPonOutput = *v;
    // A blank reply reads 0; one that is no whole number, or none, leaves the group (named).
    {
        const SourceReading group = Answer(QStringLiteral("pons:wgr?")).Reading();
        if (!NotReadNamed(group)) {
            if (!group.Taken()) gPonWaveGroup = 0;
            else if (const auto v = WholeReadingOf(group)) gPonWaveGroup = *v;
        }
    }
    // Each state below stays when the source gave no reply (named).
    StateReply r = Answer(QStringLiteral("pons:vrange?")).State();
    if (CameOrNamed(r)) gPonRange = (r.Contains(QStringLiteral("LOW")) || r.Contains(QString::number(gVacLowMax))) ? 0 : 1;
    r = Answer(QStringLiteral("pons:volt:mode?")).State();
    if (CameOrNamed(r)) gPonVoltMode = r.Contains(QStringLiteral("ACDC")) ? 2 : (r.Contains(QStringLiteral("DC")) ? 1 : 0);
    r = Answer(QStringLiteral("pons:olo?")).State();
    // The sense of "CCUR" was turned round with firmware 4.07 of the new syntax.
    const bool ccurMeansProtection = UsesNewSyntax() && gFirmwareRevNum < 4.07f;
    if (CameOrNamed(r)) gPonCurrProt = r.Contains(QStringLiteral("CCUR")) == ccurMeansProtection ? 1 : 0;
    r = Answer(QStringLiteral("pons:sens?")).State();
    if (CameOrNamed(r)) gPonSense = r.Contains(QStringLiteral("INT")) ? 0 : 1;
    if (UsesNewSyntax()) {
        r = Answer(QStringLiteral("pons:alc?")).State();
        if (!CameOrNamed(r)) {
            // No reply: the ALC state stays.
        } else if (r.Contains(QStringLiteral("1")) || r.Contains(QStringLiteral("ON"), AnyCase))
            gPonAlc = 1;
        else if (r.Contains(QStringLiteral("2")) || r.Contains(QStringLiteral("REG"), AnyCase))
            gPonAlc = 2;
        else
            gPonAlc = 0;
    } else {
        gPonAlc = 0;
    }
}

void ReadOptions()
{
    // One flag a field, set unless it is "0"; a reply that came blank is one field, set. A reply that did not
    // come (refused, lost) sets nothing: the flags stay and what was not read is named.
    const QueryAnswer answer = Answer(QStringLiteral("*OPT?"));
    if (!CameOrNamed(answer)) return;
    const QStringList fields = answer.Options().Fields();
    const qsizetype n = std::max<qsizetype>(fields.size(), 1);
    for (qsizetype k = 0; k < n; ++k) {
        if (k >= OptionCount) {
            ReportStepFailure(); // a flag that does not exist; the field is skipped
            continue;
        }
        gOption[k] = k < fields.size() && fields[k] == QLatin1String("0") ? 0 : 1;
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
    const QueryAnswer answer = Answer(QStringLiteral("lim:volt?"));
    // No reply (lost, refused): named, and the limits and the range controls stay as they were.
    if (!CameOrNamed(answer)) return;
    const ReplyFields reply = answer.Fields();
    if (reply.Count() >= 2) {
        // Each field a model limit, read by its leading number ("150V", "150 V": 150; the optional range's is
        // what follows the second comma). A field that is no reading (a SCPI code, no digits) is named, and then
        // nothing changes.
        std::array<std::optional<double>, 3> limit;
        for (qsizetype i = 0; i < (reply.Count() == 3 ? 3 : 2); ++i) {
            const SourceReading field = reply.Field(i).LeadingReading();
            if (!field.Taken()) {
                NotTakenReplies::Note(field.Cause());
                return;
            }
            limit[size_t(i)] = field.Exact();
        }
        gRangeLow = *limit[0];
        if (reply.Count() < 3) throw std::invalid_argument("Invalid procedure call or argument");
        gRangeHigh = *limit[1];
        if (reply.Count() == 3) gRangeOpt = *limit[2];
    }
    const double low = gRangeLow;
    const double high = gRangeHigh;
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
    const float opt = float(gRangeOpt);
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
        if (gFirmwareRevNum > 0.27f) {
            // No reply: the level stays (named).
            const StateReply r = Answer(QStringLiteral("outp:ri:lev?")).State();
            if (CameOrNamed(r)) gRiLevel = r.Contains(QStringLiteral("LOW"), AnyCase) ? 0 : 1;
        } else {
            gRiLevel = 0;
        }
    });
    Step([&] {
        if (UsesNewSyntax()) {
            const StateReply r = Answer(QStringLiteral("outp:ri:mode?")).State();
            if (CameOrNamed(r)) gRiMode = r.Contains(QStringLiteral("LATC"), AnyCase) ? 1 : (r.Contains(QStringLiteral("OFF"), AnyCase) ? 2 : 0);
        } else {
            gRiMode = 0;
        }
    });
    Step([&] {
        ParseFreqLimits(Answer(QStringLiteral("lim:freq?")).Fields());
        if (!(gFreqMax > 0 && gFreqMin > 0)) ParseFreqLimits(Answer(QStringLiteral("lim:freq?")).Fields());
    });
    Step([&] { ReadRangeLimits(); });
    Step([&] {
        if (const auto v = AskLongReading(QStringLiteral("lim:curr?"), 1)) gImax = static_cast<float>(*v);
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
        // The model's name as the source gives it.
        const QString r = Answer(QStringLiteral("syst:conf?")).AsItCame();
        if (r.contains(QLatin1String("AUX"), AnyCase)) {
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
