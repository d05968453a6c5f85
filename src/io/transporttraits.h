#pragma once
// What sets each kind of interface apart, apart from its bytes: one row per kind. The exchange reads how
// replies end and how the link comes back in step; the program above reads the device's facts on the wire
// (pacing, addresses, waveform handling) through SourceInterface (transports.h). What only the windows need
// (the measurement window's modality, the waveform delete's settling, a bus shared with instruments) is a
// table of the link's (link/interfacefacts.h). A transport carries its kind's row (Transport::Traits()).
#include "core/types.h"

// The texts of a write that failed (the checked send's result).
inline constexpr const char* kRs232SendFailure = "ERROR: RS232 command send failure.";
inline constexpr const char* kIeeeSendFailure = "ERROR: IEEE command send failure.";

// How a kind waits for a reply and reads a block.
enum class ReplyTiming {
    FirstByteThenLine,   // a serial line: the time-out for the first byte, then afresh up to the line feed; a
                         // block read while its bytes keep coming, with the operator's Abort
    SocketTimeout,       // a socket: gLanTimeout (the query's time-out class above 1 s sets it), after the
                         // receive delay
    BusClasses,          // a bus: its time-out setting, 1 s or the query's class (3, 10, 30 s) for the read
};

struct TransportTraits {
    int code = 0;   // InterfaceRs232, ... (the column of the pacing table)
    const char* objectName = "";   // the interface object's name in its errors ("Comm1", "Winsock1")

    // ---- How the exchange's steps write (transportsteps.cpp) ---------------------------------------------
    bool endSendsLineFeed = false;        // the library sends the line feed with END itself (NI-488.2 NLend)
    bool pacedWrites = false;             // each line is a paced write (TransportSteps::PacedWriteLine)
    bool retriesWrites = false;           // a command's write that raises is retried once
    bool dropsInputBeforeWrite = false;   // each line write first drops the input nobody read
    bool dropsInputBeforeQuery = false;   // a query's write first drops the input nobody read
    bool pausesAfterArrays = false;       // half a second more after a command with ":arr" (parsed first)
    bool plainWritePauses = false;        // the plain send waits gCmdDelay after its write too
    const char* sendFailureText = "";     // the checked send's text for a write that failed without raising
    bool statusWord = false;              // failures are read from the library's status word (ibsta, iberr)
    ReplyTiming replyTiming = ReplyTiming::BusClasses;
    bool retriesFirstRead = false;        // a reply's first read that raises is retried once
    bool writesMeasurementCommands = true;        // the measurement windows' small send goes out at all
    bool measurementBlankForOldSyntax = false;    // ... with a blank after it for an old-syntax source
    bool pausesAfterMeasurement = false;          // ... and gCmdDelay after it
    bool measurementOnFirstBoard = false;         // ... addressed on the first board (board 0)
    bool blankBeforeLastPiece = false;    // a chunked command's last piece gets a blank before its end
    const char* lockAbortCommand = "";    // a bus: what the front-panel lock writes after remote state

    // ---- How the exchange talks over it ---------------------------------------------------------------
    bool repliesEndAtCarriageReturn = false;   // a reply line ends at its first carriage return
    // A reply owed on a connection that has closed can still come once it is open again (a serial line: the
    // source keeps what it owes). A socket's reply goes to the connection that asked.
    bool repliesOutliveTheConnection = true;
    bool queriesFurtherUnits = true;           // a query may go to a unit at address offset 1 or 2
    bool needsRemoteBeforeTraffic = false;     // the front-panel-lock box is ticked before each step's traffic
    bool transferTicksFrontPanelLock = true;   // a chunked download ticks the front-panel lock first
    bool fetchNamesBlocks = true;              // a block query names its blocks (a socket's source sends all)
    bool clearsStatusAfterBlock = false;       // "*cls", twice, after each block read
    // A bus: the device clear ends what is owed, after a read of the rest. A byte stream is brought back by a
    // marker query.
    bool clearsByDevice = false;

    // ---- The device's facts on the wire, as the program above reads them (SourceInterface, transports.h) ----
    // A byte stream (serial line, socket): slow enough that a dragged slider does not send, and a waveform
    // definition goes through the plain send.
    bool byteStream = false;
    bool carriesBinaryArrays = true;           // measurement arrays come in binary form (the socket takes text)
    bool needsRemoteCommands = false;          // "SYST:REM" at start-up and "syst:rwl" after the read-back
    bool pacesValueCommands = false;           // old-syntax sources need a breath after each value command
    bool addressesUnits = false;               // further units of a multi-unit system sit at addresses of their own
    bool waitsForArmedCapture = false;         // a capture armed with a list run is read after its acquisition time
    bool downloadsWaveformInOneCommand = false;   // the library sends long writes whole, even to old syntax
};

inline constexpr TransportTraits kSerialTraits{
    .code = InterfaceRs232,
    .objectName = "Comm1",
    .pacedWrites = true,
    .dropsInputBeforeQuery = true,
    .sendFailureText = kRs232SendFailure,
    .replyTiming = ReplyTiming::FirstByteThenLine,
    .repliesEndAtCarriageReturn = true,
    .queriesFurtherUnits = false,   // one line reaches one source: replies of further units cannot be told apart
    .transferTicksFrontPanelLock = false,
    .clearsStatusAfterBlock = true,
    .byteStream = true,
    .needsRemoteCommands = true,
    .pacesValueCommands = true,
};

inline constexpr TransportTraits kLanTraits{
    .code = InterfaceLan,
    .objectName = "Winsock1",
    .retriesWrites = true,
    .dropsInputBeforeWrite = true,
    .pausesAfterArrays = true,
    .plainWritePauses = true,
    .replyTiming = ReplyTiming::SocketTimeout,
    .repliesOutliveTheConnection = false,
    .fetchNamesBlocks = false,
    .byteStream = true,
    .carriesBinaryArrays = false,
};

inline constexpr TransportTraits kNiGpibTraits{
    .code = InterfaceNiGpib,
    .endSendsLineFeed = true,
    .sendFailureText = kIeeeSendFailure,
    .statusWord = true,
    .measurementBlankForOldSyntax = true,
    .pausesAfterMeasurement = true,
    .measurementOnFirstBoard = true,   // the measurement windows address the first board
    .blankBeforeLastPiece = true,
    .lockAbortCommand = "ABORT ",
    .needsRemoteBeforeTraffic = true,
    .clearsByDevice = true,
    .addressesUnits = true,
    .waitsForArmedCapture = true,
};

inline constexpr TransportTraits kSiclTraits{
    .code = InterfaceSiclGpib,
    .retriesWrites = true,
    .retriesFirstRead = true,
    .writesMeasurementCommands = false,
    .lockAbortCommand = "abort",
    .needsRemoteBeforeTraffic = true,
    .clearsByDevice = true,
    .downloadsWaveformInOneCommand = true,
};
