// The arbitrary-waveform download of the waveform windows.
#include "faultsweep.h"

#include "link/globals.h"
#include "link/host.h"
#include "waveforms/transfer.h"

#include <cmath>
#include <vector>

SweepOperation ArbitraryDownloadOperation()
{
    SweepOperation op;
    op.name = QStringLiteral("ArbitraryDownload");
    op.prepare = [](FakeLink&) {
        gFirmwareRevNum = 4.4f;
        gArbDownloadDelay = 20;
        gWaveCount = 4;
        gWaveNames[3] = QString();
    };
    op.run = [](FakeLink&, SweepReport& report) {
        std::vector<float> points(static_cast<size_t>(kArbPoints));
        for (size_t i = 0; i < points.size(); ++i) points[i] = float(std::sin(2 * M_PI * double(i) / double(kArbPoints)));
        QStringList entries = RegisterListEntries();
        TransferRequest request;
        request.kind = WaveWindowKind::Arbitrary;
        request.points = points;
        request.entries = &entries;
        request.selected = 0;
        request.status = [&report](const QString& t) { report.Say(t); };
        QString name = QStringLiteral("SWEEP1");
        const TransferResult result = TransferWaveform(name, request);
        // Listed as in source memory only when the download went through.
        if (result != TransferResult::Done && gWaveNames[3] == QLatin1String("SWEEP1"))
            report.Say(QStringLiteral("listed in source memory"));
    };
    op.success = {QStringLiteral("transfered to AC source memory"), QStringLiteral("listed in source memory")};
    op.boundMs = 30000;
    return op;
}
