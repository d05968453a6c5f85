// The waveform capture of the waveform measurement window.
#include "faultsweep.h"

#include "link/globals.h"
#include "measure/state.h"
#include "measure/harmonic_acquire.h"
#include "measure/wavecapture.h"

#include <algorithm>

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

namespace {

class HarmonicReportSink : public HarmonicSink {
public:
    explicit HarmonicReportSink(SweepReport& report) : mReport(report) {}
    void SetStatus(const QString& text) override { mReport.Say(text); }
    void SetBusy(bool) override {}
    void SetAcquisition(const HarmonicAcquisition&) override {}
    void SetThd(const QString&, const QString&) override {}

private:
    SweepReport& mReport;
};

} // namespace

SweepOperation HarmonicAcquisitionOperation()
{
    SweepOperation op;
    op.name = QStringLiteral("HarmonicAcquisition");
    op.prepare = [](FakeLink&) {
        gFirmwareRevNum = 4.4f;
        gOutputMode = ModeAc;
        gFreq = 50;
    };
    op.run = [](FakeLink&, SweepReport& report) {
        HarmonicReportSink sink(report);
        HarmonicSpectrum spectrum;
        spectrum.Amplitude.fill(7.0f);
        spectrum.Phase.fill(7.0f);
        AcquireHarmonicSpectrum(sink, spectrum, 0, 0);
        // A failed acquisition keeps the spectrum it had.
        const bool failed = std::any_of(report.said.begin(), report.said.end(),
                                        [](const SweepReport::Said& s) { return NamesLinkFailure(s.text); });
        if (failed && (spectrum.Amplitude[1] != 7.0f || spectrum.Phase[1] != 7.0f))
            report.Say(QStringLiteral("the previous spectrum was lost"));
    };
    // The measurement coupling back to AC.
    op.restore = {QStringLiteral("sens:coup ac")};
    op.success = {QStringLiteral("Ready"), QStringLiteral("the previous spectrum was lost")};
    op.boundMs = 30000;
    return op;
}
