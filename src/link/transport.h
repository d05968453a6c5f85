#pragma once
// One interface to the source, whatever the wire. Two levels:
// - the raw operations: open, send, receive a reply line, receive raw data, close;
// - the exchange's steps, each done the interface's own way: the checked and the plain write, the query
//   with its time-out class, the waveform transfer's write, remote and local. Each interface (serial,
//   LAN, NI-488.2 GPIB, SICL GPIB) has its own class; SourceTransport() (transports.h) picks the one in
//   use, and the exchange is written once over it.
#include <QByteArray>
#include <QList>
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

// A reply the source still owes: a query or a block fetch was written and its reply did not come whole
// within its time-out. The source may send it yet, and read after the next query it would be taken for
// that query's answer. The interface notes it where its read gave up; before the next write that expects
// a reply, the exchange settles it (Transport::SettleOwedReply).
struct OwedReply {
    QString query;             // what asked for it, as written
    bool block = false;        // a block fetch: whole at the end its header gives, else at its line feed
    int waitMs = 0;            // the query's time-out: the wait for the rest ends when nothing came this long
    int maxWaitMs = 0;         // the whole wait's bound (0: waitMs)
    int busTimeout = 0;        // a bus's time-out setting for the wait (ibtmo code, SICL ms); 0: as it stands
    qsizetype maxBytes = 0;    // the most a block reply holds (0: a reply line's bound)
    QByteArray received;       // what came of it so far
};

// What settling an owed reply came to.
struct SettledReply {
    bool owed = false;          // a reply was owed
    bool came = false;          // its rest came whole within the wait, and was dropped
    bool deviceCleared = false; // it did not, and the bus device was cleared (a byte stream is emptied)
    QString query;
    QByteArray reply;           // what came of it, all of it
};

// Whether `data` holds a whole reply: a definite-length block up to its end, another reply up to its line
// feed.
bool OwedReplyWhole(const QByteArray& data, bool block);

class Transport {
public:
    virtual ~Transport() = default;

    // ---- Raw operations --------------------------------------------------------------------------------

    // Opens the interface; raises ProgramError when it cannot.
    virtual void Open() = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;

    // Sends the bytes exactly as given. Returns false when the interface reports a failure without
    // raising (a GPIB status word with ERR); serial, socket and SICL failures raise ProgramError.
    virtual bool Send(const QByteArray& bytes) = 0;

    // Reads one reply line: the bytes before its line feed, without a carriage return before it and
    // without a NUL in front of it. Waits at most `timeoutMs` on the program's clock; on time-out returns
    // what has arrived so far and sets *complete to false.
    virtual QByteArray ReceiveLine(int timeoutMs, bool* complete = nullptr) = 0;

    // Reads raw data byte for byte: a definite-length block ("#<n><length><data>") whole, with the line
    // feed after it when one follows; anything else up to its closing line feed. Waits at most
    // `timeoutMs`; on time-out returns what has arrived and sets *complete to false.
    virtual QByteArray ReceiveRaw(int timeoutMs, bool* complete = nullptr) = 0;

    // Drops input that arrived before and that nobody read (stale replies). What it drops while a reply
    // is owed counts as come of that reply.
    virtual void DiscardInput() = 0;

    // ---- A reply owed (OwedReply) ------------------------------------------------------------------------

    const std::optional<OwedReply>& Owed() const { return mOwed; }
    void NoteOwedReply(OwedReply owed) { mOwed = std::move(owed); }
    // A connection opened or closed afresh owes nothing.
    void ForgetOwedReply() { mOwed.reset(); }
    // Settles the owed reply, if one is owed: waits for its rest (OwedReply's bounds) and drops it; when it
    // does not come whole, clears the interface (a byte stream emptied, the bus device's clear sent). The
    // reply is owed no more either way.
    SettledReply SettleOwedReply();

    // ---- The exchange's steps ----------------------------------------------------------------------------
    // Each raises ProgramError when its step fails twice (the retry is the interface's own).

    // The interface code (InterfaceRs232, ...): the column of the pacing table.
    virtual int InterfaceCode() const = 0;

