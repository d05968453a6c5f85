#pragma once
// The command exchange every window uses to talk to the source: a paced send with an error-queue
// check, a plain send, a query with a time-out by class, the error-queue read. Each reads as: log, adapt
// the syntax, send through the transport in use (SourceTransport, interfaceobjects.h), receive; in simulation
// there is no transport and nothing goes on the wire. A query's reply is noted owed once the query is
// written and before its read (owedreply.h); the reads of a reply say how they ended, and one loop decides
// whether it came whole (replyread.h).
//
// Address offset: 0 for single sources; multi-unit systems pass 0, 1 or 2 to reach the unit at
// gSourceAddress + offset (NI-488.2 only; the other interfaces reach the one connected source).
#include "io/lostlink.h"
#include "io/sampleblock.h"
#include "io/transport.h"
#include "io/wirestep.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Sends `command` (old-syntax sources get a trailing blank), waits by the kind of command and reads the
// error queue. Returns the empty text when all went well, else "ERROR: RS232 command send failure.",
// "ERROR: IEEE command send failure.", the error-queue text or the lost error check (see
// GetSourceErrors). Issued while the exchange is in use (see "The command queue" below) the command is
// queued and kCommandQueued comes back; `waitSeconds` is kept for the callers and no longer waits.
QString SendCommand(int offset, const QString& command, float waitSeconds = 0.25f);

// A query's answer comes as a reading or a status form (queryanswer.h); the reply's text itself is given only
// by rawreply.h, which no window includes.

// Sends `command` as it is: no pacing, no error-queue read. Issued while the exchange is in use it is
// queued (see below), never dropped.
void SendCommandNoCheck(int offset, const QString& command);
// SendCommandNoCheck, for a window that shows what its command changes only when it goes: empty when it went
// out (or was queued behind the step in progress, or the source has been released), else the refusal in
// words (another window's run owns the source: the run's text). Nothing refused is kept for later.
QString SendCommandNoCheckOrRefusal(int offset, const QString& command);

// Reads the error queue: every entry of "SYST:ERR?" followed by CR LF, when "*esr?" shows a query,
// device-dependent, execution or command error; else empty. Stops after 32 entries and says so in the
// status bar. A read that gets no reply (time-out, connection closed) is a failed check, never "no
// error": the text then holds kErrorCheckLost (ErrorCheckLost() tells). Asked by a handler that runs
// inside a step's wait, the check is queued behind the commands queued there (see below) and its finding
// goes to status-bar panel 1; the empty text comes back. When its "*esr?" first brings the link back in step
// (owedreply.h), the entries that way back read of the queue are the earlier commands' (named in status-bar
// panel 1), none of this read's.
QString GetSourceErrors(int offset = 0);   // the error queue of that unit (address offset)

// The read GetSourceErrors makes, with what a run's reading of it needs besides the text (runerrors.h):
// the "*esr?" reply when it flagged an error, and the first "SYST:ERR?" reply when it came without a
// number (the text is then empty: the source flagged an error it did not name).
struct ErrorQueueRead {
    QString text;       // GetSourceErrors' text
    QString flag;       // the "*esr?" reply, when its error bits were set
    QString unnamed;    // the first "SYST:ERR?" reply, when it held no number
    bool deferred = false;   // queued behind a query (see "The command queue"): nothing read yet
    LinkLoss loss;           // the read's query that got no reply (the text's last line says it)
};
ErrorQueueRead ReadSourceErrorQueue(int offset);
// The same, as the check of `command`, sent unchecked just before (the Interface window's line): when the check
// gets no reply, the entries a later way back in step reads are named as that command's.
ErrorQueueRead ReadSourceErrorQueueAfter(int offset, const QString& command);
// A lost error check as the check of `command`, the command it followed (`text` holds its "ERROR: " line,
// `loss` the read left unanswered): named by that command ("the source did not answer the program's check
// after "<command>""), never by the program's own query. Any other text or loss is left as it is.
void NameLostCheckAfter(const QString& command, QString& text, LinkLoss& loss);

