#pragma once
// One interface to the source, whatever the wire. What sets its kind apart is data, one row per kind
// (transporttraits.h); the virtuals are what each kind does its own way, at two levels:
// - the raw operations: open, send, receive a reply line, receive raw data, close;
// - the exchange's steps, each done the interface's own way: the checked and the plain write, the query's
//   write and the reads of its reply (each read says how it ended; the exchange decides whether a reply came
//   whole), the waveform transfer's write, remote and local. Each interface (serial,
//   LAN, NI-488.2 GPIB, SICL GPIB) has its own class; SourceTransport() (interfaceobjects.h) picks the one in
//   use, and the exchange is written once over it.
#include "io/transporttraits.h"
#include "platform/system/programerror.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QString>
#include <functional>
#include <optional>

// How a block reply (a waveform fetch) is read.
struct BlockRead {
    QString query;                     // the fetch it answers (named when its reply is owed)
    qsizetype maxBytes = 0;            // the whole reply at most (a bus reads into a buffer this large)
    bool text = false;                 // the samples come as hexadecimal digits
    int idleMs = 3000;                 // a byte stream silent this long has stopped sending
    std::function<bool()> aborted;     // the operator's Abort while a serial line is read
    std::function<void(bool)> showAbort;   // shows (true) and hides the Abort button around a serial read
};

// The texts of a write that failed (the checked send's result).
inline constexpr const char* kRs232SendFailure = "ERROR: RS232 command send failure.";
inline constexpr const char* kIeeeSendFailure = "ERROR: IEEE command send failure.";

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
};

// How a reply is waited for, as its query's write left it.
struct ReplyWait {
    int waitMs = 0;        // the query's time-out on this interface
    int firstByteMs = 0;   // a serial line: the wait for the first byte, then `waitMs` from it (0: no such wait)
    int busTimeout = 0;    // a bus's time-out setting of the read (ibtmo code, SICL ms); 0: as it stands
};

// What a block read came to (Transport::ReadBlock): what came and how the read ended; the exchange decides
// from that whether the block came whole.
struct BlockAnswer {
    QByteArray data;            // what came
    ReadEnd end = ReadEnd::TimedOut;
    QString tooLong;            // ReadEnd::Full: the bound the reply broke, in words
    int waitMs = 0;             // the read's time-out (a byte stream: its idle time)
    int maxWaitMs = 0;          // the read's whole bound (0: waitMs)
    int busTimeout = 0;         // a bus's time-out setting of the read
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
    int busTimeout = 0;        // a bus's time-out setting for the wait (ibtmo code, SICL ms); 0: as it stands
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

    // ---- Raw operations --------------------------------------------------------------------------------

    // Opens the interface; raises ProgramError when it cannot.
    virtual void Open() = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;

    // Sends the bytes exactly as given. Returns false when the interface reports a failure without
    // raising (a GPIB status word with ERR); serial, socket and SICL failures raise ProgramError.
    virtual bool Send(const QByteArray& bytes) = 0;

    // Reads one reply line: the bytes before its line feed, without a carriage return before it and
    // without a NUL in front of it. Waits at most `timeoutMs` on the program's clock (a bus: its own
    // time-out); on time-out, and for a line longer than kMaxReplyLine, returns what it took and sets
    // *complete to false. The identification's reads; the exchange reads replies with ReadReply.
    virtual QByteArray ReceiveLine(int timeoutMs, bool* complete = nullptr) = 0;

    // Reads raw data byte for byte: a definite-length block ("#<n><length><data>") whole, with the line
    // feed after it when one follows; anything else up to its closing line feed. Waits at most
    // `timeoutMs`; on time-out returns what has arrived and sets *complete to false. A byte stream raises
    // ErrReplyTooLong for a reply past its bound (what is left of it stays on the line).
    virtual QByteArray ReceiveRaw(int timeoutMs, bool* complete = nullptr) = 0;

    // Drops input that arrived before and that nobody read, and shows it in the bus monitor ("reply nobody
    // asked for, dropped: ..."); returns what it dropped. Nothing is dropped while the link owes a reply
    // (InputHeld): what comes belongs to that reply, and the exchange reads it.
    virtual QByteArray DiscardInput() = 0;
    bool InputHeld() const;

