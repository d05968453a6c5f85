// The Interface window's lines (TerminalStep): one step onto the wire for as long as the window talks.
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
#include "io/interfaceobjects.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"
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

// ---- The Interface window's exchange.

namespace wire {
TerminalAnswer TalkInStep(Transport* transport, const QString& logged, const QByteArray& bytes, bool query,
                          int timeoutMs, const std::function<void()>& afterWrite);
} // namespace wire

// Refused under another window's run, as every way onto the wire is, once the source was released, and inside
// another step's wait.
TerminalStep::TerminalStep()
    : mStep([]() -> std::optional<WireStep> {
          WireAdmission admitted = AdmitToWire(WirePurpose::WindowCode);
          if (!admitted.Goes()) return std::nullopt;
          DrainQueue();
          if (Queueing()) return std::nullopt;
          return std::move(admitted).Open();
      }())
{
    mRefused = !mStep;
}

TerminalStep::~TerminalStep()
{
    if (mRefused) return;
    mStep.reset();
    DrainQueue();
}

TerminalAnswer TerminalStep::Talk(const QString& logged, const QByteArray& bytes, bool query, int timeoutMs,
                                  const std::function<void()>& afterWrite)
{
    TerminalAnswer answer;
    if (mRefused) {
        answer.refused = true;
        return answer;
    }
    Transport* const transport = SourceTransport();
    if (!transport) return answer;
    if (!mStep->StillGoes()) {
        answer.refused = true;
        return answer;
    }
    return TalkInStep(transport, logged, bytes, query, timeoutMs, afterWrite);
}

namespace wire {

TerminalAnswer TalkInStep(Transport* transport, const QString& logged, const QByteArray& bytes, bool query,
                          int timeoutMs, const std::function<void()>& afterWrite)
{
    TerminalAnswer answer;
    // Command or query alike: the line goes out on a link in step, so that the check after it is its own. The
    // way back waits as long as the error check would (a socket: its time-out).
    int wayBackMs = qMax(timeoutMs, kErrorCheckSeconds * 1000);
    if (transport->Traits().byteStream && transport->InterfaceCode() != InterfaceRs232) wayBackMs = qMax(wayBackMs, gLanTimeout);
    if (!BringBackInStep(*transport, 0, wayBackMs)) {
        answer.notInStep = true;
        answer.loss = NotInStepLoss(*transport, logged);
        return answer;
    }
    LogBusCommand(logged);
    if (transport->Traits().byteStream) transport->DiscardInput();
    if (!transport->Send(bytes)) {
        answer.sendFailed = true;
        return answer;
    }
    NoteCommandWritten(*transport, logged);
    // A query's reply is owed from its write until its read ends whole (the waits after the write included):
    // a serial line waits for its first byte, then 1 s from it; a socket its time-out after the receive delay;
    // a bus its time-out as it stands.
    ReplyWait wait;
    if (transport->InterfaceCode() == InterfaceRs232) {
        wait.firstByteMs = timeoutMs;
        wait.waitMs = 1000;
    } else {
        if (gLanTimeout == 0) gLanTimeout = 10000;
        wait.waitMs = transport->Traits().byteStream ? gLanTimeout : timeoutMs;
    }
    OwedReply owed;
    owed.query = logged;
    owed.waitMs = qMax(wait.waitMs, wait.firstByteMs);
    std::optional<OwedNote> note;
    if (query) note.emplace(*transport, owed);
    if (afterWrite) afterWrite();
    if (!query) return answer;
    const ReplyRead read = ReadWholeReply(*transport, wait);
    owed.received = read.data;
    note->Ended(read.whole, owed);
    // Another line behind the reply is input nobody asked for: the next step brings the link back in step.
    if (read.linesBehind) NoteRepliesBehind(*transport);
    answer.reply = QString::fromLatin1(ReplyLineText(read.data));
    // A bus read that failed with no number of its own is the library's I/O error.
    answer.busError = read.failureNumber != 0 || read.whole || transport->Traits().byteStream ? read.failureNumber : I_ERR_IO;
    if (!read.whole && !read.tooLong)
        answer.loss = transport->IsOpen() || transport->Traits().repliesOutliveTheConnection ? LinkLoss::Silent(logged, read.failure)
                                                                                       : LinkLoss::Closed(logged);
    if (transport->Traits().byteStream) answer.silent = !read.whole && read.data.isEmpty() && transport->InterfaceCode() == InterfaceRs232;
    else answer.readFailed = !read.whole;
    // What the window shows is shown in the bus monitor too (not a silent line, nor a bus read that failed).
    if (!answer.silent && !(answer.readFailed && transport->InterfaceCode() == InterfaceNiGpib)) LogBusResponse(answer.reply);
    return answer;
}

} // namespace wire
