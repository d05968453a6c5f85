// A waveform transfer's writes (ExchangeTransfer) and a block fetch (FetchBlock), each one step onto the wire.
#include "io/exchange.h"

#include "io/busmonitor.h"
#include "io/busypointer.h"
#include "core/globals.h"
#include "io/lantransport.h"
#include "io/lostlink.h"
#include "core/host.h"
#include "io/owedreply.h"
#include "io/readpass.h"
#include "io/replyread.h"
#include "io/retry.h"
#include "core/scopedflag.h"
#include "io/streamtransport.h"
#include "io/transport.h"
#include "io/transportsteps.h"
#include "io/interfaceobjects.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/system/checkednumber.h"
#include "platform/system/leadingnumber.h"
#include "platform/events/windowlifetime.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "io/exchangeparts.h"
#include "io/wirestep.h"

using namespace wire;

ExchangeTransfer::ExchangeTransfer()
    : mAdmission(AdmitToWire(WirePurpose::WindowCode)),
      mOwnerRefusal(mAdmission.Refusal()),
      mRefused(!mOwnerRefusal.isEmpty() || [this] {
          DrainQueue();
          // The lock box is ticked before the hold: its lock is a step of its own.
          if (const Transport* t = SourceTransport(); t && !mAdmission.Released() && t->Traits().transferTicksFrontPanelLock &&
                                                      !panelHost().FrontPanelLockTicked())
              panelHost().TickFrontPanelLock();
          return ExchangeInUse();
      }()),
      mHold(std::move(mAdmission))
{
}

void ExchangeTransfer::RaiseWhenRefused() const
{
    if (!mOwnerRefusal.isEmpty()) throw ProgramError(0, QStringLiteral("The waveform was not sent. ") + mOwnerRefusal);
    if (mRefused)
        throw ProgramError(0, QStringLiteral("The waveform was not sent: ") + QLatin1String(kExchangeInUseReason) + QLatin1Char('.'));
}

ExchangeTransfer::~ExchangeTransfer() = default;

bool ExchangeTransfer::HasSource() const { return SourceTransport() != nullptr; }

void ExchangeTransfer::CutBetweenCommands()
{
    // The transfer holds the exchange as one step of its own: the operator's power cut asked meanwhile goes out
    // between two of its whole commands.
    CutPowerBetweenQueries();
}

namespace wire {
// One write of a transfer; the failure the interface gave up on is shown, also when the write raises.
// Released (before the transfer or since): nothing is written.
void TransferWrite(const ExchangeHold& hold, const std::function<void(Transport&)>& write)
{
    Transport* transport = SourceTransport();
    if (!transport || !hold.StillGoes()) return;
    NoteRunUnchecked(*transport);
    try {
        write(*transport);
    } catch (const ProgramError&) {
        ReportWriteFailure(transport);
        throw;
    }
    ReportWriteFailure(transport);
}
} // namespace wire

void ExchangeTransfer::Write(const QString& command)
{
    RaiseWhenRefused();
    CutBetweenCommands();
    TransferWrite(mHold, [&](Transport& t) { TransportSteps(t).WriteTransfer(command); });
}

void ExchangeTransfer::WritePiece(const QString& piece)
{
    RaiseWhenRefused();
    if (!mMidCommand) CutBetweenCommands();
    mMidCommand = true;
    TransferWrite(mHold, [&](Transport& t) { TransportSteps(t).WriteTransferPiece(piece); });
}

void ExchangeTransfer::WriteLastPiece(const QString& piece)
{
    RaiseWhenRefused();
    if (!mMidCommand) CutBetweenCommands();
    mMidCommand = false;
    TransferWrite(mHold, [&](Transport& t) { TransportSteps(t).WriteTransferLastPiece(piece); });
}

// ---- Block fetch.

QString FetchNotSentText(const QString& query, const QString& why)
{
    return QStringLiteral("the fetch \"") + query + QStringLiteral("\" was not sent: ") + why;
}

