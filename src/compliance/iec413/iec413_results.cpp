#include "compliance/iec413/iec413_results.h"

#include "compliance/services/harmonicarray.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "io/queryanswer.h"
#include "link/predicates.h"
#include "link/reading.h"
#include "io/readpass.h"
#include "core/roundhalfeven.h"
#include "io/transports.h"
#include "io/waits.h"
#include "link/runerrors.h"
#include "measure/state.h"
#include "measure/wave_logic.h"
#include "platform/widgets/graph.h"
#include "platform/system/leadingnumber.h"
#include "platform/events/msgbox.h"
#include "platform/system/platformerror.h"
#include "platform/system/rnd.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <vector>

// ---- The voltage distortion pre-test.

float VthdAllowed(int order)
{
    switch (order) {
    case 1: return 0;
    case 3: return 0.9f;
    case 5: return 0.4f;
    case 7: return 0.3f;
    case 9: return 0.2f;
    default: return order <= 10 ? 0.2f : 0.1f;
    }
}

std::array<float, kHarmonicOrders> CompensatedSpectrum(std::span<const float> measured, int compensation)
{
    std::array<float, kHarmonicOrders> out{};
    for (size_t n = 0; n < out.size() && n < measured.size(); ++n) {
        const bool compensated = n % 2 == 1 && n >= 11 && n <= 21;
        out[n] = compensated ? float(compensation) * measured[n] / 100.0f : measured[n];
    }
    return out;
}

VthdJudgement JudgeVthd(std::span<const float> measured, std::span<const float> allowed,
                        const std::array<bool, kHarmonicOrders>* orders)
{
    VthdJudgement j;
    j.fundamental = measured.size() > 1 ? measured[1] : 0.0f;
    if (j.fundamental == 0) {
        j.error = true;
        j.complete = !orders || (*orders)[1];
        return j;
    }
    bool failed = false;
    for (int n = 2; n <= kVthdRows; ++n) {
        VthdRow r;
        if (orders && !(*orders)[size_t(n)]) {
            // No reading of this order: nothing to judge.
            r.measured = false;
            j.complete = false;
            j.rows << r;
            continue;
        }
        r.absolute = size_t(n) < measured.size() ? measured[size_t(n)] : 0.0f;
        r.relative = r.absolute * 100.0f / j.fundamental;
        const float limit = size_t(n) < allowed.size() ? allowed[size_t(n)] : 0.0f;
        if (limit > 0) {
            r.share = r.relative * 100.0f / limit;
            r.failed = r.share > 100.0f;
        } else {
            r.shareInf = true;   // no allowed value: the row is not judged
        }
        failed = failed || r.failed;
        j.rows << r;
    }
    j.passed = !failed;
    return j;
}

QString VthdCellText(int row, int col, float value)
{
    switch (col) {
    case 1: return FormatDisplay(value, row == 1 ? QStringLiteral("##0.0000") : QStringLiteral("#0.0000"));
    case 2: return FormatDisplay(value, QStringLiteral("0.0000"));
    case 3: return FormatDisplay(value, QStringLiteral("0.0"));
    default: return FormatDisplay(value, QStringLiteral("#0.0000"));
    }
}

Iec413Vthd MeasureVthd(int phase, int compensation, std::array<float, kHarmonicOrders>& stored,
                       std::array<bool, kHarmonicOrders>* orders, RunOutcome* run)
{
    Iec413Vthd vthd;
    if (SourceConnected()) {
        SendNoCheckFor(run, 0, QStringLiteral("inst:nsel ") + QString::number(phase + 1));
        const SourceReading reading = AskFor(run, 0, QStringLiteral("meas:volt:harm:thd?"), 3).Reading();
        vthd.kept = reading.AsWritten();
        vthd.shown = VthdReadoutText(reading);
    } else {
        const QString made = FormatDisplay(Rnd(), QStringLiteral("##0.00")).trimmed();
        vthd.kept = made;
        vthd.shown = made.isEmpty() ? QString() : made + QStringLiteral(" %");
    }
    std::array<float, kHarmonicOrders> spectrum{};
    GetHarmonicArray(spectrum, 0, phase, orders, run);
    stored = CompensatedSpectrum(spectrum, compensation);
    return vthd;
}

