// The test-table engine: the step timeline (step rows read into list points and the chunks planned), the
// chunk builder (each chunk's commands), the measurement pass's decode (capture blocks, harmonic replies)
// and limits (limits file, harmonic tables, verdicts), and a whole pass in simulation.
//
// The program's CPU over a run of 15 s (30 steps of 0.5 s, MIL-STD-704 window shown, offscreen): in
// simulation and against the fake source on loopback TCP, each beside the shown window's idle CPU over
// the same time. The counters give the user-interface thread's CPU as a share of one core (the fake
// source's own thread is not counted). These take a minute: --benchmark_filter=Cpu runs them alone,
// --benchmark_filter=-Cpu leaves them out.
#include "avionics/tables/frmTestTables.h"
#include "io/programreset.h"
#include "avionics/tables/stepcolumns.h"
#include "avionics/tables/tables_meas.h"
#include "common/replyof.h"
#include "fakesource/fakelink.h"
#include "fakesource/sampleblock.h"
#include "core/globals.h"
#include "measure/state.h"
#include "measure/wave_logic.h"
#include "platform/events/clock.h"

#include "benchcpu.h"
#include "benchonce.h"
#include "platform/events/msgbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

const QStringList kStepTitles{"Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B",
                              "Volt_C", "VSlew_C", "Wave_C", "Dwell", "Loop", "Link", "Description"};

// `rows` step rows in the shape of a MIL-STD-704 table: steady rows, slewed transients, now and then a
// linked pair repeated, dwell `dwell` seconds (0: varied 0.05 to 4 s).
GridTable StepTable(int rows, double dwell = 0)
{
    GridTable t;
    t.titles = QStringList{QString()} + kStepTitles;
    t.widths = QList<double>(t.titles.size(), 100.0 / double(t.titles.size()));
    for (int r = 0; r < rows; ++r) {
        const QString volt = QString::number(115 + (r % 7) * 5 - 15);
        const QString slew = r % 3 == 0 ? QStringLiteral("MAX") : QString::number(100 + r % 50);
        const QString dw = QString::number(dwell > 0 ? dwell : 0.05 + double(r % 80) * 0.05, 'f', 2);
        const QString link = r % 10 == 3 ? QStringLiteral("1") : QString();
        const QString loop = r % 10 == 3 ? QStringLiteral("5") : QStringLiteral("1");
        const QString freq = QString::number(400 + (r % 5) * 10 - 20);
        t.rows << QStringList{freq, QStringLiteral("MAX"), volt, slew, QString(), volt, slew, QString(), volt, slew,
                              QString(), dw, loop, link, QStringLiteral("Step %1").arg(r + 1)};
    }
    return t;
}

void SetUpAcSource()
{
    ResetProgramState();
    gOutputMode = ModeAc;
    gPhaseMode = PhaseThree;
    gOutputOn = 1;
    gVacLowMax = gVacHighMax = gVdcLowMax = gVdcHighMax = 300;
    gFreqMin = 45;
    gFreqMax = 1000;
    gFreq = 400;
    gAcqInterval = 10.4f;
    gOption[OptAdv] = 1;
    for (size_t p = 0; p < 3; ++p) {
        gPhase[p].Voltage = 115;
        gPhase[p].CurrLimit = 10;
        gPhase[p].PhaseAngle = float(p == 0 ? 0 : p == 1 ? 240 : 120);
    }
}

// ---- The step timeline and the chunk builder ---------------------------------------------------------------

