// Query round trips against the in-process fake source on loopback TCP (all delays 0), the exchange's own
// cost per query beyond the wire, and the way back in step under a source that floods.
#include "common/residentmemory.h"
#include "fakesource/fakelink.h"
#include "io/programreset.h"
#include "core/globals.h"
#include "io/wirestep.h"
#include "io/interfaceobjects.h"
#include "io/lantransport.h"
#include "io/rawreply.h"
#include "io/transports.h"
#include "io/transportsteps.h"
#include "platform/events/clock.h"

#include "benchonce.h"

#include <QCoreApplication>
#include <optional>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

void ZeroDelays()
{
    ResetProgramState();
    gCmdDelay = 0;
    gLanRecDelay = 0;
    gFirmwareRevNum = 4.4;
}

bool Connect(FakeLink& link, benchmark::State& state)
{
    ZeroDelays();
    link.Source().SetLenient(true);
    if (link.UseLan()) return true;
    state.SkipWithError("no connection to the fake source");
    return false;
}

// QueryCommand over loopback TCP: what a window sees.
void BM_QueryCommandLan(benchmark::State& state)
{
    FakeLink link;
    if (!Connect(link, state)) return;
    for (auto _ : state) {
        const QString reply = QueryCommand(0, QStringLiteral("*opc?"), 2);
        if (reply != QLatin1String("1")) state.SkipWithError("wrong reply");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueryCommandLan)->Unit(benchmark::kMicrosecond)->MinTime(BenchMinTime(2.0))->UseRealTime();

// The same round trip on the bare socket (send, read one line): the wire and the fake alone.
void BM_BareSocketRoundTrip(benchmark::State& state)
{
    FakeLink link;
    if (!Connect(link, state)) return;
    for (auto _ : state) {
        // The one step the socket writes in, admitted as a window's code, without the exchange's work around it.
        const std::optional<WireStep> step = AdmitToWire(WirePurpose::WindowCode).Open();
        if (!step) {
            state.SkipWithError("the step was not admitted");
            break;
        }
        Winsock1().Send("*opc?\n");
        const QByteArray reply = TransportSteps(Winsock1()).ReceiveLine(2000);
        if (reply != "1") state.SkipWithError("wrong reply");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareSocketRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(BenchMinTime(2.0))->UseRealTime();

// QueryCommand with nothing on the wire (simulation): flags, syntax rules, bus-monitor logging.
void BM_QueryCommandLogic(benchmark::State& state)
{
    ZeroDelays();
    gLogCommands = gLogResponses = true;
    for (auto _ : state) benchmark::DoNotOptimize(QueryCommand(0, QStringLiteral("meas:volt:ac?"), 2));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueryCommandLogic)->Unit(benchmark::kMicrosecond);

// SendCommand over loopback TCP: the command and its error-status query.
void BM_SendCommandLan(benchmark::State& state)
{
    FakeLink link;
    if (!Connect(link, state)) return;
    for (auto _ : state) {
        if (!SendCommand(0, QStringLiteral("volt 10.5")).isEmpty()) state.SkipWithError("error reported");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendCommandLan)->Unit(benchmark::kMicrosecond)->MinTime(BenchMinTime(2.0))->UseRealTime();

// One pass of the measurement window's readings; true when every one was read as its own reply.
bool PassReadsRight(int* lost)
{
    static const char* const kPass[][2] = {{"meas:freq?", "60.00"},   {"fetc:volt:ac?", "230.1"},
                                           {"fetc:curr:ac?", "5.5"},  {"fetc:pow:ac?", "1.1"},
                                           {"fetc:pow:ac:pfac?", "0.91"}};
    bool right = true;
    for (const auto& asked : kPass) {
        bool wasLost = false;
        const QString reply = QueryCommand(0, QLatin1String(asked[0]), 2, &wasLost);
        if (wasLost) ++*lost;
        right = right && reply == QLatin1String(asked[1]);
    }
    return right;
}

// The program's own pauses (50 ms after a write, 20 ms before a socket's read) and the pass's readings.
void PreparePassSource(FakeLink& link)
{
    gCmdDelay = 50;
    gLanRecDelay = 20;
    gLanTimeout = 2000;
    link.Source().SetValue(QStringLiteral("measFreq"), QStringLiteral("60.00"));
    link.Source().SetValue(QStringLiteral("voltAc"), QStringLiteral("230.1"));
    link.Source().SetValue(QStringLiteral("currAc"), QStringLiteral("5.5"));
    link.Source().SetValue(QStringLiteral("powAc"), QStringLiteral("1.1"));
    link.Source().SetValue(QStringLiteral("pfac"), QStringLiteral("0.91"));
}

// The way back under a flood: the current's reply followed by `lines` more of it, each its own write 1 ms
// apart (0: a line each millisecond without end, stopped after ten passes), at the program's own pauses. Each iteration asks
// passes until one reads every value right. Counters: the slowest main-thread turn (a 10 ms timer's longest
// gap), the resident memory's growth over the iteration, the passes read and the queries lost.
void BM_WayBackUnderAFlood(benchmark::State& state)
{
    FakeLink link;
    if (!Connect(link, state)) return;
    PreparePassSource(link);
    const int lines = int(state.range(0));
    qint64 slowest = 0, growthKb = 0, passes = 0, lost = 0;
    for (auto _ : state) {
        const qint64 before = ResidentKb();
        FakeFaults flood;
        flood.floodAt = QStringLiteral("fetc:curr:ac?");
        flood.floodLines = lines;
        if (lines > 0) link.Source().SetFaults(flood);
        // A flood without end: a line each millisecond, whatever is asked.
        QTimer endless;
        endless.setInterval(1);
        QObject::connect(&endless, &QTimer::timeout, [&link] { link.Source().Emit("5.5\n"); });
        if (lines == 0) endless.start();
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] { slowest = qMax(slowest, sinceTick.restart()); });
        tick.start();
        int lostHere = 0;
        bool right = false;
        for (int pass = 0; pass < 60 && !right; ++pass) {
            // A flood without end stops after ten passes.
            if (pass == 10) endless.stop();
            right = PassReadsRight(&lostHere) && pass > 0;
            ++passes;
        }
        tick.stop();
        lost += lostHere;
        growthKb = qMax(growthKb, ResidentKb() - before);
        if (!right) state.SkipWithError("no pass read right after the flood");
        link.Source().SetFaults({});
    }
    state.counters["slowest_turn_ms"] = double(slowest);
    state.counters["rss_growth_kb"] = double(growthKb);
    state.counters["passes"] = benchmark::Counter(double(passes), benchmark::Counter::kAvgIterations);
    state.counters["lost"] = benchmark::Counter(double(lost), benchmark::Counter::kAvgIterations);
}
// One pass of the measurement window's readings on a clean source with the program's own pauses (50 ms after a
// write, 20 ms before a socket's read): what a window waits for a pass.
void BM_PassOnACleanSource(benchmark::State& state)
{
    FakeLink link;
    if (!Connect(link, state)) return;
    PreparePassSource(link);
    for (auto _ : state) {
        int lost = 0;
        if (!PassReadsRight(&lost)) state.SkipWithError("a pass did not read right");
    }
}
BENCHMARK(BM_PassOnACleanSource)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(20))->UseRealTime();

BENCHMARK(BM_WayBackUnderAFlood)
    ->Apply([](benchmark::internal::Benchmark* b) { BenchArgs(b, {100, 1000, 5000, 0}); })
    ->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(2))->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
