#pragma once
// The command exchange every window uses to talk to the source: a paced send with an error-queue
// check, a plain send, a query with a time-out by class, the error-queue read. Each reads as: log, adapt
// the syntax, send through the transport in use (SourceTransport, transports.h), receive; in simulation
// there is no transport and nothing goes on the wire.
//
// Address offset: 0 for single sources; multi-unit systems pass 0, 1 or 2 to reach the unit at
// gSourceAddress + offset (NI-488.2 only; the other interfaces reach the one connected source).
#include <QString>
#include <QStringList>
#include <functional>

// Sends `command` (old-syntax sources get a trailing blank), waits by the kind of command and reads the
// error queue. Returns the empty text when all went well, else "ERROR: RS232 command send failure.",
// "ERROR: IEEE command send failure.", the error-queue text or the lost error check (see
// GetSourceErrors). Issued while the exchange is in use (see "The command queue" below) the command is
// queued and kCommandQueued comes back; `waitSeconds` is kept for the callers and no longer waits.
QString SendCommand(int offset, const QString& command, float waitSeconds = 0.25f);

// Sends `query` and returns the reply line (before its line feed); empty on failure, time-out, in
// simulation, and while another query is in progress. `timeoutSeconds` picks the time-out class; on
// RS-232 a time-out below 1 s counts as 1 s.
QString QueryCommand(int offset, const QString& query, int timeoutSeconds);
// As above; `lost` (when given) says whether the query got no reply: asked, and no whole reply line came
// (time-out, connection closed, another query waiting). Never lost in simulation.
QString QueryCommand(int offset, const QString& query, int timeoutSeconds, bool* lost);

// Sends `command` as it is: no pacing, no error-queue read. Issued while the exchange is in use it is
// queued (see below), never dropped.
void SendCommandNoCheck(int offset, const QString& command);

// Reads the error queue: every entry of "SYST:ERR?" followed by CR LF, when "*esr?" shows a query,
// device-dependent, execution or command error; else empty. Stops after 32 entries and says so in the
// status bar. A read that gets no reply (time-out, connection closed) is a failed check, never "no
// error": the text then holds kErrorCheckLost (ErrorCheckLost() tells). Asked by a handler that runs
// inside a query's wait, the check is queued behind the commands queued there (see below) and its
// finding goes to the run on whose path it was asked (runerrors.h), else to status-bar panel 1; the empty
// text comes back.
QString GetSourceErrors(int offset = 0);   // the error queue of that unit (address offset)

// The read GetSourceErrors makes, with what a run's reading of it needs besides the text (runerrors.h):
// the "*esr?" reply when it flagged an error, and the first "SYST:ERR?" reply when it came without a
// number (the text is then empty: the source flagged an error it did not name).
struct ErrorQueueRead {
    QString text;       // GetSourceErrors' text
    QString flag;       // the "*esr?" reply, when its error bits were set
    QString unnamed;    // the first "SYST:ERR?" reply, when it held no number
    bool deferred = false;   // queued behind a query (see "The command queue"): nothing read yet
};
ErrorQueueRead ReadSourceErrorQueue(int offset);
// SendCommand for a run (RunSendCommand); `check` gets its error check's read. A command queued behind a
// query gives the empty text and a `deferred` check: it is no failure, and its check's finding goes to
// the run on whose path it was sent (runerrors.h), else to status-bar panel 1.
QString SendCommandRead(int offset, const QString& command, ErrorQueueRead* check);

// Whether `errors` (from GetSourceErrors or SendCommand) says the error check got no reply: the source
// is in an unknown state, and the caller stops the operation.
bool ErrorCheckLost(const QString& errors);
// What the lost error check in `errors` says, without its "ERROR: " lead (`the source did not reply to
// "*esr?" (...)`), taken from the line that holds it; empty when no check was lost.
QString LostCheckCause(const QString& errors);
// The entries of an error text (as GetSourceErrors gives them: one a line), each trimmed.
QStringList SourceErrorEntries(const QString& errors);
// `text` with its first letter in capitals: a cause (a lost check or reply) opening an operator's sentence.
QString SentenceStart(const QString& text);

// ---- The command queue ------------------------------------------------------------------------------
// One thread runs the program, and an operator's click may be handled inside the nested wait of a
// query (a run's status poll). A command issued then can neither go out (the query waits for its reply
// on the wire) nor wait for the query (which sits below it on the stack), so it is queued here and
// never dropped:
// - The exchange is "in use" while a query waits for its reply (QueryCommand, or an ExchangeHold), while
//   a checked send is in progress (for further checked sends), while a plain send is writing (for
//   further plain sends), and while earlier queued commands have not all gone out (so order holds).
// - A command issued while the exchange is in use joins the queue; the queue goes out in order, each
//   command the way it was issued (checked or plain), as soon as the exchange is free again (when the
//   query returns), before anything issued after it.
// - A window that shows a state change for a command (relay open, run stopped) issues it with
//   SendCommandThen/SendCommandNoCheckThen and shows the change in `done`, which runs once the command
//   has gone out (at once when the exchange is free). `done` may outlive its window: guard it (QPointer).
// - A queued checked send's failure goes to `done`; without one, to the run whose path sent it (its
//   outcome takes it, runerrors.h), else to status-bar panel 1. So does a queued error check's finding.
// - Each command issued on a run's own path records its unit for the run's reads (runerrors.h).

// Whether a command issued now would be queued.
bool ExchangeInUse();
// What a check queued now waits behind: the query waiting for its reply (empty when the exchange is in
// use otherwise, or free) and how long it may still wait (ms on the program's clock: what is left of that
// query's time-out; an error check's time-out when the exchange is in use without a query; 0 when free).
struct ExchangeWait {
    QString query;
    qint64 leftMs = 0;
};
ExchangeWait QueuedCheckWait();
// SendCommand, then `done(result)` once the command has gone out.
void SendCommandThen(int offset, const QString& command, std::function<void(const QString&)> done);
// SendCommandNoCheck, then `done()` once the command has gone out.
void SendCommandNoCheckThen(int offset, const QString& command, std::function<void()> done);
// Commands waiting in the queue.
int QueuedCommandCount();
// Empties the queue without sending (the program's reset between tests; disconnecting).
void ClearCommandQueue();

// Holds the exchange for a write that nothing may interleave with (a waveform transfer's data): for
// its lifetime the exchange is in use as during a query; the queue goes out when the outermost hold
// ends.
class ExchangeHold {
public:
    ExchangeHold();
    ~ExchangeHold();
    ExchangeHold(const ExchangeHold&) = delete;
    ExchangeHold& operator=(const ExchangeHold&) = delete;

private:
    bool mExchangeBusy, mQueryBusy;
};

// Whether a reply to "SYST:ERR?" names no entry: it came (not blank) and holds no number where the entry's
// number stands (an entry of 0 is the end of the queue; this is neither).
bool ErrorEntryUnnamed(const QString& reply);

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
inline constexpr const char* kCommandQueued = "Query in progress, command queued";
// The start of GetSourceErrors' text when the error check got no reply.
inline constexpr const char* kErrorCheckLost = "ERROR: the source did not reply to ";
inline constexpr const char* kRs232SendFailure = "ERROR: RS232 command send failure.";
inline constexpr const char* kIeeeSendFailure = "ERROR: IEEE command send failure.";
// The time-out class of each query of an error-queue read.
inline constexpr int kErrorCheckSeconds = 2;
// The most "SYST:ERR?" reads GetSourceErrors makes.
inline constexpr int kMaxErrorReads = 32;
