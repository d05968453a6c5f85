// The IEC 61000-4-13 scope refresh: fetching the 2048-value output voltage trace from the fake source
// over the GPIB test backend, decoding it, and handing it to the laid-out scope graph and drawing it.
#include "compliance/iec413/iec413_results.h"
#include "fakesource/fakelink.h"
#include "core/globals.h"
#include "measure/state.h"
#include "platform/widgets/graph.h"

#include <QApplication>
#include <array>
#include <benchmark/benchmark.h>

namespace {

void BM_FetchDecodeDrawTrace(benchmark::State& state)
{
    const bool hex = state.range(0) != 0;
    FakeLink link;
    link.UseNiGpib();
    link.Source().SetValue(QStringLiteral("ARRAY"), hex ? QStringLiteral("ASC") : QStringLiteral("BIN"));
    gFirmwareRevNum = 4.4f;
    gPhaseMode = PhaseSingle;
    gAsciiTransfers = hex;
    gAcqInterval = 10.4f;
    gCmdDelay = 1;
    Graph graph;
    graph.resize(900, 500);
    PlotScopeTrace(graph, 2048, 300, 10.4f, 0);
    std::array<float, kScopeTraceCapacity> trace{};
    for (auto _ : state) {
        if (!GetVoltageTrace(trace, false)) state.SkipWithError("no trace");
        HandOverCurve(graph, trace);
        benchmark::DoNotOptimize(graph.grab());
    }
    state.SetItemsProcessed(state.iterations() * 2048);
}
BENCHMARK(BM_FetchDecodeDrawTrace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