QString VthdReadoutText(const SourceReading& reading)
{
    if (reading.Taken()) return reading.AsWritten() + QStringLiteral(" %");
    if (reading.state() != SourceReading::State::NotNumber) return QString();
    return QLatin1String(kReadingNotTaken) + QStringLiteral(" (") + reading.SentText() + QLatin1Char(')');
}

// ---- Regulation and impedance.

bool RegulationPasses(float nominal, float measured)
{
    if (nominal < 1.0f) return false;
    const float deviation = std::fabs((nominal - measured) / nominal) * 100.0f;
    return deviation <= 2.0f;
}

Iec413Regulation CheckSourceRegulation(float nominal, RunOutcome* run)
{
    Iec413Regulation check;
    if (nominal < 1.0f) return check;
    try {
        SendNoCheckFor(run, 0, QStringLiteral("inst:nsel 1"));
        SendNoCheckFor(run, 0, QStringLiteral("volt:ac ") + FormatNumber(nominal, QStringLiteral("##0.0")));
        float measured = nominal;
        if (SourceConnected()) {
            WaitSeconds(2);
            const SourceReading reply = AskFor(run, 0, QStringLiteral("meas:volt:ac?"), 2).Reading();
            if (!reply.Taken()) {
                check.outcome = Iec413Regulation::NotMeasured;
                check.reply = reply;
                return check;
            }
            measured = *reply.Value();
        }
        check.outcome = RegulationPasses(nominal, measured) ? Iec413Regulation::Passed : Iec413Regulation::Failed;
    } catch (const PlatformError& e) {
        MsgBox(e.text(), vbInformation, gAppTitle);
    }
    return check;
}

QString Iec413RegulationUnreadText(const SourceReading& reply)
{
    if (reply.state() == SourceReading::State::Empty || reply.state() == SourceReading::State::NoReply)
        return QStringLiteral("the source did not reply");
    return QStringLiteral("the source gave no reading (it replied \"") + reply.Quoted() + QStringLiteral("\")");
}

QStringList ReferenceImpedanceCommands(bool threePhase)
{
    return {QStringLiteral("outp:imp:stat on"), QStringLiteral("outp:imp:real ") + QLatin1String(threePhase ? "240" : "400"),
            QStringLiteral("outp:imp:reac ") + QLatin1String(threePhase ? "477" : "796")};
}

// ---- Sweep and resonance lists.

int ParseResultList(const ReplyFields& reply, std::span<float> list)
{
    if (reply.Count() == 0) return 0;
    // Every value first: a list with a value that is no number is not taken at all (no 0 stands in for it).
    std::vector<float> values;
    for (qsizetype i = 0; i < reply.Count(); ++i) {
        const SourceReading field = reply.Field(i);
        // The field after the last comma is a value only when it holds something.
        if (i == reply.Count() - 1 && field.state() == SourceReading::State::Empty) break;
        if (values.size() + 1 >= list.size()) break;
        if (!field.Taken()) return -1;
        values.push_back(*field.Value());
    }
    for (size_t k = 0; k < values.size(); ++k) list[k + 1] = values[k];
    return int(values.size());
}

int TakeResultList(const ReplyFields& reply, std::span<float> list)
{
    if (reply.Count() == 0) return 0;
    std::vector<float> taken(list.size(), 0.0f);
    const int n = ParseResultList(reply, taken);
    if (n < 0) return n;
    std::copy(taken.begin() + 1, taken.end(), list.begin() + 1);
    return n;
}

int SimulateSweep(SweepTable& table, float currentLimit, const std::function<float()>& random)
{
    constexpr int kPoints = 152;
    table = SweepTable{};
    for (int i = 1; i <= kPoints; ++i) {
        table.frequency[size_t(i)] = float(16 * i + 18);
        table.current[size_t(i)] = 0.7f * currentLimit * (1.0f + random() / 100.0f);
    }
    for (int k = 1; k <= 10; ++k) table.current[size_t(kPoints / 2 + k)] *= 1.0f + float(k) / 100.0f;
    table.current[0] = kNoData;
    return kPoints;
}

