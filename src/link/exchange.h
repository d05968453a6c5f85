#pragma once
// The command exchange every window uses to talk to the source: a paced send with an error-queue
// check, a plain send, a query with a time-out by class, the error-queue read. Each reads as: log, adapt
// the syntax, send through the transport in use (SourceTransport, transports.h), receive; in simulation
// there is no transport and nothing goes on the wire.
//
// Address offset: 0 for single sources; multi-unit systems pass 0, 1 or 2 to reach the unit at
// gSourceAddress + offset (NI-488.2 only; the other interfaces reach the one connected source).
#include <QString>

// Sends `command` (old-syntax sources get a trailing blank), waits by the kind of command and reads the
// error queue. Returns the empty text when all went well, else a busy text, "ERROR: RS232 command send
// failure.", "ERROR: IEEE command send failure." or the error-queue text. Waits up to `waitSeconds`
// behind a query that is in progress.
QString SendCommand(int offset, const QString& command, float waitSeconds = 0.25f);

// Sends `query` and returns the reply line (before its line feed); empty on failure, time-out, in
// simulation, and while another query is in progress. `timeoutSeconds` picks the time-out class; on
// RS-232 a time-out below 1 s counts as 1 s.
QString QueryCommand(int offset, const QString& query, int timeoutSeconds);

// Sends `command` as it is: no pacing, no error-queue read. Dropped while a query is in progress or
// while another plain send is writing.
void SendCommandNoCheck(int offset, const QString& command);

// Reads the error queue: every entry of "SYST:ERR?" followed by CR LF, when "*esr?" shows a query,
// device-dependent, execution or command error; else empty. Stops after 32 entries and says so in the
// status bar.
QString GetSourceErrors(int offset = 0);   // the error queue of that unit (address offset)

// The error bits (query, device-dependent, execution, command error) of a reply to "*esr?". A reply that
// is no register value (not a whole number from 0 to 255) counts as an error; an empty reply has none.
int EsrErrorBits(const QString& reply);

// The small send of the DC ripple windows: no flag, no log, no error read; errors go to the caller.
void SendMeasurementCommand(int offset, const QString& command);

// Whether the connected source takes the new command syntax (model codes 11, 12, 23, or firmware 4.0
// and above).
bool UsesNewSyntax();

// The wait in milliseconds after sending `command` on `interfaceType`, by the kind of command.
int PacingDelayMs(const QString& command, int interfaceType);

// The texts SendCommand returns.
inline constexpr const char* kLastCommandInProgress = "Last command in progress, current command aborted";
inline constexpr const char* kQueryInProgress = "Query in progress, command aborted";
inline constexpr const char* kRs232SendFailure = "ERROR: RS232 command send failure.";
inline constexpr const char* kIeeeSendFailure = "ERROR: IEEE command send failure.";
// The most "SYST:ERR?" reads GetSourceErrors makes.
inline constexpr int kMaxErrorReads = 32;
