#include "avionics/tables/tables_capture.h"

#include "io/busmonitor.h"
#include "io/exchange.h"
#include "link/runerrors.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "io/readpass.h"
#include "io/transports.h"
#include "io/waits.h"
#include "measure/state.h"
#include "measure/wave_logic.h"
#include "measure/wavecapture.h"
#include "platform/events/msgbox.h"
#include "platform/system/programerror.h"
#include "platform/system/rnd.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

QString Letter(int phase) { return QString(QChar(u'A' + std::clamp(phase, 0, 2))); }

// A reply the source left out during a capture: the text the operator sees, and the query a measurement
// pass notes as its lost reading (empty when the exchange has noted it already).
struct CaptureLinkLost {
    explicit CaptureLinkLost(QString t, LinkLoss l = {}) : text(std::move(t)), loss(std::move(l)) {}
    QString text;
    LinkLoss loss;
};

// The text of a fetch that brought no data: the source did not reply, its connection closed, or the link still
// owes an earlier reply.
QString NoWaveformDataTextOf(const LinkLoss& loss)
{
    if (loss.kind == LinkLoss::Kind::Silent && loss.reason.isEmpty()) return NoWaveformDataText(loss.query);
    return QStringLiteral("No waveform data came: ") + LostLinkCause(loss) + QLatin1Char('.');
}

// What the simulation draws a capture of `blocks` blocks from: the acquisition's settings and the phase's
// output.
SimulationInput CaptureSimulation(int n, qint64 blocks, int quantity, int phase)
{
    const PhaseSetting& setting = gPhase[size_t(std::clamp(phase, 0, 2))];
    SimulationInput in;
    in.samples = n;
    in.interval = gAcqInterval;
    in.sampleInterval = gAcqInterval;
    in.freq = gFreq;
    in.bufSize = int(blocks);
    in.offsetMs = gAcqOffset;
    in.relayClosed = gOutputOn == 1;
    in.outputMode = gOutputMode == ModeDc ? ModeDc : ModeAc;
    in.quantity = quantity;
    in.phaseAngle = setting.PhaseAngle;
    in.voltage = setting.Voltage;
    in.current = setting.CurrLimit;
    in.dcOffset = setting.DcOffset;
    return in;
}

// Before a fetch: a new capture's trigger set up (when `arm`), the phase selected, the capture armed and its
// record waited for. False when a close stopped it or the source refused the selection (said in a box and
// the status); a lost check throws CaptureLinkLost.
bool ArmAndSelect(RunOutcome& own, CaptureView& view, bool arm, int phase, const MeasProfile& m, const QString& failed)
{
    if (arm) {
        QStringList trigger;
        if (gOutputMode != ModeDc && m.captureSyncPhase)
            trigger << QStringLiteral("trig:sync:sour phase") << QStringLiteral("trig:sync:phas 0");
        trigger << QStringLiteral("trig:acq:sour sync");
        // A close during the trigger's set-up (the waits of its commands) stops it before its next command.
        for (const QString& command : std::as_const(trigger)) {
            own.SendNoCheck(0, command);
            if (view.StopRequested()) return false;
        }
    }
    const QString select = QStringLiteral("inst:coup none;:inst:nsel ") + QString::number(phase + 1);
    // A selection queued behind a query is no refusal: its check is made when it goes out, and what it
    // finds goes where any queued check's goes.
    const RunErrors error = own.Send(0, select);
    if (error.IsLost() || ReadPass::LinkLost()) throw CaptureLinkLost(error.text.isEmpty() ? failed : error.text);
    if (error.IsRefused()) {
        MsgBox(select + QStringLiteral("\r\n") + error.text, vbOKOnly, gAppTitle);
        view.SetStatusText(error.text);
        return false;
    }
    if (view.StopRequested()) return false;
    if (arm) {
        own.SendNoCheck(0, QStringLiteral("init:acq"));
        Delay(float(CaptureWaitMs(gAcqInterval, gFreqMin)));
    }
    return true;
}

} // namespace