// Whether `errors` (from GetSourceErrors or SendCommand) says the error check got no reply: a line
// "ERROR: <cause>" with the cause of a lost source (LostLinkCause). The source is in an unknown state, and
// the caller stops the operation.
bool ErrorCheckLost(const QString& errors);
// What the lost error check in `errors` says, without its "ERROR: " lead (`no reply from the source to
// "*esr?"`), taken from the line that holds it; empty when no check was lost.
QString LostCheckCause(const QString& errors);
// The entries of an error text (as GetSourceErrors gives them: one a line), each trimmed.
QStringList SourceErrorEntries(const QString& errors);
// `text` with its first letter in capitals: a cause (a lost check or reply) opening an operator's sentence.
QString SentenceStart(const QString& text);

// ---- One owner of the wire ----------------------------------------------------------------------------
// Every way below passes the one step onto the wire (wirestep.h): released, owned, in step, paced, in that
// order; a transport writes only inside it.
// Only the exchange writes to the source and reads its replies, one step at a time: a query, a checked send
// (its write, pacing and error check), a plain send, an error-queue read, a block fetch, a waveform
// transfer's writes, the front-panel lock, the Interface window's exchange and the identification are each
// one step, from the write to the end of the reply. One thread runs the program, and an operator's click or
// a timer may be handled inside the nested wait of a step (a run's status poll). What it asks of the
// source then can neither go out (the step waits for its reply on the wire) nor wait for the step (which
// sits below it on the stack):
// - a query is refused: the empty reply, nothing written (QueryCommand's `lost`, with why);
// - a command is queued and never dropped: the queue goes out in order, each command the way it was issued
//   (checked or plain), as soon as the step has returned, before anything issued after it;
// - an error-queue read is queued behind the commands queued there; what it finds goes to status-bar
//   panel 1;
// - a block fetch is not sent, and says so.
// A window that shows a state change for a command (relay open, run stopped) issues it with
// SendCommandThen/SendCommandNoCheckThen and shows the change in `done`, which runs once the command has
// gone out (at once when the exchange is free). `done` may outlive its window: guard it (QPointer).
// Before a step that expects a reply the link is brought back in step when it owes one (owedreply.h).

// Whether a step is in progress or commands wait in the queue: a command issued now would be queued, a
// query refused.
bool ExchangeInUse();

// ---- May something start now --------------------------------------------------------------------------------
// The one test of whether a step is in progress, for everything that starts (a run's Start, a measurement
// pass, a timer's turn, an exchange of a window's own): a watt-hour meter reading, a measurement pass, the
// exchange in use, or a wait of another handler below the code that runs now. Whatever starts there would
// run inside that step's wait, which cannot end until it has: it does not start. The operator's input never
// meets a step (it waits for the handler in progress); what meets one is a timer, code, or input let in
// during a run's wait.
bool StepInProgress();
// What is in progress, in words ("a watt-hour meter reading is in progress", ...); empty when nothing is.
QString StepInProgressText();
// "<lead>: <what is in progress>." ("Not started: the exchange with the source is in use."); empty when
// nothing is in progress.
QString StepInProgressRefusal(const QString& lead = QStringLiteral("Not started"));
// Runs `then` from the program's event loop once the commands queued now have gone out and no step is in
// progress (at the next turn of the loop when that is so already): for what follows a command that was
// queued behind a step (a lock's read-back). Bounded: when the exchange is not free within
// kAfterQueuedBoundMs of the program's clock, `then` is dropped and status-bar panel 1 says so.
inline constexpr qint64 kAfterQueuedBoundMs = 30000;
void AfterQueuedCommands(std::function<void()> then);
// The query waiting for its reply now (empty when none).
QString ExchangeWaitingQuery();
// The reason a query gets while another step is in progress.
inline constexpr const char* kExchangeInUseReason = "another exchange with the source was in progress";
// The reason a query gets when the link owes a reply and could not be brought back in step.
inline constexpr const char* kNotInStepReason = "the source does not answer";
// Runs `action` once no step is in progress and the commands queued have gone out: at once when the exchange
// is free; else as soon as the step in progress has returned, before anything the code below it asks next.
// (AfterQueuedCommands waits in the same list, for the event loop with no step at all.)
// Actions asked meanwhile run in order, each whole. One that has not run within `boundMs` of the program
// clock is dropped and `notRun` runs instead. The program's reset of the exchange drops them, without a word.
void RunWhenStepEnds(std::function<void()> action, std::function<void()> notRun = {}, qint64 boundMs = 30000);
// Actions waiting for the step in progress to end (power cuts included).
int StepEndActionsWaiting();
// SendCommand, then `done(result)` once the command has gone out.
void SendCommandThen(int offset, const QString& command, std::function<void(const QString&)> done);
// SendCommandNoCheck, then `done()` once the command has gone out.
void SendCommandNoCheckThen(int offset, const QString& command, std::function<void()> done);
// Commands waiting in the queue.
int QueuedCommandCount();
// The program's reset of the exchange: the queue emptied without sending, no step in progress, nothing owed
// (tests; disconnecting).
void ResetExchange();
inline void ClearCommandQueue() { ResetExchange(); }
// The replies the link of address offset `offset` owes (0 in simulation).
int OwedReplies(int offset = 0);
// Brings `transport` back in step when it owes a reply, as a step of its own. False when it could not (or
// another step is in progress, the source was released, or another window's run owns it).
bool BringInStep(Transport& transport);
// Starts the link afresh, as a step of its own, before the identification or the Interface window's Close
// talks on it: when it owes replies, they are forgotten and what waits on the line is dropped as it is read (a
// byte stream: until quiet for the owed time-out, at most that and one second; a bus: the device clear); the
// next step reads the error queue whole, dropping what the way back left in it; markers written since the link
// was last in step leave the event status enable register at the value it held before them. False, with
// nothing done, while another step is in progress, once the source was released, or under another window's run.
bool StartLinkAfresh(Transport& transport);
// The same, draining a byte stream once, owed or not, as `drain` says (the identification: what waits on the
// line is no identity); *quiet (when given) says whether the line went quiet.
struct LineDrain;
bool StartLinkAfresh(Transport& transport, const LineDrain& drain, bool* quiet);
// The same for the link of the configured interface (nothing in simulation).
bool StartSourceLinkAfresh();