int SimulateResonance(ResonanceTable& table, const SweepTable& sweep)
{
    table.frequency[1] = sweep.frequency[86];
    table.current[1] = sweep.current[86];
    table.current[0] = kNoData;
    return 1;
}

QString SweepNotReadText(int phase, const QString& why)
{
    return QStringLiteral("Sweep data of phase %1 not read: %2.").arg(QChar(QLatin1Char(char('A' + std::clamp(phase, 0, 2)))), why);
}

int GetSweepData(SweepTable& table, int phase, bool* answered, RunOutcome* run, QString* notRead)
{
    int count = 0;
    if (answered) *answered = true;
    if (notRead) notRead->clear();
    if (SourceConnected()) {
        // Nothing of an earlier sweep stays: the table holds this read, or no sweep at all.
        table = SweepTable{};
        const auto refuse = [&](const QString& why) {
            table = SweepTable{};
            if (answered) *answered = false;
            if (notRead) *notRead = why.isEmpty() ? QString() : SweepNotReadText(phase, why);
            count = 0;
        };
        SendNoCheckFor(run, 0, QStringLiteral("inst:nsel ") + QString::number(phase + 1));
        // Each list is read whole, or the sweep was not read; a list the source left unanswered (or that
        // is no reading) ends the run as the run's query says (nothing named here).
        struct List {
            const char* name;
            const char* query;
            std::span<float> values;
        };
        const List lists[] = {{"frequency", "iec413:sweep:freq?", table.frequency}, {"current", "iec413:sweep:curr?", table.current}};
        int counts[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            const QString query = QLatin1String(lists[i].query);
            const QueryAnswer reply = AskFor(run, 0, query, 6);
            const QString named = QStringLiteral("the %1 list (\"%2\")").arg(QLatin1String(lists[i].name), query);
            if (!reply.Came()) {
                refuse(run ? QString() : named + QStringLiteral(" got no reply"));
                break;
            }
            counts[i] = ParseResultList(reply.Fields(), lists[i].values);
            if (counts[i] == 0) {
                refuse(named + QStringLiteral(" came empty"));
                break;
            }
            if (counts[i] < 0) {
                refuse(named + QStringLiteral(" holds a value that is no number"));
                break;
            }
            if (i == 1 && counts[1] != counts[0]) {
                refuse(QStringLiteral("the frequency list holds %1 points and the current list %2").arg(counts[0]).arg(counts[1]));
                break;
            }
            count = counts[i];
        }
    } else {
        count = SimulateSweep(table, gPhase[size_t(std::clamp(phase, 0, 2))].CurrLimit, [] { return Rnd(); });
    }
    table.current[0] = kNoData;
    return count;
}

int GetResonanceData(ResonanceTable& table, const SweepTable& sweep, int phase, bool* answered, RunOutcome* run)
{
    table = ResonanceTable{};
    int count = 0;
    if (answered) *answered = true;
    if (SourceConnected()) {
        SendNoCheckFor(run, 0, QStringLiteral("inst:nsel ") + QString::number(phase + 1));
        const int frequencies = ParseResultList(AskFor(run, 0, QStringLiteral("iec413:sweep:freq:res?"), 6).Fields(), table.frequency);
        const ReplyFields currents = AskFor(run, 0, QStringLiteral("iec413:sweep:curr:res?"), 6).Fields();
        count = ParseResultList(currents, table.current);
        // Read only with both lists whole and of one count: a point is its frequency with its current.
        const bool read = currents.Count() > 0 && count >= 0 && frequencies >= 0 && count == frequencies;
        if (answered) *answered = read;
        // Nothing of a list not read stays in the table.
        if (!read) {
            table = ResonanceTable{};
            count = 0;
        }
    } else {
        count = SimulateResonance(table, sweep);
    }
    table.current[0] = kNoData;
    return count;
}

int ResonancePointsFound(const ResonanceTable& table)
{
    int n = 0;
    for (int r = 1; r <= kResonanceCapacity; ++r)
        if (table.frequency[size_t(r)] != 0) ++n;
    return n;
}

QString ResonancePointsText(int found) { return QStringLiteral("Number of Resonance points found = ") + QString::number(found); }

