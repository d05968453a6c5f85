#include "measure/harmonic_acquire.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "io/queryanswer.h"
#include "shell/frmProgress.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "io/transports.h"
#include "io/waits.h"
#include "platform/events/msgbox.h"
#include "platform/system/rnd.h"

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

// The text of an acquisition that read no data because of `cause`.
QString HarmonicNotReadText(const QString& cause)
{
    return SentenceStart(cause) + QStringLiteral(": no harmonic data were read.");
}

// An acquisition ended by a query or check that got no reply: what became of it.
struct HarmonicLoss {
    LinkLoss loss;
};

// A query of the acquisition: no reply ends it, with what became of the query.
QueryAnswer Ask(const QString& query)
{
    const QueryAnswer answer = AskSource(0, query, 4);
    if (!answer.Came()) {
        LinkLoss loss = answer.Loss();
        if (loss.kind == LinkLoss::Kind::Silent && SourceConnectionClosed()) loss = LinkLoss::Closed(loss.query);
        throw HarmonicLoss{loss};
    }
    return answer;
}

// The values of a list reply; a reply that is empty or holds a value that is no number ends the
// acquisition naming it.
std::array<float, kHarmonics> HarmonicValues(const QString& query, const QueryAnswer& reply,
                                             const std::function<void(int)>& beforeEach = {})
{
    QString why;
    const auto values = ParseHarmonicList(reply.Fields(), &why, beforeEach);
    if (!values)
        throw std::runtime_error(
            HarmonicNotReadText(QStringLiteral("the reply to \"%1\" is no harmonic list (%2)").arg(query.trimmed(), why))
                .toStdString());
    return *values;
}

HarmonicSpectrum ReadSpectrumFromSource(HarmonicSink& sink, int quantity, int phase)
{
    HarmonicSpectrum spectrum;
    const QString letter = HarmonicPhaseLetter(phase);
    CouplingGuard coupling(HarmonicCouplingApplies(gFirmwareRevNum, gOutputMode));

    sink.SetStatus(QStringLiteral("Retrieving Phase ") + letter + QStringLiteral(" Harmonic Amplitude Data..."));
    Delay(200);
    const QString amplitudeQuery = HarmonicAmplitudeQuery(quantity, phase);
    spectrum.Amplitude = HarmonicValues(amplitudeQuery, Ask(amplitudeQuery), [&](int n) {
        sink.SetStatus(QStringLiteral("Extracting Phase ") + letter + QStringLiteral(" Harmonic number ") +
                       QString::number(n) + QStringLiteral("..."));
    });

    // Errors the amplitude query left in the source's queue, a few rounds at most.
    for (int round = 0; round < kHarmonicErrorRounds; ++round) {
        WaitSeconds(0.1f);
        const ErrorQueueRead read = ReadSourceErrorQueue(0);
        const QString& errors = read.text;
        if (read.loss.Lost()) throw HarmonicLoss{read.loss};
        if (ErrorCheckLost(errors)) throw std::runtime_error((errors + QStringLiteral(": no harmonic data were read.")).toStdString());
        Delay(30);
        if (errors.isEmpty()) break;
        sink.Tell(errors, vbOKOnly);
    }

    sink.SetStatus(QStringLiteral("Retrieving Phase ") + letter + QStringLiteral(" Harmonic Phase Data..."));
    Delay(200);
    const QString phaseQuery = HarmonicPhaseQuery(quantity);
    spectrum.Phase = HarmonicValues(phaseQuery, HarmonicPhaseReplyList(Ask(phaseQuery), gFirmwareRevNum, quantity));

    coupling.Restore();
    return spectrum;
}

} // namespace

std::optional<HarmonicReading> AcquireHarmonicSpectrum(HarmonicSink& sink, int quantity, int phase, LinkLoss* lost)
{
    if (lost) *lost = {};
    // The fields are those of the acquisition's start; they take effect with the spectrum only.
    HarmonicReading reading;
    reading.acq = HarmonicAcquisition{HarmonicTimeText(QDateTime::currentDateTime()), HarmonicKindText(quantity, phase), gFreq};
    std::optional<HarmonicReading> result;
    sink.SetBusy(true);
    try {
        if (!SourceConnected()) {
            const QString letter = HarmonicPhaseLetter(phase);
            SimulateHarmonicSpectrum(reading.spectrum, quantity, gPhase[size_t(std::clamp(phase, 0, 2))], [&](int n) {
                sink.SetStatus(QStringLiteral("Retrieving Phase ") + letter + QStringLiteral(" Harmonic number ") +
                               QString::number(n) + QStringLiteral("..."));
            });
        } else {
            reading.spectrum = ReadSpectrumFromSource(sink, quantity, phase);
        }
        result = reading;
        sink.SetStatus(QStringLiteral("Ready"));
    } catch (const HarmonicLoss& l) {
        // A source lost names the way back; a query refused for another exchange is said as it is.
        const QString text = l.loss.SourceLost() ? OperatorLostLinkStatus(l.loss) + QStringLiteral(" No harmonic data were read.")
                                                 : HarmonicNotReadText(LostLinkCause(l.loss));
        if (lost) *lost = l.loss;
        ProgressHide();
        sink.SetStatus(text);
        sink.Tell(text, vbInformation);
    } catch (const std::exception& e) {
        const QString text = QString::fromLocal8Bit(e.what());
        ProgressHide();
        sink.SetStatus(text);
        sink.Tell(text, vbInformation);
    }
    sink.SetBusy(false);
    return result;
}

HarmonicThd ReadThd(HarmonicSink& sink, int phase)
{
    sink.SetStatus(QStringLiteral("Retrieving Total Harmonic Distortion values from AC source..."));
    HarmonicThd thd;
    if (SourceConnected()) {
        const QStringList queries = ThdQueries(phase, UsesNewSyntax());
        // A query without a reply is a THD not read, as an empty reply is. A source lost (the link out of
        // step, the connection closed) is asked nothing more, and the status names the way back.
        ReadingPass pass;
        Delay(200);
        thd.voltage = ThdOf(pass.Ask(0, queries[0], 3));
        if (!pass.Lost()) Delay(200);
        thd.current = ThdOf(pass.Ask(0, queries[1], 3));
        if (pass.Lost()) {
            sink.SetStatus(pass.LostStatus() + QStringLiteral(" The THD was not read."));
            return thd;
        }
    } else {
        const float r1 = Rnd(), r2 = Rnd();
        thd = {ThdOf(SourceReading::Of(r1 * 100.0f)), ThdOf(SourceReading::Of(r2 * 100.0f))};
    }
    sink.SetStatus(QStringLiteral("Use left mouse button to zoom graph..."));
    return thd;
}