// The operator's power-off: the main window's output relay Open, a modal window's own relay Off. Its commands
// wait for no handler: asked, `cut` runs at once when no step is in progress, else as soon as the query or
// command on the wire has its answer or its time-out: between two queries of a step (an error read's, a way
// back's marker and the query after it), between two whole commands of a waveform transfer, or as the step
// returns (also when it ended lost, refused or failed); before the commands queued behind that step and before
// anything the code below it does next. Run inside the step it interrupted (PowerCutInsideAStep), the step goes
// on after it, and an error-queue read the cut asks for is queued behind that step (its finding goes to
// status-bar panel 1). No bound drops it: while no write can go out on the link it was asked for (the link's
// connection closed) it waits, `waits(why)` told once, and runs as soon as one can. It ends without a write,
// `ended(why)` told, when the link in use is no longer the one it was asked for (the interface changed), when
// the program closes, or by EndWaitingPowerCuts.
void CutPowerWhenStepEnds(std::function<void()> cut, std::function<void(const QString& why)> waits = {},
                          std::function<void(const QString& why)> ended = {});
// Whether a power cut waits for the step in progress or for a write that can go out.
bool PowerCutWaiting();
// Whether the power cut running now runs inside the step it interrupted (that step goes on after it).
bool PowerCutInsideAStep();
// Ends the power cuts waiting, none of them written; each is told `why`.
void EndWaitingPowerCuts(const QString& why);

// What a window says of a power-off not written (yet): "The output relay has not been opened: <why>.".
QString RelayNotOpenedText(const QString& why);
// A modal window's own relay Off, the operator's power-off by the same way as the main window's Open: `command`
// goes out as a power cut (CutPowerWhenStepEnds, under an OperatorPowerCut), within one query's time of what is
// in progress; `sent` runs once it has been written. While it waits for a write that can go out, and when it
// ends unwritten, `tell` gets the window's words for it (RelayNotOpenedText).
void SendOperatorsPowerOff(const QString& command, std::function<void()> sent, std::function<void(const QString& text)> tell);
// The same for `commands` written back to back, in order, as one power cut (a run's stop with the relay's Open:
// "abort", then "outp 0"); `sent` once the last has been written. A window's check of them comes after it.
void SendOperatorsPowerOff(const QStringList& commands, std::function<void()> sent, std::function<void(const QString& text)> tell);
// A window's own relay Off: "outp 0" as the operator's power-off, with the run's "abort" written back to back
// before it when `withAbort` (a run goes on: its check and box come after both, the caller's). Once it has been
// written gOutputOn is 0 and `shown` runs (guard it: it may outlive the window); `tell` as above.
void SendWindowsRelayOff(bool withAbort, std::function<void()> shown, std::function<void(const QString& text)> tell);

