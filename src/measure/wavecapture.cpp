#include "measure/wavecapture.h"

#include "io/queryanswer.h"
#include "link/predicates.h"
#include "io/busmonitor.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "measure/state.h"
#include "core/roundhalfeven.h"
#include "io/transports.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "platform/system/programerror.h"
#include "platform/system/rnd.h"

#include <QDateTime>
#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

QString Letter(int phase) { return QString(QChar(u'A' + std::clamp(phase, 0, 2))); }

// A failed transfer: the reason for the message box.
struct TransferFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the simulation draws a capture from: the acquisition's settings and the phase's output.
SimulationInput CaptureSimulation(const WaveTrace& trace, int quantity, int phase, int n)
{
    SimulationInput in;
    in.samples = n;
    in.interval = gAcqInterval;
    in.sampleInterval = trace.mSampleInterval;
    in.freq = gFreq;
    in.bufSize = gTraceBufSize;
    in.offsetMs = gAcqOffset;
    in.relayClosed = gOutputOn == 1;
    in.outputMode = gOutputMode;
    in.quantity = quantity;
    in.trigPhase = ToSingle(trace.mTrigPhaseText);
    const PhaseSetting& ps = gPhase[size_t(std::clamp(phase, 0, 2))];
    in.phaseAngle = ps.PhaseAngle;
    in.voltage = ps.Voltage;
    in.current = ps.CurrLimit;
    in.dcOffset = ps.DcOffset;
    return in;
}

// Before a fetch: the queue read, the sample interval set and read back, a new capture armed (its trigger
// and the wait for its record), the phase selected. False when the source refused the selection (said in a
// box and the status); a lost error check throws.
bool ArmAndSelect(WaveTrace& trace, WaveSink& sink, bool newCapture, int phase)
{
    const QString queued = GetSourceErrors();
    if (ErrorCheckLost(queued)) throw TransferFailure(queued.toStdString());
    if (!queued.isEmpty()) sink.SetStatus(queued);

    SendCommandNoCheck(0, QStringLiteral("sens:swe:tint ") + FormatNumber(gAcqInterval, QStringLiteral("##0.0")));
    WaitSeconds(0.05f);
    const float v = AskSource(0, QStringLiteral("sens:swe:tint?"), 2).Reading().ValueOr(0.0f);
    if (v != 0) {
        gAcqInterval = v;
        trace.mSampleInterval = v;
    } else {
        gAcqInterval = trace.mSampleInterval;
    }

    const bool arm = newCapture && gAcqSyncToTransient == 0;
    if (arm) {
        SendCommandNoCheck(0, QStringLiteral("sens:swe:offs ") + QString::number(gAcqOffset));
        if (gOutputMode != ModeDc) {
            SendCommandNoCheck(0, QStringLiteral("trig:sync:sour phase"));
            SendCommandNoCheck(0, QStringLiteral("trig:sync:phas ") +
                                      FormatNumber(ToSingle(trace.mTrigPhaseText), QStringLiteral("##0.0")));
        }
        SendCommandNoCheck(0, QStringLiteral("trig:acq:sour sync"));
    }

    const QString select = QStringLiteral("inst:coup none;:inst:nsel ") + QString::number(phase + 1);
    const QString error = SendCommand(0, select, 0.25f);
    if (!error.isEmpty()) {
        MsgBox(select + QStringLiteral("\r\n") + error, vbOKOnly, gAppTitle);
        sink.SetStatus(error);
        return false;
    }

    if (arm) {
        SendCommandNoCheck(0, QStringLiteral("init:acq"));
        Delay(float(CaptureWaitMs(trace.mSampleInterval, gFreqMin)));
    }
    return true;
}

