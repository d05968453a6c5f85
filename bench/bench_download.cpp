// A 1024-point waveform download over loopback TCP to the in-process fake source, with every prescribed
// wait 0: the chunked download of the old command syntax (status text and bus-monitor line per chunk)
// and the one-command download of the new, each from the definition to the data command's last byte at
// the source; beside them the same bytes written on the bare socket (in a step of its own, without the
// exchange's work around it). The program's own share of a download is its time less the bare socket's.
//
//   bench_download                          (offscreen unless QT_QPA_PLATFORM says otherwise)
#include "fakesource/fakelink.h"
#include "io/programreset.h"
#include "io/busmonitor.h"
#include "core/conversions.h"
#include "shell/frmViewer.h"
#include "core/globals.h"
#include "io/lantransport.h"
#include "io/interfaceobjects.h"
#include "io/transports.h"
#include "io/wirestep.h"
#include "link/waveformtransfer.h"
#include "platform/events/clock.h"

#include "benchcpu.h"
#include "benchonce.h"
#include "waveforms/transfer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QSignalBlocker>
#include <QMainWindow>
#include <QStatusBar>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

const QString kRegister = QStringLiteral("BENCHWAVE");

// The download call's own time and the user-interface thread's CPU in it, averaged over the iterations
// (the writes return as soon as the bytes are with the system: the wire and the source are not in it).
struct CallTimes {
    double wallMs = 0, cpuMs = 0;
    int calls = 0;
    template <typename F> auto Measure(F&& call)
    {
        QElapsedTimer wall;
        wall.start();
        const double cpu = BenchThreadCpuMs();
        auto result = call();
        cpuMs += BenchThreadCpuMs() - cpu;
        wallMs += double(wall.nsecsElapsed()) / 1e6;
        ++calls;
        return result;
    }
    void Report(benchmark::State& state) const
    {
        if (calls == 0) return;
        state.counters["call_ms"] = wallMs / calls;
        state.counters["call_cpu_ms"] = cpuMs / calls;
    }
};

std::vector<float> SineWave()
{
    std::vector<float> points(1024);
    for (size_t i = 0; i < points.size(); ++i) points[i] = float(std::sin(double(i) * 2.0 * M_PI / 1024.0));
    return points;
}

// A source on loopback TCP with every wait 0, the bus monitor on and shown with `monitorLines` lines
// already listed, and a shown window whose status bar takes the download's texts.
class DownloadRig {
public:
    // `monitorLines` < 0: the bus monitor off.
    DownloadRig(benchmark::State& state, bool newSyntax, int monitorLines) : mMonitorLines(monitorLines)
    {
        ResetProgramState();
        gCmdDelay = 0;
        gLanRecDelay = 0;
        gArbDownloadDelay = 0;
        gFirmwareRevNum = newSyntax ? 4.4f : 3.0f;
        link.Source().SetLenient(true);
        if (!link.UseLan()) {
            state.SkipWithError("no connection to the fake source");
            return;
        }
        gLogCommands = monitorLines >= 0;
        if (gLogCommands) Forms::frmViewer()->show();
        RefillMonitor();
        window.resize(600, 400);
        window.show();
        DoEvents();
        connected = true;
    }
    // The monitor back to its `monitorLines` lines (filled in one go, as hours of logging would leave it)
    // once the downloads have added 3400 more.
    void RefillMonitor()
    {
        if (mMonitorLines < 0) return;
        if (connected && BusMonitor::Instance().Count() < mMonitorLines + 3400) return;
        BusMonitor::Instance().Clear();
        QStringList lines;
        for (int i = 0; i < mMonitorLines; ++i) lines << QStringLiteral("volt %1;:freq 400").arg(i);
        {
            const QSignalBlocker quiet(&BusMonitor::Instance());
            for (const QString& l : lines) BusMonitor::Instance().AddLine(l);
        }
        Forms::frmViewer()->lstCommands->addItems(lines);
        DoEvents();
    }
    ~DownloadRig()
    {
        BusMonitor::Instance().Clear();
        Forms::frmViewer()->hide();
    }
    void Status(const QString& text)
    {
        window.statusBar()->showMessage(text);
        window.statusBar()->repaint();
    }
    // Waits until the source has the whole data command. With KQZT_BENCH_TRACE set, prints when each
    // line arrived, in ms after `startMs`.
    bool DataArrived(qint64 startMs = -1)
    {
        const bool whole = WaitUntil(
            [&] {
                const QStringList lines = link.Source().Lines();
                return !lines.isEmpty() && lines.last().startsWith(QLatin1String("trac:data"), Qt::CaseInsensitive);
            },
            2000.0);
        if (startMs >= 0 && qEnvironmentVariableIsSet("KQZT_BENCH_TRACE")) {
            for (const FakeLogEntry& e : link.Source().Log())
                std::printf("%6lld ms  %.40s\n", static_cast<long long>(e.timeMs - startMs), e.raw.constData());
            std::printf("%6lld ms  returned\n", static_cast<long long>(Clock::NowMs() - startMs));
        }
        link.Source().ClearLog();
        return whole;
    }