// Whether `command` closes the output relay: one of its parts (";" apart) sets the output on.
bool ClosesOutputRelay(const QString& command);
// What panel 1 says for a command not sent because the operator opened the relay while it was in progress,
// when the handler that sent it is still on the stack (the handler's end shows it again); empty otherwise.
// Taken once.
QString TakeRelayKeptOpenText();

// A run's error entries. While a run goes on, an error-queue read that is not the run's own (made by a
// handler inside one of the run's waits, deeper than the wait depth the run began at, or queued by one
// inside a step's wait) gives what it finds to its caller, and holds it for the run as well when the run wrote
// a command of its own without a check since it last read that queue: the run's next read of that link's
// queue gets it first. So an error the run's commands made the source queue is never taken from the run by
// another window's check, and an entry of a command sent before the run began, or by another window (the way
// back's findings among them), is no failure of the run. What is held goes when the last run ends.
class RunErrorHold {
public:
    RunErrorHold();    // a run begins here, at the present wait depth
    ~RunErrorHold();
    RunErrorHold(const RunErrorHold&) = delete;
    RunErrorHold& operator=(const RunErrorHold&) = delete;

private:
    int mId;
};
// The entries held for the run of the link of address offset `offset` (tests).
QStringList RunHeldErrors(int offset = 0);

// Holds the exchange as a step does, for code that must keep everything else off the wire meanwhile: for
// its lifetime queries are refused and commands queued; the queue goes out when the outermost hold ends. The
// hold is the admitted step (wirestep.h): refused by its admission, it holds nothing (Held()). Made without an
// admission, it asks one for the code that runs now (WirePurpose::WindowCode).
class ExchangeHold {
public:
    ExchangeHold();
    explicit ExchangeHold(WireAdmission&& admission);
    ~ExchangeHold();
    ExchangeHold(const ExchangeHold&) = delete;
    ExchangeHold& operator=(const ExchangeHold&) = delete;
    bool Held() const { return mStep.has_value(); }
    // Whether what the hold goes on to write still goes out (false once the source was released meanwhile).
    bool StillGoes() const { return mStep && mStep->StillGoes(); }

private:
    std::optional<WireStep> mStep;
};

// A waveform transfer's writes: one step for the object's lifetime (nothing may interleave with a data
// command's pieces; the operator's power cut goes out between two of its whole commands). The front-panel lock is ticked first where the interface wants it. Made while another
// step is in progress (a handler inside its wait), every write raises ProgramError ("The waveform was not
// sent: another exchange with the source was in progress.") and nothing is written.
class ExchangeTransfer {
public:
    ExchangeTransfer();
    ~ExchangeTransfer();
    ExchangeTransfer(const ExchangeTransfer&) = delete;
    ExchangeTransfer& operator=(const ExchangeTransfer&) = delete;
    // Whether there is a source to write to (false in simulation: every write is skipped).
    bool HasSource() const;
    // One whole command, terminated the interface's way; raises ProgramError when the write fails.
    void Write(const QString& command);
    // A piece of a data command that more pieces follow: sent unchanged, without terminator.
    void WritePiece(const QString& piece);
    // The last piece, terminated the interface's way.
    void WriteLastPiece(const QString& piece);

private:
    void RaiseWhenRefused() const;
    void CutBetweenCommands();
    WireAdmission mAdmission;   // the transfer's
    QString mOwnerRefusal;      // another window's run owns the source
    bool mRefused;
    bool mMidCommand = false;   // pieces of a data command went out, its last not yet
    ExchangeHold mHold;
};

