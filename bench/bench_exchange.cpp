// Query round trips against the in-process fake source on loopback TCP (all delays 0), and the
// exchange's own cost per query beyond the wire.
#include "fakesource/fakelink.h"
#include "io/programreset.h"
#include "core/globals.h"
#include "io/exchangeparts.h"
#include "io/interfaceobjects.h"
#include "io/lantransport.h"
#include "io/rawreply.h"
#include "io/transports.h"

#include <QCoreApplication>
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
BENCHMARK(BM_QueryCommandLan)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// The same round trip on the bare socket (send, read one line): the wire and the fake alone.
void BM_BareSocketRoundTrip(benchmark::State& state)
{
    FakeLink link;
    if (!Connect(link, state)) return;
    for (auto _ : state) {
        const wire::Step step;   // the one step the socket writes in, without the exchange's work around it
        Winsock1().Send("*opc?\n");
        const QByteArray reply = Winsock1().ReceiveLine(2000);
        if (reply != "1") state.SkipWithError("wrong reply");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareSocketRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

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
BENCHMARK(BM_SendCommandLan)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
