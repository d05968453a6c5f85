#include "io/gpibtransport.h"

#include "core/globals.h"
#include "io/gpibtext.h"
#include "io/replyread.h"
#include "io/retry.h"
#include "io/streamtransport.h"
#include "io/waits.h"
#include "io/wirestep.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"

bool NiGpibTransport::Send(const QByteArray& bytes)
{
    RequireWireStep(LinkName());
    ::Send(mBoard, mAddress, bytes, Gpib::NLend);
    return !(ibsta & Gpib::ERR);
}

QByteArray BusTransport::ReceiveRaw(int, bool* complete)
{
    const ReplyRead read = ReadWholeReply(*this, ReplyWait{}, {}, true);
    if (complete) *complete = read.whole;
    return read.data;
}

QByteArray BusTransport::ReceiveLine(int, bool* complete)
{
    const ReplyRead read = ReadWholeReply(*this, ReplyWait{}, {});
    if (complete) *complete = read.whole;
    return ReplyLineText(read.data);
}

QString NiGpibTransport::LinkName() const { return QStringLiteral("gpib %1,%2").arg(mBoard).arg(mAddress); }

bool SiclTransport::Send(const QByteArray& bytes)
{
    RequireWireStep(LinkName());
    iwrite(mSession, bytes, bytes.size(), 1);
    return true;
}

QString SiclTransport::LinkName() const
{
    return mAddress.isEmpty() ? QStringLiteral("sicl session %1").arg(mSession) : QStringLiteral("sicl ") + mAddress;
}

// ---- The exchange's steps ------------------------------------------------------------------------------

namespace {

bool GpibFailed() { return (ibsta & Gpib::ERR) != 0; }

// The box of a failed bus step: its text and the status of the last call.
QString GpibFailureText(const char* text)
{
    QString prompt = QString::fromLatin1(text);
    return prompt + GpibStatusText() + GpibErrorText() + GpibCountText();
}

// Multi-unit systems: the units at the next two addresses stop what they run when the panel is locked.
void AbortFurtherUnits(QStringList& failures)
{
    ::Send(gGpibBoard, gSourceAddress + 1, "ABORT", Gpib::NLend);
    if (GpibFailed()) failures << GpibFailureText("Error Locking Front Panel for phase B.");
    ::Send(gGpibBoard, gSourceAddress + 2, "ABORT", Gpib::NLend);
    if (GpibFailed()) failures << GpibFailureText("Error Locking Front Panel for phase C.");
}

int NiTimeoutCode(int seconds)
{
    if (seconds <= 3) return Gpib::T3s;
    if (seconds <= 10) return Gpib::T10s;
    return Gpib::T30s;
}

int SiclTimeoutMs(int seconds)
{
    if (seconds <= 3) return 3000;
    if (seconds <= 10) return 10000;
    return 30000;
}

QByteArray Wire(const QString& text) { return text.toLatin1(); }

// How an NI-488.2 read of `room` bytes ended, from the status the call left: the time-out or another failure
// (ERR), the device's END, a full buffer, or the library's end-of-string character (a read that stopped
// short of its room without END or an error).
ReadEnd NiReadEnd(qsizetype count, qsizetype room)
{
    if (GpibFailed()) return (ibsta & Gpib::TIMO) ? ReadEnd::TimedOut : ReadEnd::Failed;
    if (ibsta & Gpib::END) return ReadEnd::End;
    if (count >= room) return ReadEnd::Full;
    return ReadEnd::End;
}

// How an `iread` ended, from its reason.
ReadEnd SiclReadEnd(int reason)
{
    if (reason & (I_TERM_END)) return ReadEnd::End;
    if (reason & I_TERM_CHR) return ReadEnd::LineFeed;
    if (reason & I_TERM_MAXCNT) return ReadEnd::Full;
    return ReadEnd::End;
}

void SetSiclTimeout(int session, int ms)
{
    try {
        itimeout(session, ms);
    } catch (const ProgramError&) {
        // The library refused the setting: the read keeps the time-out it had.
    }
}

} // namespace

QString NiGpibTransport::WriteChecked(const QString& command)
{
    const bool ok = Send(Wire(command));
    Delay(float(gCmdDelay));
    return ok ? QString() : QString::fromLatin1(kIeeeSendFailure);
}

void NiGpibTransport::WritePlain(const QString& command)
{
    RequireWireStep(LinkName());
    ::Send(mBoard, mAddress, Wire(command), Gpib::NLend);
    mLastWriteFailed = GpibFailed();
}

bool NiGpibTransport::WriteQuery(const QString& query)
{
    gWriteCount = int16_t(query.size() + 1);
    return Send(Wire(query));
}