QString NoWaveformDataText(const QString& query)
{
    return QStringLiteral("No waveform data came: the source did not reply to \"") + query.trimmed() + QStringLiteral("\".");
}

QString RetrievingText(int quantity, int phase)
{
    return (quantity == 1 ? QStringLiteral("Retrieving Current waveform for phase ")
                          : QStringLiteral("Retrieving Voltage waveform for phase ")) +
           Letter(phase);
}

QString CaptureFetchQuery(int quantity, int offset, qint64 blocks, bool newSyntax, const char* oldSyntaxEnd)
{
    QString q = quantity == 1 ? QStringLiteral("fetc:arr:curr?") : QStringLiteral("fetc:arr:volt?");
    if (blocks != kWaveRecordBlocks || offset != 0)
        q += QLatin1Char(' ') + QString::number(offset) + QLatin1Char(',') + QString::number(blocks);
    if (!newSyntax) q += oldSyntaxEnd ? QLatin1String(oldSyntaxEnd) : QLatin1String(";*wai");
    return q;
}

bool AcquireWaveforms(std::span<float> values, qint64 blocks, bool arm, int quantity, int phase, CaptureView& view,
                      const MeasProfile& m, RunOutcome* run)
{
    const QString failed = QString::fromLatin1(kWaveTransferError);
    // The buffers hold 16 blocks; the count is kept wide so that no size wraps.
    if (blocks < 1 || blocks > kWaveRecordBlocks || qsizetype(values.size()) < blocks * kWaveBlock) {
        view.SetStatusText(failed);
        return false;
    }
    const int n = int(blocks) * kWaveBlock;
    const QString retrieving = RetrievingText(quantity, phase);

    if (!SourceConnected()) {
        view.SetStatusText(retrieving);
        const std::vector<float> samples = SimulateSamples(CaptureSimulation(n, blocks, quantity, phase), &Rnd);
        std::copy(samples.begin(), samples.end(), values.begin());
        view.SetStatusText(QStringLiteral("Ready"));
        return true;
    }

    // A pass that has lost the source reads nothing more.
    if (ReadPass::LinkLost()) return false;
    // The capture sends through the run it belongs to; outside a run, through an outcome of its own that is
    // never begun: every command of the capture goes to unit 0, and its reads cover unit 0 alone.
    RunOutcome standalone;
    RunOutcome& own = run ? *run : standalone;
    bool whole = false;
    std::vector<float> samples;
    QString unreadable;   // why a block came that holds a sample that is no number
    try {
        WaitSeconds(0.1f);
        // The read of the units the run (or the capture) commanded: a flag whose entry has no number is named too.
        const RunErrors queued = own.ReadErrors();
        // A check the source did not answer ends the capture: nothing more is asked or armed.
        if (queued.IsLost()) throw CaptureLinkLost(queued.text);
        if (queued.IsRefused()) view.SourceErrors(queued);
        // The window's close stops the capture before its next command.
        if (view.StopRequested()) return false;
        if (!ArmAndSelect(own, view, arm, phase, m, failed)) return false;
        if (view.StopRequested()) return false;
        view.SetStatusText(retrieving);
        view.SetBusy(true);
        const InterfaceTraits link = SourceInterface();
        if (!link.present) throw ProgramError(0, QStringLiteral("The interface is not available."));
        const bool ascii = gAsciiTransfers;
        // The Airbus form on LAN asks for the trace buffer as set up, never with ";*wai", and reads
        // after half a second; only the blocks asked for are decoded.
        const bool lanForm = m.lanFetchFromTraceBuffer && link.code == InterfaceLan;
        const qint64 fetched = lanForm ? std::clamp<qint64>(gTraceBufSize, blocks, kWaveRecordBlocks) : blocks;
        const QString fetch = lanForm ? CaptureFetchQuery(quantity, gTraceBufOffset, gTraceBufSize, true)
                                      : CaptureFetchQuery(quantity, gTraceBufOffset, blocks, UsesNewSyntax(), m.oldSyntaxFetchEnd);
        BlockFetch request;
        request.query = fetch;
        if (m.siclTimeoutBeforeFetch && link.code == InterfaceSiclGpib)
            request.prepared = [] { SetSiclSessionTimeout(1000); };
        if (lanForm) request.settleSeconds = 0.5f;
        // Read by the block's header on every interface: a line silent for 3 s or "Abort Meas." ends it.
        request.read.maxBytes = BlockReplyLength(int(fetched) * kWaveBlock, ascii ? 8 : 4) + 2;
        request.read.text = ascii;
        request.read.aborted = [&view] { return view.AbortRequested(); };
        request.count = n;
        request.logHead = ascii ? 32 : 7;
        const FetchedBlock block = FetchBlock(0, request);
        // Not sent: another exchange was in progress (no fault of the source), or the source did not answer
        // the way back in step (it is lost).
        if (!block.notSent.isEmpty()) {
            if (block.loss.SourceLost()) throw CaptureLinkLost(NoWaveformDataTextOf(block.loss), block.loss);
            throw std::runtime_error(SentenceStart(FetchNotSentText(fetch, block.notSent)).toStdString() + ".");
        }
        if (block.loss.kind == LinkLoss::Kind::Closed && !block.replied)
            throw CaptureLinkLost(NoWaveformDataTextOf(block.loss), block.loss);
        if (block.writeFailed) {
            view.SetBusy(false);
            view.SetStatusText(QStringLiteral("ERROR: Error sending IEEE command"));
        } else {
            // No reply at all: the source stopped answering (an Abort ends the read quietly).
            if (!block.replied && !view.AbortRequested()) throw CaptureLinkLost(NoWaveformDataText(fetch), LinkLoss::Silent(fetch));
            if (m.lanDelayAfterReply && link.code == InterfaceLan && gCmdDelay > 0) Delay(float(gCmdDelay));
            {
                // Decoded into a scratch buffer: the samples change only when the whole block came, every
                // sample a number (and the source answered the error check after it).
                const DecodedBlock& decoded = block.block;
                if (decoded.status == BlockStatus::Whole) {
                    samples = decoded.samples;
                    whole = true;
                } else if (decoded.status == BlockStatus::Unreadable) {
                    // A sample that is no number is named, and nothing of the block is taken.
                    unreadable = QStringLiteral("The waveform data could not be read: ") + UnreadableSampleText(decoded, n) +
                                 QLatin1Char('.');
                }
            }
        }
        view.SetBusy(false);
        WaitSeconds(0.1f);
        // The serial read clears the status itself once the reply is in.
        if (link.code != InterfaceRs232) {
            own.SendNoCheck(0, QStringLiteral("*cls"));
            own.SendNoCheck(0, QStringLiteral("*cls"));
        }
        // The read after the "*cls" pair only empties the queue: what it holds is dropped, and a check the
        // source did not answer ends the capture.
        const RunErrors emptied = DiscardRunErrors({0});
        if (emptied.IsLost()) throw CaptureLinkLost(emptied.text);
        if (whole) std::copy(samples.begin(), samples.end(), values.begin());
    } catch (const CaptureLinkLost& e) {
        // Named in the status here, and in the report of the measurement pass this capture belongs to; nothing
        // more goes to the source.
        view.SetBusy(false);
        if (e.loss.Lost()) ReadPass::NoteLoss(e.loss);
        view.SetStatusText(e.text);
        return false;
    } catch (const ProgramError& e) {
        view.SetBusy(false);
        view.SetStatusText(e.Description());
        whole = false;
    } catch (const std::exception& e) {
        view.SetBusy(false);
        view.SetStatusText(QString::fromStdString(e.what()));
        whole = false;
    }
    view.SetStatusText(whole ? QStringLiteral("Ready") : !unreadable.isEmpty() ? unreadable : failed);
    return whole;
}
