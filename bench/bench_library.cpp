// The disk library's page: twelve ".abw" files read and drawn as thumbnails (offscreen).
#include "core/globals.h"
#include "io/programreset.h"
#include "waveforms/frmWaveLibrary.h"
#include "waveforms/state.h"
#include "waveforms/waveformfiles.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

void BM_ShowLibraryPage(benchmark::State& state)
{
    ResetProgramState();
    gVacLowMax = 150;
    gVacHighMax = 300;
    QTemporaryDir dir;
    for (int k = 0; k < 12; ++k) {
        ArbPoints p;
        for (int i = 0; i < kArbPoints; ++i) p[size_t(i)] = float(std::sin(i * (k + 1) * 0.006));
        if (!WriteAbwFile(QDir(dir.path()).filePath(QStringLiteral("W%1.abw").arg(k)), p)) {
            state.SkipWithError("cannot write the library");
            return;
        }
    }
    gWaveLibDir = dir.path();
    frmWaveLibrary w;
    w.show();
    QApplication::processEvents();
    for (auto _ : state) {
        w.ShowLibraryPage(0);
        QApplication::processEvents();   // the thumbnails painted
    }
}
BENCHMARK(BM_ShowLibraryPage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