ReplyWait NiGpibTransport::AwaitReply(const QString&, int timeoutSeconds)
{
    ReplyWait wait;
    const bool longTimeout = timeoutSeconds > 2;
    wait.busTimeout = longTimeout ? NiTimeoutCode(timeoutSeconds) : 0;
    wait.waitMs = Gpib::TimeoutMs(longTimeout ? wait.busTimeout : Gpib::T1s);
    BeginRead(wait);
    if (gCmdDelay > 0) Delay(float(gCmdDelay));
    return wait;
}

ReadPiece NiGpibTransport::ReadReply(const ReplyWait&, qsizetype room, bool)
{
    ReadPiece piece;
    QByteArray buffer(room, ' ');
    ::Receive(mBoard, mAddress, buffer, mTermination);
    const qsizetype count = qsizetype(qBound<long>(0L, ibcnt, long(buffer.size())));
    piece.data = buffer.left(count);
    piece.end = NiReadEnd(count, room);
    return piece;
}

void NiGpibTransport::BeginRead(const ReplyWait& wait)
{
    if (wait.busTimeout) ibtmo(mBoard, wait.busTimeout);
}

void NiGpibTransport::EndRead(const ReplyWait& wait)
{
    if (wait.busTimeout) ibtmo(mBoard, Gpib::T1s);
}

void NiGpibTransport::WriteMeasurement(const QString& command)
{
    RequireWireStep(LinkName());
    QString wire = command;
    if (!UsesNewSyntax()) wire += QLatin1Char(' ');
    // The measurement windows address the first board.
    ::Send(0, mAddress, Wire(wire), Gpib::NLend);
    Delay(float(gCmdDelay));
}

void NiGpibTransport::WriteTransfer(const QString& command)
{
    RequireWireStep(LinkName());
    ::Send(mBoard, mAddress, command, Gpib::NLend);
    if (GpibFailed()) throw ProgramError(iberr, QStringLiteral("GPIB write failed.") + GpibErrorText());
}

void NiGpibTransport::WriteTransferPiece(const QString& piece)
{
    RequireWireStep(LinkName());
    ::Send(mBoard, mAddress, piece, Gpib::NULLend);
    if (GpibFailed()) throw ProgramError(iberr, QStringLiteral("GPIB write failed.") + GpibErrorText());
}

void NiGpibTransport::WriteTransferLastPiece(const QString& piece) { WriteTransfer(piece + QLatin1Char(' ')); }

QStringList NiGpibTransport::LockFrontPanel(bool furtherUnits, bool* stop)
{
    RequireWireStep(LinkName());
    QStringList failures;
    *stop = false;
    EnableRemote(mBoard, {mAddress, Gpib::NOADDR});
    if (GpibFailed()) {
        *stop = true;
        return failures;
    }
    ::Send(mBoard, mAddress, "ABORT ", Gpib::NLend);
    if (GpibFailed()) {
        failures << GpibFailureText("Error Locking Front Panel.");
        *stop = true;
        return failures;
    }
    if (furtherUnits) AbortFurtherUnits(failures);
    return failures;
}

QStringList NiGpibTransport::UnlockFrontPanel(bool* stop)
{
    RequireWireStep(LinkName());
    *stop = false;
    EnableLocal(mBoard, {mAddress, Gpib::NOADDR});
    if (GpibFailed()) {
        *stop = true;
        return {GpibFailureText("Error finding all listeners.")};
    }
    return {};
}

void NiGpibTransport::ReturnToLocal()
{
    RequireWireStep(LinkName());
    EnableLocal(mBoard, {mAddress, Gpib::NOADDR});
}

QString SiclTransport::WriteChecked(const QString& command)
{
    WritePlain(command);
    Delay(float(gCmdDelay));
    return {};
}

void SiclTransport::WritePlain(const QString& command)
{
    RequireWireStep(LinkName());
    gWriteCount = int16_t(command.size() + 1);
    RunWithRetry([&] { iwrite(mSession, Wire(command) + '\n', gWriteCount, 1); });
}

bool SiclTransport::WriteQuery(const QString& query)
{
    WritePlain(query);
    return true;
}

ReplyWait SiclTransport::AwaitReply(const QString&, int timeoutSeconds)
{
    ReplyWait wait;
    const bool longTimeout = timeoutSeconds > 2;
    wait.busTimeout = longTimeout ? SiclTimeoutMs(timeoutSeconds) : 0;
    wait.waitMs = longTimeout ? wait.busTimeout : 1000;
    if (longTimeout) RunWithRetry([&] { itimeout(mSession, wait.busTimeout); });
    if (gCmdDelay > 0) Delay(float(gCmdDelay));
    return wait;
}

