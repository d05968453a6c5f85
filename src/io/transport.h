#pragma once
// One interface to the source, whatever the wire. A transport is the few byte operations every interface has:
// open, close, write bytes (ending the message or not), read with a time-out (stopping at a line feed, at the
// device's END or by a block's count), wait for written bytes to leave, drop unread input and the device
// clear. A bus has two line controls more that no byte stream has, and so they are virtuals too: remote or
// local state (REN with the device's listen address, iremote/ilocal) and the bus time-out setting (ibtmo,
// itimeout), which a byte stream has no use for (its waits are the program's clock). NI-488.2's status
// word (ibsta, iberr) is the library's own state, read where a step reports a failure.
// Everything else, the exchange's steps (the checked and the plain write with their pauses, the query's write
// and its reply wait, the reads of a reply, the transfer's writes, the block read, the front-panel lock,
// return to local), is written once over these operations (transportsteps.cpp), and what sets a kind apart
// there is a field of its row in the traits table (transporttraits.h). Each interface (serial, LAN,
// NI-488.2 GPIB, SICL GPIB) has its own class; SourceTransport() (interfaceobjects.h) picks the one in use.
#include "io/transporttraits.h"
#include "platform/system/programerror.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

// How a block reply (a waveform fetch) is read.
struct BlockRead {
    QString query;                     // the fetch it answers (named when its reply is owed)
    qsizetype maxBytes = 0;            // the whole reply at most (a bus reads into a buffer this large)
    bool text = false;                 // the samples come as hexadecimal digits
    int idleMs = 3000;                 // a byte stream silent this long has stopped sending
    std::function<bool()> aborted;     // the operator's Abort while a serial line is read
    std::function<void(bool)> showAbort;   // shows (true) and hides the Abort button around a serial read
};

// The longest reply line taken: far above any reply of the source (a harmonic list is a few kilobytes). A
// reply longer than this is no reading; the rest of it is owed.
inline constexpr qsizetype kMaxReplyLine = 64 * 1024;

// How one read of the interface ended. The transport says so; the exchange alone decides from it whether a
// reply came whole (ReplyCameWhole, replyread.h).
enum class ReadEnd {
    LineFeed,   // the read stopped after a line feed
    End,        // the device's end of message (a bus's END), or a definite-length block's last byte
    Full,       // the room the read was given filled up: more of the reply may follow
    TimedOut,   // the time-out passed first (or the operator's Abort)
    Failed,     // the interface failed; its words in `failure`
};

// What one read of a reply took, and how it ended.
struct ReadPiece {
    QByteArray data;
    ReadEnd end = ReadEnd::TimedOut;
    QString failure;   // Failed: the interface's words
    int failureNumber = 0;   // the library's error number of a read that raised one (a SICL time-out too)
    bool lineBehind = false;   // LineFeed: another line end had come behind this one, unread (a byte stream)
    QString tooLong;           // Full, read by a block's count: the bound the reply broke, in words
    std::optional<ProgramError> raised;   // the library raised this for the read (SICL)
};

// Where a read stops, besides its room and its time-out.
enum class ReadStop {
    LineFeed,   // after a line feed (a bus: at its read's termination, END or the end-of-string character)
    Count,      // a definite-length block whole by the count its header gives, else a line feed (a bus: END)
};

// One read of the interface.
struct ReadRequest {
    qsizetype room = 0;        // the most it takes (read by a block's count on a byte stream: the reply's bound)
    int timeoutMs = 0;         // the wait on the program's clock (a bus waits by its own time-out setting)
    ReadStop stop = ReadStop::LineFeed;
    int firstByteMs = 0;       // a byte stream: first waits this long for a first byte (0: no such wait)
    // A byte stream read by count while its bytes keep coming: it also ends when no byte came for `idleMs`, or
    // when `aborted()` says so (the operator's Abort); `timeoutMs` bounds it in all.
    bool whileArriving = false;
    int idleMs = 0;
    std::function<bool()> aborted;
};

// The bus time-out setting between reads, and the one of a block read.
inline constexpr int kBusTimeoutMs = 1000;
inline constexpr int kBlockBusTimeoutMs = 3000;

// The paced line write of a serial port: texts longer than this get the long write time-out.
inline constexpr int kSerialLongText = 100;
// Its write time-out: 1000 ms, 2000 ms for texts over kSerialLongText characters.
inline int SerialWriteTimeoutMs(qsizetype length) { return length > kSerialLongText ? 2000 : 1000; }

// How a reply is waited for, as its query's write left it.
struct ReplyWait {
    int waitMs = 0;        // the query's time-out on this interface
    int firstByteMs = 0;   // a serial line: the wait for the first byte, then `waitMs` from it (0: no such wait)
    int busTimeout = 0;    // a bus's time-out setting of the read (ms); 0: as it stands
};

// What a block read came to (Transport::ReadBlock): what came and how the read ended; the exchange decides
// from that whether the block came whole.
struct BlockAnswer {
    QByteArray data;            // what came
    ReadEnd end = ReadEnd::TimedOut;
    QString tooLong;            // ReadEnd::Full: the bound the reply broke, in words
    int waitMs = 0;             // the read's time-out (a byte stream: its idle time)
    int maxWaitMs = 0;          // the read's whole bound (0: waitMs)
    int busTimeout = 0;         // a bus's time-out setting of the read (ms)
    std::optional<ProgramError> failure;   // the read failed (raised by the exchange once the reply is owed)
};

