// The exchange's steps (transportsteps.h), written once over the transport's byte operations (transport.h);
// what sets a kind apart here is a field of its row in the traits table (transporttraits.h).
#include "io/transportsteps.h"

#include "core/globals.h"
#include "core/scopedflag.h"
#include "io/gpibtext.h"
#include "io/interfaceobjects.h"
#include "io/replyread.h"
#include "io/retry.h"
#include "io/streamtransport.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"

#include <algorithm>

namespace {

bool HasArrayKeyword(const QString& command)
{
    return command.contains(QLatin1String(":arr")) || command.contains(QLatin1String(":ARR"));
}

// The bus time-out class of a query's time-out above 2 s.
int BusTimeoutClassMs(int seconds)
{
    if (seconds <= 3) return 3000;
    if (seconds <= 10) return 10000;
    return 30000;
}

// The box of a failed bus step: its text and the status of the last NI-488.2 call.
QString BusFailureText(const char* text)
{
    return QString::fromLatin1(text) + GpibStatusText() + GpibErrorText() + GpibCountText();
}

// Multi-unit systems: the units at the next two addresses stop what they run when the panel is locked.
void AbortFurtherUnits(QStringList& failures)
{
    ::Send(gGpibBoard, gSourceAddress + 1, "ABORT", Gpib::NLend);
    if (ibsta & Gpib::ERR) failures << BusFailureText("Error Locking Front Panel for phase B.");
    ::Send(gGpibBoard, gSourceAddress + 2, "ABORT", Gpib::NLend);
    if (ibsta & Gpib::ERR) failures << BusFailureText("Error Locking Front Panel for phase C.");
}

} // namespace

// ---- The identification's reads -----------------------------------------------------------------------

QByteArray TransportSteps::ReceiveLine(int timeoutMs, bool* complete)
{
    if (!mTraits.byteStream) {
        // The time-out is the bus's own.
        const ReplyRead read = ReadWholeReply(mT, ReplyWait{}, {});
        if (complete) *complete = read.whole;
        return ReplyLineText(read.data);
    }
    ReadRequest request;
    request.room = kMaxReplyLine + 1;
    request.timeoutMs = timeoutMs;
    const ReadPiece piece = mT.Read(request);
    const bool whole = ReplyCameWhole(piece.data, piece.end, false) && piece.data.size() <= kMaxReplyLine + 1;
    if (complete) *complete = whole;
    return ReplyLineText(piece.data);
}

QByteArray TransportSteps::ReceiveRaw(int timeoutMs, bool* complete)
{
    if (!mTraits.byteStream) {
        const ReplyRead read = ReadWholeReply(mT, ReplyWait{}, {}, true);
        if (complete) *complete = read.whole;
        return read.data;
    }
    ReadRequest request;
    request.room = kMaxRawReply;
    request.timeoutMs = timeoutMs;
    request.stop = ReadStop::Count;
    const ReadPiece piece = mT.Read(request);
    // A reply past the bound is no time-out: the caller hears which bound it broke.
    if (piece.end == ReadEnd::Full)
        throw ProgramError(ErrReplyTooLong, QStringLiteral("Reply too long: ") + piece.tooLong,
                           QString::fromLatin1(mTraits.objectName));
    if (complete) *complete = ReplyCameWhole(piece.data, piece.end, true);
    return piece.data;
}

// ---- Writes -------------------------------------------------------------------------------------------

