#include "io/gpibtransport.h"

#include "core/globals.h"
#include "io/gpibtext.h"
#include "io/retry.h"
#include "io/streamtransport.h"
#include "io/waits.h"
#include "platform/clock.h"
#include "platform/gpib/gpib.h"

bool NiGpibTransport::Send(const QByteArray& bytes)
{
    ::Send(mBoard, mAddress, bytes, Gpib::NLend);
    return !(ibsta & Gpib::ERR);
}

QByteArray NiGpibTransport::ReceiveRaw(int, bool* complete)
{
    QByteArray buffer(mBufferSize, ' ');
    ::Receive(mBoard, mAddress, buffer, mTermination);
    const bool ok = !(ibsta & Gpib::ERR);
    if (complete) *complete = ok;
    if (!ok) return {};
    return buffer.left(qsizetype(qBound<long>(0L, ibcnt, long(buffer.size()))));
}

QByteArray NiGpibTransport::ReceiveLine(int timeoutMs, bool* complete)
{
    QByteArray data = ReceiveRaw(timeoutMs, complete);
    const qsizetype lf = data.indexOf('\n');
    if (lf >= 0) data.truncate(lf);
    return data;
}

bool SiclTransport::Send(const QByteArray& bytes)
{
    iwrite(mSession, bytes, bytes.size(), 1);
    return true;
}

QByteArray SiclTransport::ReceiveRaw(int, bool* complete)
{
    QByteArray buffer(mBufferSize, ' ');
    qsizetype count = 0;
    int reason = 0;
    iread(mSession, buffer, mBufferSize, &reason, &count);
    if (complete) *complete = true;
    return buffer.left(qBound<qsizetype>(0, count, buffer.size()));
}

QByteArray SiclTransport::ReceiveLine(int timeoutMs, bool* complete)
{
    QByteArray data = ReceiveRaw(timeoutMs, complete);
    const qsizetype lf = data.indexOf('\n');
    // Without a line feed the reply is not whole: nothing usable came.
    if (lf < 0) {
        if (complete) *complete = false;
        return {};
    }
    return data.left(lf);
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

// The most reads the rest of an owed reply takes (each bounded by the bus's time-out).
constexpr int kMaxOwedReads = 64;

// Whether an owed reply is whole once a read of the bus ended with the device's end of message: a
// block only when its header's count has come (a block whose header was lost ends at that end too).
bool BusReplyWhole(const OwedReply& owed)
{
    if (!owed.block) return true;
    const qint64 size = DefiniteBlockSize(owed.received);
    return size < 0 || (size > 0 && owed.received.size() >= size);
}

// Room for the rest of an owed reply.
qsizetype OwedRoom(const OwedReply& owed, int bufferSize)
{
    return qMax<qsizetype>(owed.maxBytes + 1 - owed.received.size(), bufferSize);
}

} // namespace

int NiGpibTransport::InterfaceCode() const { return InterfaceNiGpib; }

QString NiGpibTransport::WriteChecked(const QString& command)
{
    const bool ok = Send(Wire(command));
    Delay(float(gCmdDelay));
    return ok ? QString() : QString::fromLatin1(kIeeeSendFailure);
}

void NiGpibTransport::WritePlain(const QString& command)
{
    ::Send(mBoard, mAddress, Wire(command), Gpib::NLend);
    mLastWriteFailed = GpibFailed();
}

QueryAnswer NiGpibTransport::Query(const QString& query, int timeoutSeconds)
{
    QueryAnswer answer;
    gWriteCount = int16_t(query.size() + 1);
    if (!Send(Wire(query))) return answer;
    answer.written = true;
    const bool longTimeout = timeoutSeconds > 2;
    if (longTimeout) ibtmo(mBoard, NiTimeoutCode(timeoutSeconds));
    answer.busTimeout = longTimeout ? NiTimeoutCode(timeoutSeconds) : 0;
    if (gCmdDelay > 0) Delay(float(gCmdDelay));
    answer.reply = QString::fromLatin1(ReceiveLine(0, &answer.whole));
    if (longTimeout) ibtmo(mBoard, Gpib::T1s);
    return answer;
}

void NiGpibTransport::WriteMeasurement(const QString& command)
{
    QString wire = command;
    if (!UsesNewSyntax()) wire += QLatin1Char(' ');
    // The measurement windows address the first board.
    ::Send(0, mAddress, Wire(wire), Gpib::NLend);
    Delay(float(gCmdDelay));
}

void NiGpibTransport::WriteTransfer(const QString& command)
{
    ::Send(mBoard, mAddress, command, Gpib::NLend);
    if (GpibFailed()) throw ProgramError(iberr, QStringLiteral("GPIB write failed.") + GpibErrorText());
}

void NiGpibTransport::WriteTransferPiece(const QString& piece)
{
    ::Send(mBoard, mAddress, piece, Gpib::NULLend);
    if (GpibFailed()) throw ProgramError(iberr, QStringLiteral("GPIB write failed.") + GpibErrorText());
}

void NiGpibTransport::WriteTransferLastPiece(const QString& piece) { WriteTransfer(piece + QLatin1Char(' ')); }

QStringList NiGpibTransport::LockFrontPanel(bool furtherUnits, bool* stop)
{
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
    *stop = false;
    EnableLocal(mBoard, {mAddress, Gpib::NOADDR});
    if (GpibFailed()) {
        *stop = true;
        return {GpibFailureText("Error finding all listeners.")};
    }
    return {};
}