// ---- Block replies (a waveform fetch) -----------------------------------------------------------------------
// The fetch is one step: the link brought in step, the interface's block read prepared, the fetch written,
// the settle wait, the block read (a reply that does not come whole is owed), the interface's clean-up.
struct BlockFetch {
    QString query;                                // the fetch, written as it is
    BlockRead read;                               // how its reply is read (its query is set here)
    float settleSeconds = 0;                      // the wait between the write and the read (none when the write failed)
    std::function<void()> prepared;               // after the block read was prepared, before the write
    // The samples decoded from the block: `count` from sample `first` on (hexadecimal digits with read.text).
    int first = 0;
    int count = 0;
    // Characters of the reply shown on the bus monitor as a command line once it is read (-1: all of it).
    qsizetype logHead = 0;
};
struct FetchedBlock {
    bool replied = false;         // bytes came
    DecodedBlock block;           // the samples asked for, decoded from what came by its header
    bool complete = false;        // the reply came whole
    bool writeFailed = false;     // the interface reported the fetch's write failed: nothing was read
    // Why the fetch was not sent (empty when it was): another step in progress, a link out of step, or its
    // connection closed.
    QString notSent;
    // What became of a fetch that got no whole block: not sent (the link out of step, the connection closed),
    // or sent and no whole reply came (Silent, Closed). Empty (Kind::None) when the block came whole.
    LinkLoss loss;
};
// Fetches on the source at address offset `offset`. Nothing is written (and nothing comes) in simulation
// or while a read pass skips. The block read's failures are raised once the reply is noted owed: a bus
// error as the read gave it, a reply past its bound as ErrReplyTooLong ("Reply too long: ..."); the caller
// says them where it says its other failures.
FetchedBlock FetchBlock(int offset, const BlockFetch& fetch);
// "the fetch "<query>" was not sent: <why>": the words a caller shows for a fetch not sent.
QString FetchNotSentText(const QString& query, const QString& why);

// ---- The front-panel lock and the end -------------------------------------------------------------------------
// Locks (remote state) or unlocks the source's front panel as one step; `furtherUnits` also stops the units
// at the next two addresses. `done(failures, stop)` gets the boxes to show for what failed and whether
// the handler stops there; it runs once the step has gone out (at once when the exchange is free). False
// when there is no interface (simulation): nothing is done.
bool LockFrontPanelThen(bool lock, bool furtherUnits, std::function<void(const QStringList& failures, bool stop)> done);
// Returns the source to local control at the program's end (failures are not reported). From then on
// nothing more is written to the source: a query is lost (the connection closed), a command not sent.
void ReturnSourceToLocal();

// ---- The Interface window's exchange ----------------------------------------------------------------------------
struct TerminalAnswer {
    bool sendFailed = false;   // a GPIB write ended with an error
    bool readFailed = false;   // a GPIB read ended with an error
    bool silent = false;       // a serial line: no byte came within the wait
    bool notInStep = false;    // the link owes a reply and could not be brought in step: nothing was written
    bool refused = false;      // another step was in progress: nothing was written
    int busError = 0;          // a failed bus read's error number (a SICL time-out: 132; none of its own: I/O error, 133)
    // A query not sent (the link out of step, the connection closed), or sent and left without a whole reply:
    // what became of it, naming the query as the window logged it. The program's own check of the link is
    // never named as the reply the source owes (`owed` is empty then).
    LinkLoss loss;
    QString reply;
};
// The window's exchange as one step: for the object's lifetime nothing else reaches the source (a query
// asked meanwhile is refused, a command queued). Refused itself when made inside another step's wait.
class TerminalStep {
public:
    TerminalStep();
    ~TerminalStep();
    TerminalStep(const TerminalStep&) = delete;
    TerminalStep& operator=(const TerminalStep&) = delete;
    bool Refused() const { return mRefused; }
    // `logged` to the bus monitor, `bytes` written as they are (the window adds its own terminator),
    // `afterWrite` run between the write and a query's read (the reset's and self-test's waits). A query is
    // read within `timeoutMs` (a serial line: the wait for the first byte, then 1 s from it; a bus: its
    // time-out as it stands, read on while the reads fill the buffer; a socket: the LAN time-out); the link
    // is brought in step before the write, and the reply is owed from the write until it has come whole
    // (a reply the program owes is never shown as the terminal's, nor the terminal's as the program's).
    TerminalAnswer Talk(const QString& logged, const QByteArray& bytes, bool query, int timeoutMs,
                        const std::function<void()>& afterWrite);

private:
    bool mRefused;
    std::optional<WireStep> mStep;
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
// The lead of GetSourceErrors' line when the error check got no reply ("ERROR: " and the cause of the loss,
// LostLinkCause).
inline constexpr const char* kErrorCheckLost = "ERROR: ";
// The time-out class of each query of an error-queue read.
inline constexpr int kErrorCheckSeconds = 2;
// The most "SYST:ERR?" reads GetSourceErrors makes.
inline constexpr int kMaxErrorReads = 32;
