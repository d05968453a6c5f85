// The waveform capture of the waveform measurement window.
#include "faultsweep.h"

#include "link/globals.h"
#include "measure/state.h"
#include "measure/wavecapture.h"

#include <memory>

namespace {

class ReportSink : public WaveSink {
public:
    explicit ReportSink(SweepReport& report) : mReport(report) {}
    void SetStatus(const QString& text) override { mReport.Say(text); }
    void ShowAbort(bool) override {}
    void SetBusy(bool) override {}

private:
    SweepReport& mReport;
};

} // namespace

SweepOperation WaveformCaptureOperation()
{
    SweepOperation op;
    op.name = QStringLiteral("WaveformCapture");
    op.prepare = [](FakeLink&) {
        gModelIndex = 1;
        gFirmwareRevNum = 4.4f;
        gAcqInterval = 10.4f;
        gTraceBufSize = 16;
    };
    op.run = [](FakeLink&, SweepReport& report) {
        ReportSink sink(report);
        auto trace = std::make_unique<WaveTrace>();
        trace->mParam = ParamVoltage;
        trace->mVoltSamples.fill(7.0f);
        const bool done = AcquireWaveform(*trace, sink, trace->mVoltSamples, true, 0, 0);
        // A failed capture keeps the samples it had.
        if (!done && trace->mVoltSamples[0] != 7.0f) report.Say(QStringLiteral("the previous samples were lost"));
    };
    op.success = {QStringLiteral("Ready"), QStringLiteral("the previous samples were lost")};
    op.boundMs = 30000;
    return op;
}
