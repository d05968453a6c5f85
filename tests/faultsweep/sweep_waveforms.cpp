// The arbitrary-waveform download of the waveform windows.
#include "faultsweep.h"

#include "core/globals.h"
#include "core/host.h"
#include "waveforms/transfer.h"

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