// ---- The output voltage trace.

int ScopeSetupPoints(bool newSyntax, bool threePhase)
{
    if (!newSyntax) return 2047;
    return threePhase ? 641 : 1923;
}

bool ScopeNeedsSetup(float lastInterval, float interval)
{
    return int(std::trunc(lastInterval)) != RoundHalfEven(double(interval));
}

int AcquireWaitMs(float interval) { return RoundHalfEven(double(interval) * 4096.0 / 1000.0 + 20.0); }

int TraceBlocks(bool newSyntax, bool threePhase) { return newSyntax && !threePhase ? 8 : 4; }

QString TraceFetchCommand(int blocks, bool newSyntax)
{
    QString c = QStringLiteral("fetc:array:volt? 0,") + QString::number(blocks);
    if (!newSyntax) c += QStringLiteral(";*wai");
    return c;
}

void SetupScopeTimebase(float& lastInterval, const std::function<void(int, float, float)>& plot, RunOutcome* run)
{
    // A reply that is no reading is taken as an empty one (0: the last interval stays).
    const float interval = AskFor(run, 0, QStringLiteral("sens:swe:tint?"), 2).Reading().ValueOr(0.0f);
    gAcqInterval = interval != 0 ? interval : lastInterval;
    if (ScopeNeedsSetup(lastInterval, gAcqInterval)) {
        const float scale = gVoltRange == RangeHigh ? gVacHighMax : gVacLowMax;
        if (plot) plot(ScopeSetupPoints(UsesNewSyntax(), gPhaseMode == PhaseThree), scale, gAcqInterval);
        for (const char* c : {"sens:swe:offs 0", "trig:sync:sour phase", "trig:sync:phas 0.0", "trig:acq:sour sync"})
            SendNoCheckFor(run, 0, QLatin1String(c));
    }
    lastInterval = gAcqInterval;
}

bool GetVoltageTrace(std::span<float> trace, bool acquire, QString* failure, RunOutcome* run)
{
    const bool newSyntax = UsesNewSyntax();
    const int blocks = TraceBlocks(newSyntax, gPhaseMode == PhaseThree);
    const int points = blocks * kWaveBlock;
    const bool hex = gAsciiTransfers;
    auto fail = [failure](const QString& why) {
        if (failure) *failure = why;
        return false;
    };
    const InterfaceTraits link = SourceInterface();
    if (!link.present) return fail(QStringLiteral("Voltage trace not read: the interface is not open."));
    if (acquire) {
        SendNoCheckFor(run, 0, QStringLiteral("init:acq"));
        Delay(float(AcquireWaitMs(gAcqInterval)));
    }
    // A run that lost its source, or was stopped meanwhile, fetches nothing (no block to wait for).
    if (ReadPass::Skipping())
        return fail(ReadPass::LinkLost() ? QStringLiteral("Voltage trace not read: no reply from the source.")
                                         : QStringLiteral("Voltage trace not read: the run was stopped."));
    FetchedBlock got;
    QString error;
    try {
        BlockFetch fetch;
        fetch.query = TraceFetchCommand(blocks, newSyntax);
        fetch.read.maxBytes = BlockReplyLength(points, hex ? 8 : 4) + 2;   // and its line end
        fetch.read.text = hex;
        fetch.read.idleMs = 3000;
        fetch.count = points;
        got = FetchBlock(0, fetch);
        if (!got.notSent.isEmpty()) error = FetchNotSentText(fetch.query, got.notSent) + QLatin1Char('.');
        // In a run, a fetch the source left unanswered (or could not be sent for a reply it still owes) loses
        // the run its source.
        if (const LinkLoss loss = FetchLoss(got, fetch.query); run && loss.Lost()) run->LoseLink(loss);
    } catch (const PlatformError& e) {
        error = e.text();
    }
    // A serial line's block read clears the status itself.
    if (link.code != InterfaceRs232) {
        SendNoCheckFor(run, 0, QStringLiteral("*cls"));
        SendNoCheckFor(run, 0, QStringLiteral("*cls"));
    }
    // The capture's discard: what the queue holds is dropped; in a run a check left unanswered is its lost
    // reply.
    if (run) run->DiscardEndsRun({0});
    else GetSourceErrors();
    if (!error.isEmpty()) return fail(QStringLiteral("Voltage trace not read: ") + error);
    if (!got.replied) return fail(QStringLiteral("Voltage trace not read: no reply from the source."));
    const DecodedBlock& block = got.block;
    if (block.status == BlockStatus::NotBlock)
        return fail(QStringLiteral("Voltage trace not read: the reply is no data block."));
    if (block.status == BlockStatus::Unreadable)
        return fail(QStringLiteral("Voltage trace not read: ") + UnreadableSampleText(block, points) + QLatin1Char('.'));
    if (block.status != BlockStatus::Whole)
        return fail(QStringLiteral("Voltage trace not read: the source sent %1 of %2 values.").arg(block.available).arg(points));
    std::copy_n(block.samples.begin(), std::min(block.samples.size(), trace.size()), trace.begin());
    return true;
}