void NiGpibTransport::ReturnToLocal() { EnableLocal(mBoard, {mAddress, Gpib::NOADDR}); }

int SiclTransport::InterfaceCode() const { return InterfaceSiclGpib; }

QString SiclTransport::WriteChecked(const QString& command)
{
    WritePlain(command);
    Delay(float(gCmdDelay));
    return {};
}

void SiclTransport::WritePlain(const QString& command)
{
    gWriteCount = int16_t(command.size() + 1);
    RunWithRetry([&] { iwrite(mSession, Wire(command) + '\n', gWriteCount, 1); });
}

QueryAnswer SiclTransport::Query(const QString& query, int timeoutSeconds)
{
    QueryAnswer answer;
    WritePlain(query);
    answer.written = true;
    const bool longTimeout = timeoutSeconds > 2;
    if (longTimeout) RunWithRetry([&] { itimeout(mSession, SiclTimeoutMs(timeoutSeconds)); });
    answer.busTimeout = longTimeout ? SiclTimeoutMs(timeoutSeconds) : 0;
    if (gCmdDelay > 0) Delay(float(gCmdDelay));
    try {
        answer.reply = QString::fromLatin1(RunWithRetry([&] { return ReceiveLine(0, &answer.whole); }));
    } catch (const ProgramError& e) {
        // Written and not read: put the normal time-out back; the exchange reports the failure.
        answer.failure = e;
        if (longTimeout) {
            try {
                itimeout(mSession, 1000);
            } catch (const ProgramError&) {
            }
        }
        return answer;
    }
    if (longTimeout) RunWithRetry([&] { itimeout(mSession, 1000); });
    return answer;
}

void SiclTransport::WriteTransfer(const QString& command)
{
    const QByteArray data = Wire(command) + '\n';
    gWriteCount = int16_t(qMin<qsizetype>(data.size(), 32767));
    iwrite(mSession, data, data.size(), 1);
}

void SiclTransport::WriteTransferPiece(const QString& piece)
{
    const QByteArray data = Wire(piece);
    gWriteCount = int16_t(qMin<qsizetype>(data.size(), 32767));
    iwrite(mSession, data, data.size(), 0);
}

QStringList SiclTransport::LockFrontPanel(bool furtherUnits, bool* stop)
{
    QStringList failures;
    *stop = false;
    iremote(mSession);
    iwrite(mSession, QByteArrayLiteral("abort\n"), 6, 1);
    if (furtherUnits) AbortFurtherUnits(failures);
    return failures;
}

QStringList SiclTransport::UnlockFrontPanel(bool* stop)
{
    *stop = false;
    ilocal(mSession);
    return {};
}

void SiclTransport::ReturnToLocal() { ilocal(mSession); }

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
    answer.complete = !GpibFailed();
    const qsizetype count = qsizetype(qBound<long>(0L, ibcnt, long(buffer.size())));
    answer.data = buffer.left(count);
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
    answer.complete = true;
    answer.data = buffer.left(qBound<qsizetype>(0, count, buffer.size()));
    return answer;
}

// ---- A reply owed -----------------------------------------------------------------------------------------

bool NiGpibTransport::ReadOwedRest(OwedReply& owed)
{
    if (owed.busTimeout) ibtmo(mBoard, owed.busTimeout);
    bool whole = false;
    for (int reads = 0; reads < kMaxOwedReads && !whole; ++reads) {
        QByteArray buffer(OwedRoom(owed, mBufferSize), ' ');
        ::Receive(mBoard, mAddress, buffer, Gpib::STOPend);
        if (GpibFailed()) break;
        const qsizetype count = qsizetype(qBound<long>(0L, ibcnt, long(buffer.size())));
        owed.received += buffer.left(count);
        whole = BusReplyWhole(owed);
        if (count == 0) break;
    }
    if (owed.busTimeout) ibtmo(mBoard, Gpib::T1s);
    return whole;
}

bool NiGpibTransport::ClearDevice()
{
    DevClear(mBoard, mAddress);
    return true;
}

bool SiclTransport::ReadOwedRest(OwedReply& owed)
{
    auto setTimeout = [this](int ms) {
        try {
            itimeout(mSession, ms);
        } catch (const ProgramError&) {
        }
    };
    if (owed.busTimeout) setTimeout(owed.busTimeout);
    bool whole = false;
    for (int reads = 0; reads < kMaxOwedReads && !whole; ++reads) {
        QByteArray buffer(OwedRoom(owed, mBufferSize), ' ');
        qsizetype count = 0;
        int reason = 0;
        try {
            iread(mSession, buffer, buffer.size(), &reason, &count);
        } catch (const ProgramError&) {
            break;
        }
        owed.received += buffer.left(qBound<qsizetype>(0, count, buffer.size()));
        // A read that stopped at a full buffer has not reached the end of the message.
        whole = (reason & I_TERM_MAXCNT) == 0 && BusReplyWhole(owed);
        if (count == 0) break;
    }
    if (owed.busTimeout) setTimeout(1000);
    return whole;
}

bool SiclTransport::ClearDevice()
{
    try {
        iclear(mSession);
        return true;
    } catch (const ProgramError&) {
        // A library without the device clear: what is left of the reply stays where it is.
        return false;
    }
}
