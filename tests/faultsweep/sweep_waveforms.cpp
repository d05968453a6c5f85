// The arbitrary-waveform download of the waveform windows.
#include "faultsweep.h"

#include "core/globals.h"
#include "core/host.h"
#include "waveforms/frmModulation.h"
#include "waveforms/transfer.h"

#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <vector>

namespace {

// A transfer from the arbitrary or the harmonics window into an empty register.
SweepOperation DownloadOperation(const QString& name, WaveWindowKind kind)
{
    SweepOperation op;
    op.name = name;
    op.prepare = [](FakeLink&) {
        gFirmwareRevNum = 4.4f;
        gArbDownloadDelay = 20;
        gWaveCount = 4;
        gWaveNames[3] = QString();
    };
    op.run = [kind](FakeLink&, SweepReport& report) {
        // The harmonics window's volts, normalised by their peak; the arbitrary window's points as they are.
        const float peak = kind == WaveWindowKind::Harmonics ? 120.0f : 1.0f;
        std::vector<float> points(static_cast<size_t>(kArbPoints));
        for (size_t i = 0; i < points.size(); ++i)
            points[i] = peak * float(std::sin(2 * M_PI * double(i) / double(kArbPoints)));
        QStringList entries = RegisterListEntries();
        TransferRequest request;
        request.kind = kind;
        request.points = points;
        request.peakVoltage = peak;
        request.entries = &entries;
        request.selected = 0;
        request.status = [&report](const QString& t) { report.Say(t); };
        QString registerName = QStringLiteral("SWEEP1");
        const TransferResult result = TransferWaveform(registerName, request);
        // Listed as in source memory only when the download went through.
        if (result != TransferResult::Done && gWaveNames[3] == QLatin1String("SWEEP1"))
            report.Say(QStringLiteral("listed in source memory"));
    };
    op.success = {QStringLiteral("transfered to AC source memory"), QStringLiteral("listed in source memory")};
    op.boundMs = 30000;
    return op;
}

} // namespace

SweepOperation ArbitraryDownloadOperation()
{
    return DownloadOperation(QStringLiteral("ArbitraryDownload"), WaveWindowKind::Arbitrary);
}

SweepOperation HarmonicsDownloadOperation()
{
    return DownloadOperation(QStringLiteral("HarmonicsDownload"), WaveWindowKind::Harmonics);
}

// A one-second voltage modulation of the modulation window, as the operator starts it.
SweepOperation ModulationRunOperation()
{
    SweepOperation op;
    op.name = QStringLiteral("ModulationRun");
    op.window = NewSweepWindow();
    SweepWindow window = op.window;
    op.prepare = [window](FakeLink&) {
        gVacLowMax = 150;
        gVacHighMax = 300;
        gFreqMin = 16;
        gFreqMax = 905;
        gFreq = 60;
        gModelIndex = 1;
        gFirmwareRevNum = 4.4f;
        gSeries = QStringLiteral("KQ");
        gOutputOn = 1;
        for (PhaseSetting& p : gPhase) p.Voltage = 120;
        // Modal in the program, and kept on the opener's stack: deleted once it has closed.
        auto* w = new frmModulation;
        *window = w;
        w->txtRunTime[0]->setText(QStringLiteral("1"));
        w->show();
    };
    op.run = [window](FakeLink&, SweepReport&) { SweepWindowAs<frmModulation>(window)->cmdStart->click(); };
    op.status = [window] {
        const auto* w = SweepWindowAs<frmModulation>(window);
        return w ? w->StatusText() : QString();
    };
    // The list stopped, the average back in fixed mode.
    op.restore = {QStringLiteral("abort"), QStringLiteral("inst:coup all"), QStringLiteral("volt:slew max"),
                  QStringLiteral("volt:mode fix")};
    op.closing = {QStringLiteral("abort"), QStringLiteral("freq:mode fix"), QStringLiteral("inst:coup all"),
                  QStringLiteral("volt:mode fix")};
    op.success = {QStringLiteral("Modulation run time completed")};
    op.link = SweepLink::Gpib;
    op.speed = 100;
    op.boundMs = 30000;
    return op;
}