ReadPiece SiclTransport::ReadReply(const ReplyWait&, qsizetype room, bool first)
{
    ReadPiece piece;
    QByteArray buffer(room, ' ');
    qsizetype count = 0;
    int reason = 0;
    const auto readOnce = [&] { iread(mSession, buffer, room, &reason, &count); };
    try {
        // The reply's first read is retried once, as every step of the exchange is.
        if (first) RunWithRetry(readOnce);
        else readOnce();
    } catch (const ProgramError& e) {
        piece.end = e.Number() == I_ERR_TIMEOUT ? ReadEnd::TimedOut : ReadEnd::Failed;
        piece.failure = e.Description();
        piece.failureNumber = e.Number();
        return piece;
    }
    piece.data = buffer.left(qBound<qsizetype>(0, count, buffer.size()));
    piece.end = SiclReadEnd(reason);
    return piece;
}

void SiclTransport::BeginRead(const ReplyWait& wait)
{
    if (wait.busTimeout) SetSiclTimeout(mSession, wait.busTimeout);
}

void SiclTransport::EndRead(const ReplyWait& wait)
{
    if (wait.busTimeout) SetSiclTimeout(mSession, 1000);
}

void SiclTransport::WriteTransfer(const QString& command)
{
    RequireWireStep(LinkName());
    const QByteArray data = Wire(command) + '\n';
    gWriteCount = int16_t(qMin<qsizetype>(data.size(), 32767));
    iwrite(mSession, data, data.size(), 1);
}

void SiclTransport::WriteTransferPiece(const QString& piece)
{
    RequireWireStep(LinkName());
    const QByteArray data = Wire(piece);
    gWriteCount = int16_t(qMin<qsizetype>(data.size(), 32767));
    iwrite(mSession, data, data.size(), 0);
}

QStringList SiclTransport::LockFrontPanel(bool furtherUnits, bool* stop)
{
    RequireWireStep(LinkName());
    QStringList failures;
    *stop = false;
    iremote(mSession);
    iwrite(mSession, QByteArrayLiteral("abort\n"), 6, 1);
    if (furtherUnits) AbortFurtherUnits(failures);
    return failures;
}

QStringList SiclTransport::UnlockFrontPanel(bool* stop)
{
    RequireWireStep(LinkName());
    *stop = false;
    ilocal(mSession);
    return {};
}

void SiclTransport::ReturnToLocal()
{
    RequireWireStep(LinkName());
    ilocal(mSession);
}

// ---- Block replies --------------------------------------------------------------------------------------

namespace {
// A block read into a buffer of blanks: room for the whole reply and the line feed after it, so that no
// part of the reply is left behind for the next query.
QByteArray BlockBuffer(const BlockRead& read) { return QByteArray(read.maxBytes + 1, ' '); }
} // namespace

void NiGpibTransport::PrepareBlockRead() { ibtmo(mBoard, Gpib::T3s); }

BlockAnswer NiGpibTransport::ReadBlock(const BlockRead& read)
{
    BlockAnswer answer;
    answer.busTimeout = Gpib::T3s;
    QByteArray buffer = BlockBuffer(read);
    ::Receive(mBoard, mAddress, buffer, read.text ? 1 : Gpib::STOPend);
    const qsizetype count = qsizetype(qBound<long>(0L, ibcnt, long(buffer.size())));
    answer.data = buffer.left(count);
    answer.end = NiReadEnd(count, buffer.size());
    if (answer.end == ReadEnd::Full) answer.tooLong = QStringLiteral("more than %1 bytes").arg(read.maxBytes);
    ibtmo(mBoard, Gpib::T1s);
    return answer;
}

void SiclTransport::PrepareBlockRead() { itimeout(mSession, 3000); }

BlockAnswer SiclTransport::ReadBlock(const BlockRead& read)
{
    BlockAnswer answer;
    answer.busTimeout = 3000;
    QByteArray buffer = BlockBuffer(read);
    qsizetype count = 0;
    int reason = 0;
    try {
        iread(mSession, buffer, buffer.size(), &reason, &count);
    } catch (const ProgramError& e) {
        answer.failure = e;
        try {
            itimeout(mSession, 1000);
        } catch (const ProgramError&) {
        }
        return answer;
    }
    itimeout(mSession, 1000);
    answer.end = SiclReadEnd(reason);
    if (answer.end == ReadEnd::Full) answer.tooLong = QStringLiteral("more than %1 bytes").arg(read.maxBytes);
    answer.data = buffer.left(qBound<qsizetype>(0, count, buffer.size()));
    return answer;
}

// ---- A reply owed -----------------------------------------------------------------------------------------

bool NiGpibTransport::ClearDevice()
{
    RequireWireStep(LinkName());
    DevClear(mBoard, mAddress);
    return true;
}

bool SiclTransport::ClearDevice()
{
    RequireWireStep(LinkName());
    try {
        iclear(mSession);
        return true;
    } catch (const ProgramError&) {
        // A library without the device clear: what is left of the reply stays where it is.
        return false;
    }
}