void BM_StepTimeline(benchmark::State& state)
{
    SetUpAcSource();
    const GridTable table = StepTable(int(state.range(0)));
    for (auto _ : state) {
        RunTimeline t;
        bool phaseColumns = false;
        const auto points = ReadListPoints(table, 1, table.Rows(), 3, 0, t, phaseColumns);
        PlanTimeline(t, int32_t(points.size()) - 1);
        benchmark::DoNotOptimize(t.chunkEndTime.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StepTimeline)->Arg(30)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_ChunkBuilder(benchmark::State& state)
{
    SetUpAcSource();
    const GridTable table = StepTable(int(state.range(0)));
    RunTimeline t;
    bool phaseColumns = false;
    const auto points = ReadListPoints(table, 1, table.Rows(), 3, 0, t, phaseColumns);
    const int32_t last = int32_t(points.size()) - 1;
    PlanTimeline(t, last);
    for (auto _ : state) {
        qsizetype commands = 0;
        for (int32_t s = 0; s <= last;) {
            bool alone = false;
            const int32_t e = ChunkEnd(t, s, last, alone);
            commands += ChunkCommands(points, t, s, e, alone, {3, phaseColumns, true}).size();
            s = e + 1;
        }
        benchmark::DoNotOptimize(commands);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChunkBuilder)->Arg(30)->Arg(500)->Unit(benchmark::kMicrosecond);

// ---- The measurement pass: decode and limits -----------------------------------------------------------------

// Three phases' voltage and current captures of 16 blocks (binary), and their harmonic replies.
void BM_PassDecode(benchmark::State& state)
{
    std::vector<float> samples(kCaptureSamples);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(162.6 * std::sin(double(i) * 0.0614));
    const QByteArray capture = EncodeSampleBlock(samples, false);
    QStringList fields;
    for (int k = 0; k <= 50; ++k) fields << QString::number(k == 1 ? 8.0 : 0.01 * k, 'f', 4);
    const ReplyFields harmonics = ReplyOf(fields.join(QLatin1Char(','))).Fields();
    std::vector<float> harm(kHarmonicValues);
    for (auto _ : state) {
        for (int p = 0; p < 3; ++p) {
            for (int q = 0; q < 2; ++q) {
                const DecodedBlock block = DecodeSampleBlock(capture, false, 0, kCaptureSamples);
                if (block.status != BlockStatus::Whole) state.SkipWithError("capture not whole");
                benchmark::DoNotOptimize(block.samples.data());
            }
            if (!SplitHarmonicReply(harmonics, harm)) state.SkipWithError("harmonics not read");
        }
    }
}
BENCHMARK(BM_PassDecode)->Unit(benchmark::kMicrosecond);

// The limits file read, the three harmonic tables filled and judged, and the panel's verdicts.
void BM_PassLimits(benchmark::State& state)
{
    SetUpAcSource();
    const MeasProfile& m = MeasProfileOf(Ms704Profile());
    const QString path = DistortionLimitsPath(m, QCoreApplication::applicationDirPath(), {});
    if (!QFileInfo::exists(path)) {
        state.SkipWithError("no limits file beside the program (build kqzt_data)");
        return;
    }
    std::vector<float> harm(kHarmonicValues);
    for (int k = 1; k < kHarmonicValues; ++k) harm[size_t(k)] = k == 1 ? 8.0f : 0.02f * float(k % 7);
    const int highest = HighestEvaluatedOrder(400, true, true).value_or(40);
    for (auto _ : state) {
        const DistortionLimits limits = LoadDistortionLimits(m, path, 3);
        MeasPanel panel;
        for (int p = 0; p < 3; ++p) {
            SpectrumTable table = InitSpectrumGrid(m);
            ApplyOrderLimits(table, limits);
            DisplaySpectrumGrid(table, harm, 400, highest);
            benchmark::DoNotOptimize(table.cells.data());
            panel.powerLev[size_t(p)] = QStringLiteral("1000.0");
            panel.powerFactor[size_t(p)] = QStringLiteral("0.950");
            panel.currDistortion[size_t(p)] = QStringLiteral("2.30");
        }
        panel.cDistLimit = limits.thd;
        const std::array<float, 3> powers{1000, 1100, 900};
        JudgeUnbalance(panel, m, powers);
        JudgePowerFactor(panel, m, false, true, PfLimitInput{5, 0, 1, 3000, 400}, 12.0f);
        EvaluateDistortion(panel, true);
        benchmark::DoNotOptimize(panel.pfResult.data());
    }
}
BENCHMARK(BM_PassLimits)->Unit(benchmark::kMicrosecond);

// A measurement page that shows nothing.
class QuietMeasView : public MeasView {
public:
    void SetStatusText(const QString&) override {}
    void SetBusy(bool) override {}
    void ProcessEvents() override {}
    int TestFrequencyIndex() const override { return 2; }
    void SelectTestFrequencyIndex(int) override {}
    int TestRevision() const override { return 5; }
    int PowerGroup() const override { return 1; }
    int EutCategory() const override { return 0; }
    void ShowPanel() override {}
    void ShowWaveform(int) override {}
    void ShowSpectrum(int) override {}
    void ShowSpectrumTable(int) override {}
    void ControlsChanged() override {}
};

// A whole three-phase pass in simulation: captures, harmonics, verdicts and the data file written.
void BM_MeasurementPassSimulated(benchmark::State& state)
{
    SetUpAcSource();
    QTemporaryDir program;
    QDir(program.path()).mkpath(QStringLiteral("Reports"));
    gReportFolder = program.path() + QStringLiteral("/Reports");
    QuietMeasView view;
    MeasEngine engine(Ms704Profile(), view, program.path());
    engine.InitMeasurement();
    for (auto _ : state)
        if (!engine.AcquireMeasData(1)) state.SkipWithError("pass failed");
}
BENCHMARK(BM_MeasurementPassSimulated)->Unit(benchmark::kMillisecond);

// ---- The program's CPU over a run ------------------------------------------------------------------------------

constexpr int kRunSteps = 30;
constexpr double kRunStepSeconds = 0.5;

// The window shown with 30 steps of 0.5 s; `range(0)` 0: simulation, 1: the fake source on loopback TCP
// with the program's own exchange waits. The idle CPU is measured first, with the window shown and
// nothing running, for the length the run took.
void BM_TableRunCpu(benchmark::State& state)
{
    const bool source = state.range(0) != 0;
    SetUpAcSource();
    Clock::SetSpeed(1);
    SetMsgBoxResponder([](const MsgBoxRequest& r) {
        MsgBoxAnswer a;
        a.button = (r.style & 7) == vbYesNo ? vbYes : vbOK;
        return a;
    });
    std::unique_ptr<FakeLink> link;
    if (source) {
        link = std::make_unique<FakeLink>();
        link->Source().SetLenient(true);
        if (!link->UseLan()) {
            state.SkipWithError("no connection to the fake source");
            return;
        }
        link->Source().SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
        gFirmwareRevNum = 4.4f;
    }
    QTemporaryDir program;
    frmTestTables w(Ms704Profile(), nullptr, program.path());
    w.show();
    // Two steps in the test run's check that it still runs.
    const GridTable steps = StepTable(BenchOnce() ? 2 : kRunSteps, kRunStepSeconds);
    w.ShowStepTable(steps, StepGridPresentation(steps, false, w.TrigBot()));
    WaitUntil([] { return false; }, 500);

    for (auto _ : state) {
        QElapsedTimer real;
        real.start();
        double cpu = BenchThreadCpuMs();
        w.cmdStart->click();
        const double runCpu = BenchThreadCpuMs() - cpu;
        const double runMs = double(real.elapsed());
        if (!w.cmdStart->isEnabled()) state.SkipWithError("the run did not end");

        cpu = BenchThreadCpuMs();
        // In the test run's check the idle CPU is taken over a tenth of the run's length and counted for the
        // whole of it: the check shows the measure still runs, not its figure.
        const double idleMs = BenchOnce() ? runMs / 10 : runMs;
        WaitUntil([] { return false; }, idleMs);
        const double idleCpu = (BenchThreadCpuMs() - cpu) * runMs / idleMs;

        state.SetIterationTime(runMs / 1000.0);
        state.counters["run_s"] = runMs / 1000.0;
        state.counters["run_cpu_pct"] = 100.0 * runCpu / runMs;
        state.counters["idle_cpu_pct"] = 100.0 * idleCpu / runMs;
        state.counters["extra_cpu_pct"] = 100.0 * (runCpu - idleCpu) / runMs;
    }
    state.SetLabel(source ? "fake source, loopback TCP" : "simulation");
    SetMsgBoxResponder(nullptr);
}
BENCHMARK(BM_TableRunCpu)
    ->Apply([](benchmark::internal::Benchmark* b) { BenchArgs(b, {0, 1}); })
    ->Iterations(BenchIterations(1))->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