// ---- Curves.

namespace {

int LimitTo(int n, std::span<float> points) { return std::min(n, int(points.size()) - 1); }

void ScaleToRms(int n, std::span<float> points, float urms)
{
    const float r = RmsOfArray(1.0f, n, points);
    if (r == 0) return;
    for (int i = 0; i <= n; ++i) points[size_t(i)] *= urms / r;
}

} // namespace

void BuildFlatTopCurve(int n, std::span<float> points, float level, float urms, float freq)
{
    n = LimitTo(n, points);
    if (n <= 0) return;
    const double step = 2 * std::numbers::pi / n * double(freq) / 50.0;
    const double peak = double(urms) * std::numbers::sqrt2;
    const double clip = peak * double(level);
    for (int i = 0; i <= n; ++i) {
        double y = peak * std::sin(step * i);
        if (std::fabs(y) > clip) y = std::copysign(clip, y);
        points[size_t(i)] = float(y);
    }
    ScaleToRms(n, points, urms);
}

void BuildOverswingCurve(int n, std::span<float> points, float level3, float level5, int phase3, int phase5, float urms)
{
    n = LimitTo(n, points);
    if (n <= 0) return;
    const double step = 2 * std::numbers::pi / n;
    const double p3 = double(phase3 % 360) * std::numbers::pi / 180.0;
    const double p5 = double(phase5 % 360) * std::numbers::pi / 180.0;
    for (int i = 0; i <= n; ++i) {
        const double t = step * i;
        points[size_t(i)] = float(double(urms) * (std::sin(t) + double(level3) * std::sin(3 * t + p3) +
                                                  double(level5) * std::sin(5 * t + p5)));
    }
    ScaleToRms(n, points, urms);
}

void BuildSineCurve(int n, std::span<float> points, float urms, float freq)
{
    n = LimitTo(n, points);
    if (n <= 0) return;
    const double step = 2 * std::numbers::pi / n * double(freq) / 50.0;
    for (int i = 0; i <= n; ++i) points[size_t(i)] = float(double(urms) * std::numbers::sqrt2 * std::sin(step * i));
}

// ---- Graphs.

QList<PointLabel> ScopeTraceLabels(int n, float interval, float offset)
{
    QList<PointLabel> labels{{0, FormatDisplay(offset, QStringLiteral("##0.0"))}};
    if (interval <= 0) return labels;
    const int m = RoundHalfEven(2000.0 / double(interval));
    if (m <= 0) return labels;
    const int last = RoundHalfEven(double(n) / m) + 1;
    for (int i = 1; i <= last; ++i) {
        const float ms = interval * float(i * m) / 1000.0f + offset;
        labels << PointLabel{i * m, FormatDisplay(ms, QStringLiteral("##0.0"))};
    }
    return labels;
}

QList<PointLabel> CurveLabels()
{
    QList<PointLabel> labels;
    for (int d = 0; d <= 360; d += 45) labels << PointLabel{d, QString::number(d) + QChar(0x00B0)};
    return labels;
}