    // The checked send's write of one command (already adapted to the syntax), with the interface's
    // pauses after it. Returns the send-failure text, or empty.
    virtual QString WriteChecked(const QString& command) = 0;
    // The plain send's write of one command, unchanged.
    virtual void WritePlain(const QString& command) = 0;
    // Writes `query`, marks the exchange busy (gExchangeBusy) and reads the reply line within the
    // time-out class of `timeoutSeconds`. Empty on failure or time-out; `answered` (when given) says
    // whether a whole reply line came.
    virtual QString Query(const QString& query, int timeoutSeconds, bool* answered = nullptr) = 0;
    // Whether a query may go to the unit at address offset `offset` over this interface.
    virtual bool QueriesUnit(int offset) const { (void)offset; return true; }
    // The measurement windows' small send (no log, no error read; errors go to the caller).
    virtual void WriteMeasurement(const QString& command) { (void)command; }
    // One write of a waveform transfer; raises ProgramError when it fails.
    virtual void WriteTransfer(const QString& command) = 0;
    // A piece of a chunked data command that more pieces follow: sent unchanged, without terminator.
    virtual void WriteTransferPiece(const QString& piece) = 0;
    // The last piece of a chunked data command, terminated the interface's way.
    virtual void WriteTransferLastPiece(const QString& piece) { WriteTransfer(piece); }
    // A chunked download ticks the main window's front-panel lock before its first write.
    virtual bool TransferTicksFrontPanelLock() const { return true; }

    // The front-panel-lock box of the main window: locks (remote state) or unlocks the source's front
    // panel. False when the step failed and the handler stops there.
    virtual bool LockFrontPanel() = 0;
    virtual bool UnlockFrontPanel() = 0;
    // Returns the source to local control at shutdown (failures are not reported).
    virtual void ReturnToLocal() = 0;

    // ---- Block replies (the waveform fetch) -------------------------------------------------------------

    // Before the block query is sent: the longer time-out of a bus for the block read.
    virtual void PrepareBlockRead() {}
    // Whether a block query names the blocks it asks for; a socket's source sends its whole record.
    virtual bool FetchNamesBlocks() const { return true; }
    // Whether the last plain write failed without raising (a GPIB status word with ERR).
    virtual bool LastWriteFailed() const { return false; }
    // Reads the reply of the block query just sent: a definite-length block whole, by its header, or
    // another reply up to its line feed; then the interface's own clean-up. Returns what arrived;
    // *complete false when the reply did not come whole (time-out, a silent line, Abort).
    virtual QByteArray ReadBlock(const BlockRead& read, bool* complete) = 0;

    // ---- What sets the interfaces apart for their callers --------------------------------------------

    // A byte stream (serial line, socket): slow enough that a dragged slider does not send, and a
    // waveform definition goes through the plain send.
    virtual bool IsByteStream() const { return false; }
    // Measurement arrays come in binary form (the socket takes them as text).
    virtual bool CarriesBinaryArrays() const { return true; }
    // No bus line puts the source in remote state: it takes "SYST:REM" at start-up and "syst:rwl" after
    // the configuration read-back.
    virtual bool NeedsRemoteCommands() const { return false; }
    // Old-syntax sources need a breath after each value command.
    virtual bool PacesValueCommands() const { return false; }
    // With an old-syntax source the measurement window runs modal: nothing else talks to the source
    // while it reads.
    virtual bool NeedsModalMeasurementWindow() const { return false; }
    // The further units of a multi-unit system sit at their own bus addresses (address offsets 1, 2).
    virtual bool AddressesUnits() const { return false; }
    // A capture armed with a list run is read over this interface only after its acquisition time.
    virtual bool WaitsForArmedCapture() const { return false; }
    // The line-error events (break, framing, parity, overrun) since the last call; none for an interface
    // whose errors arrive with the failing operation.
    virtual QList<int> PollLineEvents() { return {}; }
    // A waveform goes down as one data command even to an old-syntax source (the library sends long
    // writes whole).
    virtual bool DownloadsWaveformInOneCommand() const { return false; }
    // Milliseconds the source takes to delete a stored waveform before the next command.
    virtual int WaveformDeleteSettleMs() const { return 1200; }
    // Other instruments (an oscilloscope) share this bus, so their addresses must differ from the
    // source's.
    virtual bool SharesBusWithInstruments() const { return false; }

protected:
    // Waits for the rest of the owed reply within its bounds, adding what comes to `owed.received`; true
    // when it came whole.
    virtual bool AwaitOwedReply(OwedReply& owed) = 0;
    // Drops what is left of an owed reply that did not come; true when a device clear went on the bus.
    virtual bool ClearOwedReply() = 0;
    // Adds bytes dropped while a reply is owed to what came of it.
    void AddToOwedReply(const QByteArray& bytes);

private:
    std::optional<OwedReply> mOwed;
};
