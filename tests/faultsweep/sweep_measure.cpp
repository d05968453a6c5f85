// The waveform capture of the waveform measurement window, the harmonic acquisition; the measurement
// window's logging cycle for the main-window close sweep.
#include "faultsweep.h"

#include "common/testutil.h"
#include "core/globals.h"
#include "measure/frmMeas.h"
#include "measure/state.h"
#include "platform/events/clock.h"
#include "measure/harmonic_acquire.h"
#include "measure/wavecapture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QPointer>
#include <QTimer>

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
    void Tell(const QString& text, int) override { mReport.Say(text); }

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
        // A failed acquisition gives no spectrum: the window keeps the one it had.
        const bool read = AcquireHarmonicSpectrum(sink, 0, 0).has_value();
        const bool failed = std::any_of(report.said.begin(), report.said.end(),
                                        [](const SweepReport::Said& s) { return NamesLinkFailure(s.text); });
        if (failed && read) report.Say(QStringLiteral("a failed acquisition gave a spectrum"));
    };
    // The measurement coupling back to AC.
    op.restore = {QStringLiteral("sens:coup ac")};
    op.success = {QStringLiteral("Ready"), QStringLiteral("a failed acquisition gave a spectrum")};
    op.boundMs = 30000;
    return op;
}

namespace {

// The measurement window's cycle with its log: a pass every 2 s, Stop after 5 s.
SweepOperation MeasurementCycleOperation()
{
    SweepOperation op;
    op.name = QStringLiteral("MeasurementLogCycle");
    op.window = NewSweepWindow();
    SweepWindow window = op.window;
    auto folder = std::make_shared<TempDir>();
    op.prepare = [window, folder](FakeLink&) {
        ResetMeasureState();
        gFirmwareRevNum = 4.4f;
        gFreq = 60;
        gLogSettings[0].Phase = {-1, 0, 0};
        gLogSettings[0].Readout = {};
        gLogSettings[0].Readout[ReadVoltage] = gLogSettings[0].Readout[ReadCurrent] = -1;
        gLogSettings[0].FileName = folder->file(QStringLiteral("meas.txt"));
        gLogSettings[0].Extra = -1;
        auto* w = new frmMeas;
        *window = w;
        w->optMode[1]->setChecked(true);
        w->chkLog->setChecked(true);
        w->txtLog->setText(QStringLiteral("2"));
    };
    op.run = [window](FakeLink&, SweepReport& report) {
        auto* w = SweepWindowAs<frmMeas>(window);
        QTimer stop;
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, w, [w] { w->cmdStop_Click(); });
        stop.start(int(Clock::ToRealMs(5000)));
        const QPointer<frmMeas> guard(w);
        w->cmdMeas_Click();
        // The cycle's passes are turns of its timer: it ends from one of them.
        WaitUntil([&guard] { return !guard || !guard->Running(); }, 60000);
        // The log is closed once the cycle has ended, whatever ended it.
        report.Say(gMeasLogOpen ? QStringLiteral("the log is still open") : QStringLiteral("log closed"));
    };
    op.success = {QStringLiteral("log closed")};
    // A pass under way when the close box is pressed ends as it began: its readings.
    op.restore = {QStringLiteral("inst:"), QStringLiteral("meas:"), QStringLiteral("fetc:"), QStringLiteral("freq?"),
                  QStringLiteral("MEAS:"), QStringLiteral("FETC:")};
    op.boundMs = 60000;
    op.mainClose = true;
    return op;
}

std::vector<SweepOperation> MeasurementWindowOperations() { return {MeasurementCycleOperation()}; }

} // namespace

KQZT_MAIN_CLOSE_OPERATIONS(Measure, MeasurementWindowOperations);
