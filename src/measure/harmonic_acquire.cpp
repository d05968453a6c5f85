#include "measure/harmonic_acquire.h"

#include "link/conversions.h"
#include "link/exchange.h"
#include "link/frmProgress.h"
#include "link/globals.h"
#include "link/predicates.h"
#include "link/waits.h"
#include "platform/msgbox.h"
#include "platform/rnd.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

// Puts the measurement coupling back to AC once, whichever way the acquisition ends.
class CouplingGuard {
public:
    explicit CouplingGuard(bool applies) : mApplies(applies)
    {
        if (!mApplies) return;
        SendCommandNoCheck(0, QStringLiteral("sens:coup dc"));
        Delay(200);
    }
    ~CouplingGuard() { Restore(); }
    void Restore()
    {
        if (!mApplies) return;
        mApplies = false;
        SendCommandNoCheck(0, QStringLiteral("sens:coup ac"));
        Delay(200);
    }

private:
    bool mApplies;
};

// A query of the acquisition: no reply ends it with a text that says so (the spectrum is kept).
QString Ask(const QString& query)
{
    bool lost = false;
    const QString reply = QueryCommand(0, query, 4, &lost);
    if (lost)
        throw std::runtime_error((QStringLiteral("The source did not reply to \"") + query.trimmed() +
                                  QStringLiteral("\": no harmonic data were read.")).toStdString());
    return reply;
}

void ReadSpectrumFromSource(HarmonicSink& sink, HarmonicSpectrum& shown, int quantity, int phase)
{
    // Read into a copy: a read that fails part-way leaves the shown spectrum as it was.
    HarmonicSpectrum spectrum = shown;
    const QString letter = HarmonicPhaseLetter(phase);
    CouplingGuard coupling(HarmonicCouplingApplies(gFirmwareRevNum, gOutputMode));

    sink.SetStatus(QStringLiteral("Retrieving Phase ") + letter + QStringLiteral(" Harmonic Amplitude Data..."));
    Delay(200);
    const QString amplitudes = Ask(HarmonicAmplitudeQuery(quantity, phase));
    ParseHarmonicList(amplitudes, spectrum.Amplitude, [&](int n) {
        sink.SetStatus(QStringLiteral("Extracting Phase ") + letter + QStringLiteral(" Harmonic number ") +
                       QString::number(n) + QStringLiteral("..."));
    });

    // Errors the amplitude query left in the source's queue, a few rounds at most.
    for (int round = 0; round < kHarmonicErrorRounds; ++round) {
        WaitSeconds(0.1f);
        const QString errors = GetSourceErrors();
        if (ErrorCheckLost(errors)) throw std::runtime_error((errors + QStringLiteral(": no harmonic data were read.")).toStdString());
        Delay(30);
        if (errors.isEmpty()) break;
        MsgBox(errors, vbOKOnly, gAppTitle);
    }

    sink.SetStatus(QStringLiteral("Retrieving Phase ") + letter + QStringLiteral(" Harmonic Phase Data..."));
    Delay(200);
    const QString angles = Ask(HarmonicPhaseQuery(quantity));
    if (!angles.isEmpty())
        ParseHarmonicList(HarmonicPhaseReplyList(angles, gFirmwareRevNum, quantity), spectrum.Phase);

    coupling.Restore();
    shown = spectrum;
}

} // namespace

void AcquireHarmonicSpectrum(HarmonicSink& sink, HarmonicSpectrum& spectrum, int quantity, int phase)
{
    const QDateTime started = QDateTime::currentDateTime();
    sink.SetAcquisition(HarmonicAcquisition{HarmonicTimeText(started), HarmonicKindText(quantity, phase), gFreq});
    sink.SetBusy(true);
    try {
        if (!SourceConnected()) {
            const QString letter = HarmonicPhaseLetter(phase);
            SimulateHarmonicSpectrum(spectrum, quantity, gPhase[size_t(std::clamp(phase, 0, 2))], [&](int n) {
                sink.SetStatus(QStringLiteral("Retrieving Phase ") + letter + QStringLiteral(" Harmonic number ") +
                               QString::number(n) + QStringLiteral("..."));
            });
        } else {
            ReadSpectrumFromSource(sink, spectrum, quantity, phase);
        }
        sink.SetStatus(QStringLiteral("Ready"));
    } catch (const std::exception& e) {
        const QString text = QString::fromLocal8Bit(e.what());
        ProgressHide();
        sink.SetStatus(text);
        MsgBox(text, vbInformation, gAppTitle);
    }
    sink.SetBusy(false);
}

void ReadThd(HarmonicSink& sink, int phase)
{
    sink.SetStatus(QStringLiteral("Retrieving Total Harmonic Distortion values from AC source..."));
    if (SourceConnected()) {
        const QStringList queries = ThdQueries(phase, UsesNewSyntax());
        Delay(200);
        const QString voltage = ThdText(QueryCommand(0, queries[0], 3));
        Delay(200);
        const QString current = ThdText(QueryCommand(0, queries[1], 3));
        sink.SetThd(voltage, current);
    } else {
        const float r1 = Rnd(), r2 = Rnd();
        sink.SetThd(FormatDisplay(r1 * 100.0f, QStringLiteral("##0.00")), FormatDisplay(r2 * 100.0f, QStringLiteral("##0.00")));
    }
    sink.SetStatus(QStringLiteral("Use left mouse button to zoom graph..."));
}