FetchedBlock FetchBlock(int offset, const BlockFetch& fetch)
{
    FetchedBlock out;
    if (ReadPass::Skipping()) return out;
    Transport* const transport = SourceTransport(offset);
    if (!transport) return out;
    WireAdmission admitted = AdmitToWire(WirePurpose::WindowCode);
    if (admitted.Released()) return out;
    if (!admitted.Refusal().isEmpty()) {
        out.notSent = admitted.Refusal();
        return out;
    }
    DrainQueue();
    // A handler run inside another step's wait: the fetch would have to wait for that step, which sits
    // below it on the stack.
    if (ExchangeInUse()) {
        out.notSent = QString::fromLatin1(kExchangeInUseReason);
        return out;
    }
    EnsureRemote(transport);
    // Commands queued meanwhile go out when the fetch ends, however it ends.
    const ExchangeHold hold(std::move(admitted));
    if (!hold.Held()) return out;
    gRetryOnce = false;
    try {
        if (!BringBackInStep(*transport, offset, qMax(fetch.read.idleMs, 0))) {
            out.loss = NotInStepLoss(*transport, fetch.query);
            out.notSent = out.loss.kind == LinkLoss::Kind::Closed ? ConnectionClosedText() : QString::fromLatin1(kNotInStepReason);
            ReadPass::NoteLoss(out.loss);
            return out;
        }
    } catch (const ProgramError& e) {
        ReportExchangeError(e);
        out.notSent = e.Description();
        return out;
    }
    TransportSteps(*transport).PrepareBlockRead();
    if (fetch.prepared) fetch.prepared();
    try {
        LogBusCommand(fetch.query);
        TransportSteps(*transport).WritePlain(fetch.query);
    } catch (const ProgramError& e) {
        ReportWriteFailure(transport);
        ReportExchangeError(e);
        out.writeFailed = true;
        return out;
    }
    ReportWriteFailure(transport);
    if (TransportSteps(*transport).LastWriteFailed()) {
        out.writeFailed = true;
        return out;
    }
    BlockRead read = fetch.read;
    read.query = fetch.query;
    OwedReply owed;
    owed.query = fetch.query;
    owed.block = true;
    owed.waitMs = read.idleMs;
    owed.maxBytes = read.maxBytes;
    // Owed from its write on: the settle wait and the read can raise.
    OwedNote note(*transport, owed);
    if (fetch.settleSeconds > 0) WaitSeconds(fetch.settleSeconds);
    const BlockAnswer answer = TransportSteps(*transport).ReadBlock(read);
    const bool whole = !answer.failure && ReplyCameWhole(answer.data, answer.end, true);
    if (answer.waitMs > 0) owed.waitMs = answer.waitMs;
    owed.maxWaitMs = answer.maxWaitMs;
    owed.busTimeout = answer.busTimeout;
    owed.received = answer.data;
    note.Ended(whole, owed);
    if (answer.failure) throw *answer.failure;
    // The code's own bound: the caller says it where it says its other failures; the rest is owed.
    if (answer.end == ReadEnd::Full)
        throw ProgramError(ErrReplyTooLong, QStringLiteral("Reply too long: ") + answer.tooLong, QStringLiteral("FetchBlock"));
    if (!whole) out.loss = transport->IsOpen() ? LinkLoss::Silent(fetch.query) : LinkLoss::Closed(fetch.query);
    // The status is cleared for the next exchange where the interface wants it.
    if (transport->Traits().clearsStatusAfterBlock) {
        for (int i = 0; i < 2; ++i) {
            try {
                LogBusCommand(QStringLiteral("*cls"));
                TransportSteps(*transport).WritePlain(QStringLiteral("*cls"));
                ReportWriteFailure(transport);
            } catch (const ProgramError& e) {
                ReportExchangeError(e);
            }
        }
        NoteQueueCleared(*transport);
    }
    out.replied = !answer.data.isEmpty();
    out.complete = whole;
    if (out.replied && fetch.logHead != 0) LogBusCommand(QString::fromLatin1(fetch.logHead < 0 ? answer.data : answer.data.left(fetch.logHead)));
    if (out.replied) out.block = DecodeSampleBlock(answer.data, fetch.read.text, fetch.first, fetch.count);
    return out;
}