int16_t TransportSteps::PacedWriteLine(const QString& command)
{
    gRetryOnce = true;
    mT.mSteps.writeFailure.reset();
    mT.mSteps.lastWriteFailed = true;
    // Another write is still in progress: refuse, and leave its flag to it.
    if (mT.mSteps.writeBusy) {
        Delay(float(gCmdDelay));
        return -1;
    }
    {
        const ScopedFlag busy = PacedWriteInProgress();
        const QByteArray bytes = command.toLatin1() + '\n';
        const int timeout = SerialWriteTimeoutMs(command.size());
        // One write: open the port when needed, wait (bounded) for earlier output to leave, write the bytes and
        // wait (bounded) for them to leave. False on a write time-out before the write.
        const auto once = [&] {
            if (!mT.IsOpen()) mT.Open();
            if (!mT.Drain(timeout)) return false;
            mT.Write(bytes, true);
            mT.Drain(timeout);
            return true;
        };
        try {
            if (!RunWithRetry(once)) return -1;
        } catch (const ProgramError& e) {
            // The caller shows it (RS232Write, the exchange): the port does not.
            mT.mSteps.writeFailure = e;
            return -1;
        }
    }
    mT.mSteps.lastWriteFailed = false;
    if (!mT.mSteps.queryPauseTaken) Delay(float(gCmdDelay));
    return 0;
}

bool TransportSteps::WriteLineOnce(const QString& text)
{
    if (mTraits.pacedWrites) return PacedWriteLine(text) == 0;
    // Input nobody read belongs to an earlier exchange.
    if (mTraits.dropsInputBeforeWrite) mT.DiscardInput();
    const QByteArray bytes = text.toLatin1();
    const bool ok = mT.Write(mTraits.endSendsLineFeed ? bytes : bytes + '\n', true);
    if (mTraits.byteStream) DoEvents();
    mT.mSteps.lastWriteFailed = !ok;
    return ok;
}

bool TransportSteps::WriteCommand(const QString& command)
{
    if (!mTraits.retriesWrites) return WriteLineOnce(command);
    RequireWireStep(mT.LinkName());
    return RunWithRetry([&] { return WriteLineOnce(command); });
}

void TransportSteps::PauseAfterCommand(const QString& command)
{
    Delay(float(gCmdDelay));
    // The source parses arrays before it takes the next line.
    if (mTraits.pausesAfterArrays && HasArrayKeyword(command)) Delay(500);
}

bool TransportSteps::WriteLineKeepingInput(const QByteArray& bytes)
{
    if (mTraits.pacedWrites) return PacedWriteLine(QString::fromLatin1(bytes)) == 0;
    mT.Send(bytes + '\n');
    DoEvents();
    return true;
}

QString TransportSteps::WriteChecked(const QString& command)
{
    const bool ok = WriteCommand(command);
    // The paced write waits gCmdDelay itself.
    if (!mTraits.pacedWrites) PauseAfterCommand(command);
    return ok ? QString() : QString::fromLatin1(mTraits.sendFailureText);
}

void TransportSteps::WritePlain(const QString& command)
{
    WriteCommand(command);
    if (mTraits.plainWritePauses) PauseAfterCommand(command);
}

bool TransportSteps::WriteQuery(const QString& query)
{
    if (!mTraits.byteStream) gWriteCount = int16_t(query.size() + 1);
    // Input nobody read belongs to an earlier exchange.
    if (mTraits.dropsInputBeforeQuery) mT.DiscardInput();
    return WriteCommand(query);
}

void TransportSteps::WriteMeasurement(const QString& command)
{
    if (!mTraits.writesMeasurementCommands) return;
    QString wire = command;
    if (mTraits.measurementBlankForOldSyntax && !UsesNewSyntax()) wire += QLatin1Char(' ');
    WriteLineOnce(wire);
    if (mTraits.pausesAfterMeasurement) Delay(float(gCmdDelay));
}

ProgramError TransportSteps::TransferFailure() const
{
    if (mTraits.statusWord) return ProgramError(iberr, QStringLiteral("GPIB write failed.") + GpibErrorText());
    return ProgramError(0, QString::fromLatin1(mTraits.sendFailureText));
}

void TransportSteps::WriteTransfer(const QString& command)
{
    if (!WriteLineOnce(command)) throw TransferFailure();
}

