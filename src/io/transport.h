#pragma once
// One interface to the source, whatever the wire. Two levels:
// - the raw operations: open, send, receive a reply line, receive raw data, close;
// - the exchange's steps, each done the interface's own way: the checked and the plain write, the query
//   with its time-out class, the waveform transfer's write, remote and local. Each interface (serial,
//   LAN, NI-488.2 GPIB, SICL GPIB) has its own class; SourceTransport() (interfaceobjects.h) picks the one in
//   use, and the exchange is written once over it.
#include "platform/programerror.h"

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

// What a query's write and read came to (Transport::Query).
struct QueryAnswer {
    QString reply;              // the reply line (before its line feed); what came of it when not whole
    bool written = false;       // the query went out (a reply may come)
    bool whole = false;         // a whole reply line came within the time-out
    QByteArray received;        // the bytes taken of a reply that did not come whole
    int waitMs = 0;             // the query's time-out on this interface
    int busTimeout = 0;         // a bus's time-out setting the read used (ibtmo code, SICL ms); 0: as it stands
    std::optional<ProgramError> failure;   // the read failed after the query went out (reported by the exchange)
};

// What a block read came to (Transport::ReadBlock).
struct BlockAnswer {
    QByteArray data;            // what came
    bool complete = false;      // the block came whole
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
    int marker = 0;            // the token of a marker the exchange wrote to find its place again (0: a query)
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

    // Drops input that arrived before and that nobody read; returns what it dropped. Nothing is dropped
    // while the input is held for a reply still owed (HoldInput).
    virtual QByteArray DiscardInput() = 0;
    // While a reply is owed, what comes belongs to it: the exchange holds the input until it has read it.
    // A new connection holds nothing.
    void HoldInput(bool hold) { mHeldEpoch = hold ? mEpoch : 0; }
    bool InputHeld() const { return mHeldEpoch != 0 && mHeldEpoch == mEpoch; }

    // Changes each time the interface is opened or closed (and differs between interface objects): a reply
    // owed on an earlier connection never comes on this one.
    quint64 LinkEpoch() const { return mEpoch; }

    // ---- The exchange's steps ----------------------------------------------------------------------------
    // Each raises ProgramError when its step fails twice (the retry is the interface's own).

    // The interface code (InterfaceRs232, ...): the column of the pacing table.
    virtual int InterfaceCode() const = 0;

    // The checked send's write of one command (already adapted to the syntax), with the interface's
    // pauses after it. Returns the send-failure text, or empty.
    virtual QString WriteChecked(const QString& command) = 0;
    // The plain send's write of one command, unchanged.
    virtual void WritePlain(const QString& command) = 0;
    // Writes `query` and reads the reply line within the time-out class of `timeoutSeconds`: empty on
    // failure or time-out; the answer says whether it was written and whether a whole reply came.
    virtual QueryAnswer Query(const QString& query, int timeoutSeconds) = 0;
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
    // The source is put in remote state (the main window's front-panel-lock box ticked) before the first
    // traffic of each exchange step.
    virtual bool NeedsRemoteBeforeTraffic() const { return false; }

    // The front-panel-lock box of the main window: locks (remote state) or unlocks the source's front
    // panel; `furtherUnits` also stops the units at the next two addresses (a multi-unit system). Returns
    // the boxes to show for what failed, each whole ("Error Locking Front Panel." and the bus status);
    // `*stop` is set when the handler stops there.
    virtual QStringList LockFrontPanel(bool furtherUnits, bool* stop) = 0;
    virtual QStringList UnlockFrontPanel(bool* stop) = 0;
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
    // another reply up to its line feed; then the interface's own clean-up. Returns what arrived, not
    // complete when the reply did not come whole (time-out, a silent line, Abort).
    virtual BlockAnswer ReadBlock(const BlockRead& read) = 0;
    // The source's status is cleared ("*cls", twice) after each block read over this interface.
    virtual bool ClearsStatusAfterBlock() const { return false; }

    // ---- Bringing the link back in step after a reply owed ---------------------------------------------

    // A bus: the device clear ends what is owed (ClearDevice), after a read of the rest (ReadOwedRest). A
    // byte stream is brought back by a marker query the exchange writes (owedreply.h).
    virtual bool ClearsByDevice() const { return false; }
    // Reads the rest of `owed` within its bounds, adding what comes to `owed.received`; true when it came
    // whole. A byte stream reads nothing here.
    virtual bool ReadOwedRest(OwedReply& owed) { (void)owed; return false; }
    // The bus device's clear (what it still holds of replies is dropped); false when the interface has none.
    virtual bool ClearDevice() { return false; }
    // The reads a query's reply may take that come to nothing (a read retried once counts twice): each may
    // have left a device with nothing to say its "-420".
    virtual int ReadsPerQuery() const { return 1; }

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
    Transport();
    // A new connection: a reply owed on the last one is forgotten.
    void NewLinkEpoch();

private:
    quint64 mEpoch;
    quint64 mHeldEpoch = 0;
};
