#pragma once
// The exchange's steps over one interface, written once over its byte operations and line controls
// (transport.h): the checked and the plain write with their pauses, the query's write and its reply wait,
// the reads of a reply, the transfer's writes, the block read, the front-panel lock, return to local. What
// sets a kind apart here is a field of its row in the traits table (transporttraits.h). A TransportSteps is
// made over the transport where a step needs it (TransportSteps(transport).WriteChecked(...)); what the
// steps keep between two of them stays with the transport, reached by them alone.
#include "core/scopedflag.h"
#include "io/transport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>

class TransportSteps {
public:
    explicit TransportSteps(Transport& transport) : mT(transport), mTraits(transport.Traits()) {}

    // Reads one reply line: the bytes before its line feed, without a carriage return before it and
    // without a NUL in front of it. Waits at most `timeoutMs` on the program's clock (a bus: its own
    // time-out); on time-out, and for a line longer than kMaxReplyLine, returns what it took and sets
    // *complete to false. The identification's reads; the exchange reads replies with ReadReply.
    QByteArray ReceiveLine(int timeoutMs, bool* complete = nullptr);
    // Reads raw data byte for byte: a definite-length block ("#<n><length><data>") whole, with the line
    // feed after it when one follows; anything else up to its closing line feed. Waits at most
    // `timeoutMs`; on time-out returns what has arrived and sets *complete to false. A byte stream raises
    // ErrReplyTooLong for a reply past its bound (what is left of it stays on the line).
    QByteArray ReceiveRaw(int timeoutMs, bool* complete = nullptr);

    // The exchange's steps. Each raises ProgramError when its step fails twice (the retry is the kind's).

    // The checked send's write of one command (already adapted to the syntax), with the interface's
    // pauses after it. Returns the send-failure text, or empty.
    QString WriteChecked(const QString& command);
    // The plain send's write of one command, unchanged.
    void WritePlain(const QString& command);
    // Writes `query`. False when the interface reports the write failed without raising; a failure that
    // raises is the caller's.
    bool WriteQuery(const QString& query);
    // After the query's write: the interface's pauses, and how its reply is waited for (the time-out class
    // of `timeoutSeconds`; a bus's read time-out is set here). May raise: the reply is owed by then.
    ReplyWait AwaitReply(const QString& query, int timeoutSeconds);
    // One read of a reply: at most `room` bytes, within `wait` (`first`: the reply's first read, which waits
    // for its first byte where the interface does). Never raises: a failure ends the read as Failed.
    ReadPiece ReadReply(const ReplyWait& wait, qsizetype room, bool first);
    // Before the reads of a reply owed: a bus's read time-out of its query. After the reads of a reply: the
    // bus's normal time-out put back. Neither raises.
    void BeginRead(const ReplyWait& wait);
    void EndRead(const ReplyWait& wait);
    // The measurement windows' small send (no log, no error read; errors go to the caller).
    void WriteMeasurement(const QString& command);
    // One write of a waveform transfer; raises ProgramError when it fails.
    void WriteTransfer(const QString& command);
    // A piece of a chunked data command that more pieces follow: sent unchanged, without terminator.
    void WriteTransferPiece(const QString& piece);
    // The last piece of a chunked data command, terminated the interface's way.
    void WriteTransferLastPiece(const QString& piece);

    // The front-panel-lock box of the main window: locks (remote state) or unlocks the source's front
    // panel; `furtherUnits` also stops the units at the next two addresses (a multi-unit system). Returns
    // the boxes to show for what failed, each whole ("Error Locking Front Panel." and the bus status);
    // `*stop` is set when the handler stops there.
    QStringList LockFrontPanel(bool furtherUnits, bool* stop);
    QStringList UnlockFrontPanel(bool* stop);
    // Returns the source to local control at shutdown (failures are not reported).
    void ReturnToLocal();

    // Before the block query is sent: the longer time-out of a bus for the block read.
    void PrepareBlockRead() { mT.SetBusTimeout(kBlockBusTimeoutMs); }
    // Reads the reply of the block query just sent: a definite-length block whole, by its header, or
    // another reply up to its line feed; then the interface's own clean-up. Returns what arrived and how the
    // read ended (a reply past `maxBytes` ends Full, with the bound in words); never raises for the bound.
    BlockAnswer ReadBlock(const BlockRead& read);

    // The paced line write (TransportTraits::pacedWrites): the text and a line feed, after what was written
    // before has left (at most the write time-out), retried once, then gCmdDelay. Returns 0, or -1 on failure:
    // a write time-out, an error it gave up on after its retry (kept for TakeWriteFailure), or another write
    // still in progress.
    int16_t PacedWriteLine(const QString& command);
    // Writes `bytes` and a line feed as they are, without dropping the input that waits (a reply owed is
    // read after it); false when the interface reports the write failed.
    bool WriteLineKeepingInput(const QByteArray& bytes);
    // Whether the last line write failed without raising (a serial write's time-out, an NI-488.2 status word
    // with ERR).
    bool LastWriteFailed() const { return mT.mSteps.lastWriteFailed; }
    // The failure of the last paced write that it gave up on after its retry without raising, taken once: the
    // exchange shows it where it shows its own failures.
    std::optional<ProgramError> TakeWriteFailure() { return std::exchange(mT.mSteps.writeFailure, std::nullopt); }

    // A paced write (PacedWriteLine) or a raw write (RS232WriteRaw) is in progress: a second one is refused
    // and leaves the flag to the first. Each marked for the guard's lifetime by the write that runs.
    bool WriteBusy() const { return mT.mSteps.writeBusy; }
    bool RawWriteBusy() const { return mT.mSteps.rawWriteBusy; }
    [[nodiscard]] ScopedFlag<bool> PacedWriteInProgress() { return ScopedFlag<bool>(mT.mSteps.writeBusy); }
    [[nodiscard]] ScopedFlag<bool> RawWriteInProgress() { return ScopedFlag<bool>(mT.mSteps.rawWriteBusy); }
    // Set by the exchange around a query whose line was looked at for the command delay since the last reply
    // (SeenQuietBehindReply): the query's write and read take no pause of their own.
    [[nodiscard]] ScopedFlag<bool> QueryPauseTaken(bool taken) { return ScopedFlag<bool>(mT.mSteps.queryPauseTaken, taken); }

private:
    // One write of a line the kind's way: the paced write, or the line (after the input nobody read, where the
    // kind drops it) and its message end.
    bool WriteLineOnce(const QString& text);
    // WriteLineOnce with the kind's retry.
    bool WriteCommand(const QString& command);
    // The pause after a command: gCmdDelay, and half a second after an array where the kind wants it.
    void PauseAfterCommand(const QString& command);
    // What a failed transfer write raises.
    ProgramError TransferFailure() const;

    Transport& mT;
    const TransportTraits& mTraits;
};