void TransportSteps::WriteTransferPiece(const QString& piece)
{
    if (mTraits.pacedWrites) {
        if (RS232WriteRaw(piece) != 0) throw TransferFailure();
        return;
    }
    const bool ok = mT.Write(piece.toLatin1(), false);
    if (mTraits.byteStream) DoEvents();
    if (!ok) throw TransferFailure();
}

void TransportSteps::WriteTransferLastPiece(const QString& piece)
{
    WriteTransfer(mTraits.blankBeforeLastPiece ? piece + QLatin1Char(' ') : piece);
}

// ---- Replies ------------------------------------------------------------------------------------------

ReplyWait TransportSteps::AwaitReply(const QString& query, int timeoutSeconds)
{
    ReplyWait wait;
    switch (mTraits.replyTiming) {
    case ReplyTiming::FirstByteThenLine:
        // Time-out before the first character, then a fresh time-out from it up to the line feed.
        wait.waitMs = qMax(1, timeoutSeconds) * 1000;
        wait.firstByteMs = wait.waitMs;
        break;
    case ReplyTiming::SocketTimeout:
        if (HasArrayKeyword(query)) Delay(500);
        if (gCmdDelay > 0 && !mT.mSteps.queryPauseTaken) Delay(float(gCmdDelay));
        if (timeoutSeconds > 1) SetLanTimeout(timeoutSeconds * 1000);
        if (gLanTimeout == 0) gLanTimeout = 10000;
        wait.waitMs = gLanTimeout;
        break;
    case ReplyTiming::BusClasses: {
        // The long time-out classes (above 2 s) set the bus's time-out for the read; EndRead puts 1 s back.
        const bool longTimeout = timeoutSeconds > 2;
        wait.busTimeout = longTimeout ? BusTimeoutClassMs(timeoutSeconds) : 0;
        wait.waitMs = longTimeout ? wait.busTimeout : kBusTimeoutMs;
        if (longTimeout) RunWithRetry([&] { mT.SetBusTimeout(wait.busTimeout); });
        if (gCmdDelay > 0) Delay(float(gCmdDelay));
        break;
    }
    }
    return wait;
}

ReadPiece TransportSteps::ReadReply(const ReplyWait& wait, qsizetype room, bool first)
{
    if (first && mTraits.replyTiming == ReplyTiming::SocketTimeout && mT.IsOpen())
        WaitSeconds(float(gLanRecDelay) / 1000.0f);
    ReadRequest request;
    request.room = room;
    request.timeoutMs = wait.waitMs;
    request.firstByteMs = first ? wait.firstByteMs : 0;
    ReadPiece piece = mT.Read(request);
    // The reply's first read is retried once where the kind retries its steps' reads.
    if (first && mTraits.retriesFirstRead && piece.raised && TakeRetryOnce()) piece = mT.Read(request);
    return piece;
}

void TransportSteps::BeginRead(const ReplyWait& wait)
{
    if (!wait.busTimeout) return;
    try {
        mT.SetBusTimeout(wait.busTimeout);
    } catch (const ProgramError&) {
        // The library refused the setting: the read keeps the time-out it had.
    }
}

void TransportSteps::EndRead(const ReplyWait& wait)
{
    if (!wait.busTimeout) return;
    try {
        mT.SetBusTimeout(kBusTimeoutMs);
    } catch (const ProgramError&) {
        // As above.
    }
}