// The samples of a fetched block reply, `n` from the first block asked for: the block decoded whole, or a
// TransferFailure naming what came instead (nothing, unreadable samples, too few, no data block).
// The samples of a fetched block, or the failure that names why there are none.
const DecodedBlock& FetchedSamples(const FetchedBlock& fetched, WaveSink& sink, int n, int phase)
{
    sink.SetStatus(QStringLiteral("Processing phase ") + Letter(phase) + QStringLiteral(" Datapoints..."));
    if (!fetched.replied && fetched.loss.kind == LinkLoss::Kind::Closed)
        throw TransferFailure((QStringLiteral("No waveform data came: ") + LostLinkCause(fetched.loss) + QLatin1Char('.')).toStdString());
    if (!fetched.replied) throw TransferFailure("No waveform data came: the source did not reply to the waveform query.");
    const DecodedBlock& block = fetched.block;
    if (block.status == BlockStatus::Whole) return block;
    if (block.status == BlockStatus::Unreadable) {
        // A sample that is no number is no reading of 0: nothing of the block is taken.
        sink.ShowAbort(false);
        throw TransferFailure((QStringLiteral("The waveform data could not be read: ") + UnreadableSampleText(block, n) +
                               QLatin1Char('.'))
                                  .toStdString());
    }
    if (block.status == BlockStatus::Short || !fetched.complete) {
        sink.ShowAbort(false);
        throw TransferFailure(
            QStringLiteral("The source sent %1 of the %2 samples asked for.").arg(block.available).arg(n).toStdString());
    }
    // Whatever came instead of a data block holds no samples.
    throw TransferFailure("No waveform data came: the reply to the waveform query was not a data block.");
}

} // namespace

void RestoreTraceData(WaveTrace& trace, const WaveTrace& from)
{
    trace.mVoltSamples = from.mVoltSamples;
    trace.mCurrSamples = from.mCurrSamples;
    trace.mVoltCurrSamples = from.mVoltCurrSamples;
    trace.mPowerSamples = from.mPowerSamples;
    trace.mThreePhaseVolt = from.mThreePhaseVolt;
    trace.mThreePhaseCurr = from.mThreePhaseCurr;
    trace.mThreeCaptured = from.mThreeCaptured;
    trace.mVoltMax = from.mVoltMax;
    trace.mVoltMin = from.mVoltMin;
    trace.mCurrMax = from.mCurrMax;
    trace.mCurrMin = from.mCurrMin;
    trace.mPowerMax = from.mPowerMax;
    trace.mPowerMin = from.mPowerMin;
    trace.mExtremesRead = from.mExtremesRead;
    trace.mAcqDate = from.mAcqDate;
    trace.mWaveKind = from.mWaveKind;
    trace.mWaveFreq = from.mWaveFreq;
    trace.mTraceOffset = from.mTraceOffset;
    trace.mSampleInterval = from.mSampleInterval;
}

int CaptureWaitMs(float sampleInterval, float freqMin)
{
    const double fmin = freqMin > 0 ? double(freqMin) : 16.0;
    return RoundHalfEven(double(sampleInterval) * 4096.0 / 1000.0 + 1000.0 / fmin + 10.0);
}