    // The connection this object talks over: the serial device, the host and port, the board and bus address,
    // the SICL address. What a link owes belongs to it (owedreply.h): another object, a new session, a socket
    // connected again or a port opened again on the same connection is the same link.
    virtual QString LinkName() const = 0;

    // ---- The exchange's steps ----------------------------------------------------------------------------
    // Each raises ProgramError when its step fails twice (the retry is the interface's own).

    // The checked send's write of one command (already adapted to the syntax), with the interface's
    // pauses after it. Returns the send-failure text, or empty.
    virtual QString WriteChecked(const QString& command) = 0;
    // The plain send's write of one command, unchanged.
    virtual void WritePlain(const QString& command) = 0;
    // Writes `query`. False when the interface reports the write failed without raising; a failure that
    // raises is the caller's.
    virtual bool WriteQuery(const QString& query) = 0;
    // After the query's write: the interface's pauses, and how its reply is waited for (the time-out class
    // of `timeoutSeconds`; a bus's read time-out is set here). May raise: the reply is owed by then.
    virtual ReplyWait AwaitReply(const QString& query, int timeoutSeconds) = 0;
    // One read of a reply: at most `room` bytes, within `wait` (`first`: the reply's first read, which waits
    // for its first byte where the interface does). Never raises: a failure ends the read as Failed.
    virtual ReadPiece ReadReply(const ReplyWait& wait, qsizetype room, bool first) = 0;
    // Before the reads of a reply owed: a bus's read time-out of its query. After the reads of a reply: the
    // bus's normal time-out put back. Neither raises.
    virtual void BeginRead(const ReplyWait& wait) { (void)wait; }
    virtual void EndRead(const ReplyWait& wait) { (void)wait; }
    // The measurement windows' small send (no log, no error read; errors go to the caller).
    virtual void WriteMeasurement(const QString& command) { (void)command; }
    // One write of a waveform transfer; raises ProgramError when it fails.
    virtual void WriteTransfer(const QString& command) = 0;
    // A piece of a chunked data command that more pieces follow: sent unchanged, without terminator.
    virtual void WriteTransferPiece(const QString& piece) = 0;
    // The last piece of a chunked data command, terminated the interface's way.
    virtual void WriteTransferLastPiece(const QString& piece) { WriteTransfer(piece); }

    // The front-panel-lock box of the main window: locks (remote state) or unlocks the source's front
    // panel; `furtherUnits` also stops the units at the next two addresses (a multi-unit system). Returns
    // the boxes to show for what failed, each whole ("Error Locking Front Panel." and the bus status);
    // `*stop` is set when the handler stops there.
    virtual QStringList LockFrontPanel(bool furtherUnits, bool* stop) = 0;
    virtual QStringList UnlockFrontPanel(bool* stop) = 0;
    // Returns the source to local control at shutdown (failures are not reported).
    virtual void ReturnToLocal() = 0;
    // The line-error events (break, framing, parity, overrun) since the last call; none for an interface
    // whose errors arrive with the failing operation.
    virtual QList<int> PollLineEvents() { return {}; }

    // ---- Block replies (the waveform fetch) -------------------------------------------------------------

    // Before the block query is sent: the longer time-out of a bus for the block read.
    virtual void PrepareBlockRead() {}
    // Whether the last plain write failed without raising (a GPIB status word with ERR).
    virtual bool LastWriteFailed() const { return false; }
    // The failure of the last write that the interface gave up on after its retry without raising (a serial
    // write's error), taken once: the exchange shows it where it shows its own failures.
    virtual std::optional<ProgramError> TakeWriteFailure() { return std::nullopt; }
    // Reads the reply of the block query just sent: a definite-length block whole, by its header, or
    // another reply up to its line feed; then the interface's own clean-up. Returns what arrived and how the
    // read ended (a reply past `maxBytes` ends Full, with the bound in words); never raises for the bound.
    virtual BlockAnswer ReadBlock(const BlockRead& read) = 0;

    // ---- Bringing the link back in step after a reply owed ---------------------------------------------

    // The bus device's clear (what it still holds of replies is dropped); false when the interface has none.
    virtual bool ClearDevice() { return false; }

private:
    const TransportTraits& mTraits;
    qsizetype mReadRoom;
};
