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
// return to local), is written once over these operations in a class of its own (TransportSteps,
// transportsteps.h), and what sets a kind apart there is a field of its row in the traits table
// (transporttraits.h). Each interface (serial, LAN,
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

// What a block read came to (TransportSteps::ReadBlock): what came and how the read ended; the exchange decides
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
    // The line's speed (a serial port's baud rate; 0 for another interface): a block read's bound grows with
    // the time its bytes take.
    int LineBaud() const { return mLineBaud; }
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
    // `bytes` as one message: Write(bytes, true).
    bool Send(const QByteArray& bytes) { return Write(bytes, true); }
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

protected:
    // The line's speed (a serial port's baud rate): the block read's bound grows with the time its bytes take.
    void SetLineBaud(int baud) { mLineBaud = baud; }

private:
    // What the exchange's steps over this interface keep between two of them (transportsteps.h): how the last
    // line write ended, the failure a paced write gave up on, and the writes in progress. Theirs alone.
    friend class TransportSteps;
    struct StepState {
        bool lastWriteFailed = false;
        std::optional<ProgramError> writeFailure;
        bool writeBusy = false;      // a paced write is in progress
        bool rawWriteBusy = false;   // a raw write is in progress
        // The query in progress had its line looked at for the command delay since the last reply
        // (SeenQuietBehindReply): its write and read take no pause of their own.
        bool queryPauseTaken = false;
    };

    const TransportTraits& mTraits;
    qsizetype mReadRoom;
    int mLineBaud = 0;
    StepState mSteps;
};