    FakeLink link;
    QMainWindow window;
    bool connected = false;

private:
    int mMonitorLines = 0;
};

// Each iteration one download (`download` times it and says whether it went through), the data command
// seen at the fake source, the bus monitor refilled outside the timing; the label names the monitor's state.
template <class Download> void TimeDownloads(benchmark::State& state, DownloadRig& rig, Download download)
{
    CallTimes times;
    for (auto _ : state) {
        const qint64 start = Clock::NowMs();
        if (!download(times)) state.SkipWithError("download failed");
        if (!rig.DataArrived(start)) state.SkipWithError("the data command did not arrive");
        state.PauseTiming();
        rig.RefillMonitor();
        state.ResumeTiming();
    }
    times.Report(state);
    state.SetLabel(state.range(0) < 0 ? "bus monitor off" : state.range(0) == 0 ? "bus monitor empty" : "bus monitor full");
}

// The chunked download (old syntax): what the arbitrary window's transfer does on the wire.
void BM_ChunkedDownloadLan(benchmark::State& state)
{
    DownloadRig rig(state, false, int(state.range(0)));
    if (!rig.connected) return;
    const std::vector<float> points = SineWave();
    ChunkedDownloadOptions options =
        ChunkedDownloadOptionsFor(WaveWindowKind::Arbitrary, 1.0f, [&rig](const QString& text) { rig.Status(text); });
    TimeDownloads(state, rig, [&](CallTimes& times) {
        return times.Measure([&] { return ChunkedDownload(kRegister, 1023, points, options); }) == DownloadResult::Done;
    });
}
BENCHMARK(BM_ChunkedDownloadLan)->Arg(-1)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(BenchMinTime(2.0));

// The one-command download (new syntax): definition, error-queue read, one data command.
void BM_OneCommandDownloadLan(benchmark::State& state)
{
    DownloadRig rig(state, true, int(state.range(0)));
    if (!rig.connected) return;
    const std::vector<float> points = SineWave();
    TimeDownloads(state, rig, [&](CallTimes& times) {
        return bool(times.Measure([&] { return DownloadArbWaveform(kRegister, 1023, points); }));
    });
}
BENCHMARK(BM_OneCommandDownloadLan)->Arg(-1)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(BenchMinTime(2.0));

// The chunked download's bytes written on the bare socket in the same 34 pieces: the wire and the fake.
void BM_ChunkedBytesBareSocket(benchmark::State& state)
{
    DownloadRig rig(state, false, 0);
    if (!rig.connected) return;
    const std::vector<float> points = SineWave();
    QList<QByteArray> pieces{("TRAC:DEF " + kRegister + " \n").toLatin1(), ("TRAC:DATA " + kRegister + " ").toLatin1()};
    for (int k = 0; k < 32; ++k) {
        QByteArray chunk;
        for (int i = 32 * k; i < 32 * k + 32; ++i) chunk += ',' + FormatNumber(points[size_t(i)], QStringLiteral("0.0###")).toLatin1();
        pieces << chunk;
    }
    pieces.last() += '\n';
    CallTimes times;
    for (auto _ : state) {
        const bool admitted = times.Measure([&] {
            // The one step the socket writes in, admitted as a window's code, without the exchange's work
            // around it.
            const std::optional<WireStep> step = AdmitToWire(WirePurpose::WindowCode).Open();
            if (!step) return false;
            for (const QByteArray& piece : pieces) Winsock1().Send(piece);
            DoEvents();   // the socket writes what it holds
            return true;
        });
        if (!admitted) {
            state.SkipWithError("the step was not admitted");
            break;
        }
        if (!rig.DataArrived()) state.SkipWithError("the data command did not arrive");
    }
    times.Report(state);
}
BENCHMARK(BM_ChunkedBytesBareSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(BenchMinTime(2.0));

// The chunks' text alone: 1024 points formatted "0.0###" into 32 chunks.
void BM_ChunkText(benchmark::State& state)
{
    const std::vector<float> points = SineWave();
    for (auto _ : state) {
        for (int k = 0; k < 32; ++k) {
            QString chunk;
            for (int i = 32 * k; i < 32 * k + 32; ++i) chunk += QLatin1Char(',') + FormatNumber(points[size_t(i)], QStringLiteral("0.0###"));
            benchmark::DoNotOptimize(chunk.data());
        }
    }
}
BENCHMARK(BM_ChunkText)->Unit(benchmark::kMicrosecond);

} // namespace