bool AcquireWaveform(WaveTrace& trace, WaveSink& sink, std::span<float> samples, bool newCapture, int quantity,
                     int phase)
{
    float runMax = -32000, runMin = 32000;
    const bool ascii = gAsciiTransfers;
    const int k = ascii ? 8 : 4;
    const QDateTime now = QDateTime::currentDateTime();
    const QString kind = WaveKindText(trace.mParam, phase);
    const int n = std::clamp(gTraceBufSize, 1, 16) * kWaveBlock;
    const QString retrieving = QStringLiteral("Retrieving Phase ") + Letter(phase) + QStringLiteral(" Timing Data...");
    // The samples that came, kept apart until the capture has ended well: only then is the trace changed.
    std::vector<float> got;
    auto store = [&] {
        trace.mAcqDate = now.toString(QStringLiteral("MM-dd-yyyy")) + QStringLiteral(" , ") + now.toString(QStringLiteral("hh:mm:ss"));
        if (!kind.isEmpty()) trace.mWaveKind = kind;
        trace.mWaveFreq = gFreq;
        std::copy(got.begin(), got.end(), samples.begin());
        if (quantity == 1) {
            trace.mCurrMax = runMax;
            trace.mCurrMin = runMin;
        } else {
            trace.mVoltMax = runMax;
            trace.mVoltMin = runMin;
        }
        trace.mExtremesRead[quantity == 1 ? 1 : 0] = !got.empty();
        sink.SetStatus(QStringLiteral("Ready"));
    };
    auto take = [&](std::span<const float> values) {
        const size_t count = std::min(values.size(), samples.size());
        got.assign(values.begin(), values.begin() + qsizetype(count));
        for (size_t i = 0; i < count; ++i) {
            runMax = std::max(runMax, values[i]);
            runMin = std::min(runMin, values[i]);
        }
    };

    if (!SourceConnected()) {
        sink.SetStatus(retrieving);
        take(SimulateSamples(CaptureSimulation(trace, quantity, phase, n), &Rnd));
        store();
        return true;
    }

    try {
        if (!ArmAndSelect(trace, sink, newCapture, phase)) return false;

        sink.SetStatus(retrieving);
        sink.SetBusy(true);
        const InterfaceTraits link = SourceInterface();
        if (!link.present) throw TransferFailure("The interface is not available.");
        const bool namesBlocks = link.fetchNamesBlocks;
        BlockFetch fetch;
        fetch.query = FetchQuery(quantity, namesBlocks, gTraceBufOffset, gTraceBufSize, UsesNewSyntax());
        fetch.settleSeconds = 0.05f;
        fetch.read.maxBytes = BlockReplyLength(namesBlocks ? n : kWaveMaxSamples, k);
        fetch.read.text = ascii;
        fetch.read.aborted = [&trace] { return trace.mAbortAcq; };
        fetch.read.showAbort = [&sink](bool visible) { sink.ShowAbort(visible); };
        // The source sends its whole record when the query names no blocks: the blocks asked for are
        // decoded from their place in it, so every interface shows the same samples.
        fetch.first = namesBlocks ? 0 : std::clamp(gTraceBufOffset, 0, 15) * kWaveBlock;
        fetch.count = n;
        fetch.logHead = namesBlocks ? (ascii ? 32 : 7) : -1;
        trace.mAbortAcq = false;
        const FetchedBlock fetched = FetchBlock(0, fetch);
        if (fetched.loss.SourceLost() && !fetched.notSent.isEmpty())
            throw TransferFailure((SentenceStart(LostLinkCause(fetched.loss)) + QLatin1Char('.')).toStdString());
        if (!fetched.notSent.isEmpty())
            throw TransferFailure((SentenceStart(FetchNotSentText(fetch.query, fetched.notSent)) + QLatin1Char('.')).toStdString());

        // The operator's Abort ended the read before the block had all come: nothing failed, nothing is taken.
        if (trace.mAbortAcq && !fetched.writeFailed && !fetched.complete) {
            sink.ShowAbort(false);
            sink.SetBusy(false);
            sink.SetStatus(QString::fromLatin1(kWaveRetrievalAborted));
            return false;
        }
        if (fetched.writeFailed) {
            sink.SetBusy(false);
            sink.SetStatus(QStringLiteral("ERROR: Error sending IEEE command"));
        } else {
            take(FetchedSamples(fetched, sink, n, phase).samples);
        }

        sink.ShowAbort(false);
        DoEvents();
        sink.SetBusy(false);
        if (!UsesNewSyntax()) Delay(100);
        const QString errors = GetSourceErrors();
        if (ErrorCheckLost(errors)) throw TransferFailure(errors.toStdString());
        if (!errors.isEmpty()) MsgBox(errors, vbOKOnly, gAppTitle);
        store();
        return true;
    } catch (const ProgramError& e) {
        sink.ShowAbort(false);
        sink.SetBusy(false);
        MsgBox(e.Description(), vbInformation, gAppTitle);
    } catch (const std::exception& e) {
        sink.ShowAbort(false);
        sink.SetBusy(false);
        MsgBox(QString::fromStdString(e.what()), vbInformation, gAppTitle);
    }
    sink.SetStatus(QString::fromLatin1(kWaveTransferError));
    return false;
}