namespace {

// One layout step; a failure shows its reason. With `retry` it is tried once more (then skipped);
// without, the caller ends the layout.
bool LayoutStep(const std::function<void()>& step, bool retry)
{
    for (int attempt = 0; attempt < (retry ? 2 : 1); ++attempt) {
        try {
            step();
            return true;
        } catch (const PlatformError& e) {
            if (IsDialogRefused(e)) return false;   // the operator was told why; the layout ends
            MsgBox(e.text(), vbInformation, gAppTitle);
        } catch (const std::exception& e) {
            MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
        }
    }
    return retry;   // skipped after its second failure, or the layout ends
}

struct Layout {
    QString title, xTitle, yTitle;
    int points = 0;
    QList<PointLabel> labels;
    bool fixed = false;
    double yMin = 0, yMax = 0;
};

void LayOut(Graph& g, const Layout& l, bool retry)
{
    const std::function<void()> steps[] = {
        [&] { g.reset(); },
        [&] {
            g.setFontFamily(QStringLiteral("Arial"));
            g.setTitle(l.title);
            g.setSubTitle(QString());
        },
        [&] {
            g.setSubsets(1);
            g.setPoints(l.points);
        },
        [&] {
            g.setBackColor(QColor(0, 0, 0));
            g.setForeColor(QColor(255, 255, 255));
            g.setSubsetColor(0, QColor(0, 255, 0));
        },
        [&] {
            for (const PointLabel& p : l.labels) g.setPointLabel(p.point, p.text);
        },
        [&] {
            g.setXAxisTitle(l.xTitle);
            g.setYAxisTitle(l.yTitle);
            if (l.fixed) g.setYScale(l.yMin, l.yMax);
            else g.setYAutoScale();
        },
        [&] { g.setNoDataValue(kNoData); },
    };
    for (const auto& step : steps)
        if (!LayoutStep(step, retry)) return;
}

} // namespace

void PlotTestCurves(Graph& graph, int k, int n, float peak)
{
    const double span = k == 0 ? 1.1 : 1.3;
    LayOut(graph,
           {k == 0 ? QStringLiteral("Flat Curve") : QStringLiteral("Over Swing"), QString(), QStringLiteral("Voltage"), n,
            CurveLabels(), true, -span * double(peak), span * double(peak)},
           true);
}

void PlotCurrentVsFrequency(Graph& graph, int n)
{
    // Point 0 holds no data; points 1..n are the sweep's, so every point of the sweep is drawn.
    QList<PointLabel> labels;
    for (int i = 1; i <= n; ++i) labels << PointLabel{i, FormatDisplay(i, QStringLiteral("###0"))};
    LayOut(graph, {QStringLiteral("Current vs. Frequency"), QStringLiteral("Frequency (Hz)"), QStringLiteral("Current (A)"),
                   std::max(0, n) + 1, labels, false, 0, 0},
           true);
}

void PlotScopeTrace(Graph& graph, int n, float scale, float interval, float offset)
{
    LayOut(graph, {QStringLiteral("Scope Display"), QStringLiteral("Time in msec."), QStringLiteral("Voltage"), n,
                   ScopeTraceLabels(n, interval, offset), true, -1.5 * double(scale), 1.5 * double(scale)},
           false);
}

void HandOverCurve(Graph& graph, std::span<const float> values)
{
    const int count = std::min(int(values.size()), graph.points() * graph.subsets());
    graph.setData(values.data(), count);
    graph.redraw();
}

void ShowSweepOnGraph(Graph& graph, const SweepTable& table, bool measured)
{
    std::array<float, kSweepCapacity + 1> currents;
    if (!measured) {
        // Zeros nobody measured are no line at 0 A.
        currents.fill(kNoData);
        HandOverCurve(graph, currents);
        return;
    }
    // A point without a frequency keeps its number.
    for (int k = 1; k < graph.points() && k <= kSweepCapacity; ++k)
        if (table.frequency[size_t(k)] != 0) graph.setPointLabel(k, FormatDisplay(table.frequency[size_t(k)], QStringLiteral("###0")));
    // Index 0 is no point of the sweep, whatever a table read from a file holds there: the graph draws
    // nothing at it, and the sweep's points keep their places.
    currents = table.current;
    currents[0] = kNoData;
    HandOverCurve(graph, currents);
}