// A reply the source still owes: a query or a block fetch was written and its reply did not come whole
// within its time-out. The exchange keeps them (owedreply.h); the bus interfaces read the rest of one
// with these bounds.
struct OwedReply {
    QString query;             // what asked for it, as written
    bool block = false;        // a block fetch: whole at the end its header gives, else at its line feed
    int waitMs = 0;            // the query's time-out: the wait for the rest ends when nothing came this long
    int maxWaitMs = 0;         // the whole wait's bound (0: waitMs)
    int busTimeout = 0;        // a bus's time-out setting for the wait (ms); 0: as it stands
    qsizetype maxBytes = 0;    // the most a block reply holds (0: a reply line's bound)
    QByteArray received;       // what came of it so far
};

class Transport {
public:
    // `readRoom`: the room of one read (a bus reads into a buffer this large, a byte stream a whole reply
    // line).
    explicit Transport(const TransportTraits& traits, qsizetype readRoom = kMaxReplyLine + 1)
        : mTraits(traits), mReadRoom(readRoom)
    {
    }
    virtual ~Transport() = default;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // What sets this kind of interface apart (transporttraits.h).
    const TransportTraits& Traits() const { return mTraits; }
    // The interface code (InterfaceRs232, ...): the column of the pacing table.
    int InterfaceCode() const { return mTraits.code; }
    // The room of one read of a reply.
    qsizetype ReadRoom() const { return mReadRoom; }
    // Whether a query may go to the unit at address offset `offset` over this interface.
    bool QueriesUnit(int offset) const { return offset == 0 || mTraits.queriesFurtherUnits; }

    // ---- The byte operations ---------------------------------------------------------------------------

    // Opens the interface; raises ProgramError when it cannot.
    virtual void Open() = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;

    // The connection this object talks over: the serial device, the host and port, the board and bus address,
    // the SICL address. What a link owes belongs to it (owedreply.h): another object, a new session, a socket
    // connected again or a port opened again on the same connection is the same link.
    virtual QString LinkName() const = 0;

    // Writes `bytes` as given, inside a step of the exchange (RequireWireStep). `end`: the message ends with
    // them (a bus's END; NI-488.2 sends its line feed with END itself, see TransportTraits::endSendsLineFeed);
    // a byte stream has no END. Returns false when the interface reports a failure without raising (an
    // NI-488.2 status word with ERR); serial, socket and SICL failures raise ProgramError.
    virtual bool Write(const QByteArray& bytes, bool end) = 0;
    // One read: what came and how it ended. Never raises: a failure ends the read as Failed (a library's
    // raise kept in ReadPiece::raised).
    virtual ReadPiece Read(const ReadRequest& request) = 0;
    // Waits at most `timeoutMs` until what was written has left (a byte stream queues it); true when it has.
    virtual bool Drain(int timeoutMs) { (void)timeoutMs; return true; }
    // Drops input that arrived before and that nobody read, and shows it in the bus monitor ("reply nobody
    // asked for, dropped: ..."); returns what it dropped. Nothing is dropped while the link owes a reply
    // (InputHeld): what comes belongs to that reply, and the exchange reads it. A bus holds no such input.
    virtual QByteArray DiscardInput() { return {}; }
    bool InputHeld() const;
    // The bus device's clear (what it still holds of replies is dropped); false when the interface has none.
    virtual bool ClearDevice() { return false; }

    // ---- A bus's line controls -----------------------------------------------------------------------------

    // The device to remote (true) or local state. False when the status word reports the call failed.
    virtual bool SetRemoteState(bool remote) { (void)remote; return true; }
    // The bus's time-out setting for the reads that follow; a library that refuses it may raise.
    virtual void SetBusTimeout(int ms) { (void)ms; }

    // ---- Written once over the byte operations (transportsteps.cpp) ---------------------------------------

    // `bytes` as one message: Write(bytes, true).
    bool Send(const QByteArray& bytes) { return Write(bytes, true); }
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
    void PrepareBlockRead() { SetBusTimeout(kBlockBusTimeoutMs); }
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
    bool LastWriteFailed() const { return mLastWriteFailed; }
    // The failure of the last paced write that it gave up on after its retry without raising, taken once: the
    // exchange shows it where it shows its own failures.
    std::optional<ProgramError> TakeWriteFailure() { return std::exchange(mWriteFailure, std::nullopt); }

    // A paced write (PacedWriteLine) or a raw write (RS232WriteRaw) is in progress: a second one is refused
    // and leaves the flag to the first.
    bool writeBusy = false;
    bool rawWriteBusy = false;
    // Set by the exchange around a query whose line was looked at for the command delay since the last reply
    // (SeenQuietBehindReply): the query's write and read take no pause of their own.
    bool queryPauseTaken = false;

protected:
    // The line's speed (a serial port's baud rate): the block read's bound grows with the time its bytes take.
    void SetLineBaud(int baud) { mLineBaud = baud; }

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

    const TransportTraits& mTraits;
    qsizetype mReadRoom;
    int mLineBaud = 0;
    bool mLastWriteFailed = false;
    std::optional<ProgramError> mWriteFailure;
};