BlockAnswer TransportSteps::ReadBlock(const BlockRead& read)
{
    BlockAnswer answer;
    const qsizetype maxBytes = read.maxBytes > 0 ? read.maxBytes : kMaxRawReply;
    ReadRequest request;
    request.stop = ReadStop::Count;
    switch (mTraits.replyTiming) {
    case ReplyTiming::FirstByteThenLine: {
        if (read.showAbort) read.showAbort(true);
        // The reply may take twice the time its bytes need on the line, plus the idle time: a source that
        // trickles bytes on cannot hold the read longer.
        const qint64 lineMs = qint64(maxBytes) * 10 * 1000 / std::max<qint32>(mT.LineBaud(), 300);
        const int maxMs = int(std::min<qint64>(2 * lineMs + read.idleMs + 1000, 3600 * 1000));
        answer.waitMs = read.idleMs;
        answer.maxWaitMs = maxMs;
        request.room = maxBytes;
        request.timeoutMs = maxMs;
        request.whileArriving = true;
        request.idleMs = read.idleMs;
        request.aborted = read.aborted;
        const ReadPiece piece = mT.Read(request);
        answer.data = piece.data;
        answer.end = piece.end;
        answer.tooLong = piece.tooLong;
        if (read.showAbort) read.showAbort(false);
        // What is left of a whole reply (its line feed) goes; a reply cut short is owed, and the exchange reads
        // its rest.
        if (piece.end == ReadEnd::End || piece.end == ReadEnd::LineFeed) mT.DiscardInput();
        DoEvents();
        Delay(20);
        return answer;
    }
    case ReplyTiming::SocketTimeout: {
        if (gLanTimeout == 0) gLanTimeout = 10000;
        if (read.text) WaitSeconds(float(gLanRecDelay) / 1000.0f);
        else if (gCmdDelay > 0) Delay(float(gCmdDelay));
        request.room = maxBytes;
        request.timeoutMs = gLanTimeout;
        const ReadPiece piece = mT.Read(request);
        answer.data = piece.data;
        answer.end = piece.end;
        answer.tooLong = piece.tooLong;
        answer.waitMs = gLanTimeout;
        if (gCmdDelay > 0) Delay(float(gCmdDelay));
        return answer;
    }
    case ReplyTiming::BusClasses: {
        answer.busTimeout = kBlockBusTimeoutMs;
        // Room for the whole reply and the line feed after it, so that no part of the reply is left behind
        // for the next query. Hexadecimal samples end at the line feed, binary ones at END.
        request.room = read.maxBytes + 1;
        request.stop = read.text ? ReadStop::LineFeed : ReadStop::Count;
        const ReadPiece piece = mT.Read(request);
        if (piece.raised) {
            answer.failure = piece.raised;
            try {
                mT.SetBusTimeout(kBusTimeoutMs);
            } catch (const ProgramError&) {
            }
            return answer;
        }
        answer.data = piece.data;
        answer.end = piece.end;
        if (answer.end == ReadEnd::Full) answer.tooLong = QStringLiteral("more than %1 bytes").arg(read.maxBytes);
        mT.SetBusTimeout(kBusTimeoutMs);
        return answer;
    }
    }
    return answer;
}

// ---- Remote and local ---------------------------------------------------------------------------------

QStringList TransportSteps::LockFrontPanel(bool furtherUnits, bool* stop)
{
    *stop = false;
    if (mTraits.byteStream) {
        WriteLineOnce(QStringLiteral("syst:rem"));
        return {};
    }
    QStringList failures;
    if (!mT.SetRemoteState(true)) {
        *stop = true;
        return failures;
    }
    if (!WriteLineOnce(QString::fromLatin1(mTraits.lockAbortCommand))) {
        failures << BusFailureText("Error Locking Front Panel.");
        *stop = true;
        return failures;
    }
    if (furtherUnits) AbortFurtherUnits(failures);
    return failures;
}

QStringList TransportSteps::UnlockFrontPanel(bool* stop)
{
    *stop = false;
    if (mTraits.byteStream) {
        WriteLineOnce(QStringLiteral("syst:loc"));
        return {};
    }
    if (!mT.SetRemoteState(false)) {
        *stop = true;
        return {BusFailureText("Error finding all listeners.")};
    }
    return {};
}

void TransportSteps::ReturnToLocal()
{
    if (mTraits.byteStream) WriteLineOnce(QStringLiteral("SYST:LOC"));
    else mT.SetRemoteState(false);
}
