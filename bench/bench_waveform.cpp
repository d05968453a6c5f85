// The waveform window's two heavy steps: decoding a fetch reply of 16 blocks (4096 samples, binary and
// ASCII) and handing 12288 values to the graph and drawing them.
#include "fakesource/sampleblock.h"
#include "measure/wave_logic.h"
#include "platform/widgets/graph.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

QByteArray SixteenBlockReply(bool hex)
{
    std::vector<float> samples(4096);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(169.7 * std::sin(double(i) * 0.01));
    return EncodeSampleBlock(samples, hex);
}

void BM_DecodeSixteenBlocks(benchmark::State& state)
{
    const bool hex = state.range(0) != 0;
    const QByteArray reply = SixteenBlockReply(hex);
    for (auto _ : state) {
        const DecodedBlock block = DecodeSampleBlock(reply, hex, 0, 4096);
        benchmark::DoNotOptimize(block.samples.data());
        if (block.status != BlockStatus::Whole) state.SkipWithError("not whole");
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_DecodeSixteenBlocks)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DrawThreePhaseTrace(benchmark::State& state)
{
    Graph graph;
    graph.resize(900, 500);
    std::vector<float> values(12288);
    for (size_t i = 0; i < values.size(); ++i) values[i] = float(169.7 * std::sin(double(i % 4096) * 0.01 + double(i / 4096) * 2.09));
    graph.setSubsets(3);
    graph.setPoints(4096);
    for (const AxisLabel& l : TimeAxisLabels(4096, 25.6f, 0)) graph.setPointLabel(l.point, l.text);
    for (auto _ : state) {
        graph.setData(values.data(), int(values.size()));
        graph.redraw();
        benchmark::DoNotOptimize(graph.grab());
    }
    state.SetItemsProcessed(state.iterations() * 12288);
}
BENCHMARK(BM_DrawThreePhaseTrace)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
