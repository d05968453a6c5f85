#pragma once
// A reply belongs to its query. A query's reply is noted owed once the query has been written and before
// its read begins, and the note is settled only when the read ends whole (replyread.h): a read that ends on
// the time-out, a full buffer past the reply's bound or a failure, and a raise between the write and the
// end of the read, all leave the reply owed. The source may still send it, and read after the next query it
// would be taken for that query's answer. What a link owes belongs to the connection (Transport::LinkName:
// the serial device, the host and port, the bus address), not to an interface object or a session: a port
// closed and opened again, a socket connected again, a new SICL session to the same address owe what the
// link owed. Every such reply stays owed, several at once, until the link is back in step; nothing is taken
// from the link for a reply meanwhile. Before its next write that expects a reply (a query, a checked send's
// command, a block fetch, the Interface window's query) the step brings the link back in step, at most once:
// - a bus (NI-488.2, SICL): the rest of each owed reply is read within its own time-out and dropped; one
//   that does not come whole is ended by the device clear;
// - a byte stream (serial line, socket): what has come is read and dropped, then a marker goes out, and
//   every reply that comes before the marker's answer is dropped; the link is in step once that answer has
//   come. The marker is `*ESE?;*ESE <a>;*ESE?;*ESE <b>;*ESE?;*ESE <c>;*ESE?` (mandatory common commands of
//   every IEEE 488.2 source; no query after one whose response is indefinite), answered in one response
//   message `<e>;<a>;<b>;<c>`, one line, whatever the source's identity: <e> is the event status enable
//   register as it stood, <a>, <b> and <c> are drawn at random for each marker from the enable bits IEEE
//   488.2 does not make optional (kMarkerEnableBits: 64 values each, 262,144 answers), so a source whose
//   register keeps only those bits reads each back as written. Its answer is only a whole line that came
//   after the marker was written and holds exactly four numbers, the last three <a>, <b> and <c>. A source
//   that answers each query of a message on a line of its own (no IEEE 488.2 source does) never gives that
//   line: its link comes back only with "Verify Connection...".
//   Each step writes at most one marker and waits for its answer at most the step's own query's time-out,
//   longer only while replies keep coming (a whole reply, a block on its way, or a stretch of a line longer
//   than any reply; bytes that only trickle are no reply coming), and in all for as long as the owed
//   replies and the marker may take. A marker whose answer has not come by the end of its wait, with the
//   line quiet for that wait, is given up: the next step writes a new marker with other settings (never
//   those of a marker given up and not yet answered). Until then it stays the newest, and its answer
//   brings the link in step whenever it comes; once a newer one has gone out, its answer is shown in the
//   bus monitor as the answer of a check given up and dropped, never taken as a reply. So a slow source is
//   not chased (one marker a step), a silent one costs each step one time-out, and a source that answers
//   again (after a silent spell, switched off and on, its marker answer lost or garbled) is in step at the
//   first step after, with no click of the operator's.
//   What is read and dropped is let go as it is read: the way back holds only the start of a reply not yet
//   whole (at most a reply line, or a block an owed fetch may send), whatever floods in.
//   The event status enable register is set back once, when the link comes in step, to the value the
//   first marker since the link was last in step read (its answer taken late, as a given-up check's, will
//   do); when that answer never came, to the value the newest one read unless that is a setting of one of
//   the markers written since, else to the last value the program knew the register held (its own set-back,
//   or an operator's "*ESE"), else to the last value a marker's answer read from the source, else 0, its
//   power-on value (what remains: a register never read nor set by the program, whose first marker's answer
//   was lost, is set to 0). "Verify Connection..." sets it back so too when markers went out since the link
//   was last in step, never leaving it at a marker's own setting. An operator's "*ESE" that goes out while the link
//   is out of step starts this afresh: the first marker after it reads the operator's value, and with none
//   after it the register is not set back at all (the operator's setting is never undone).
// After each way back the exchange reads the source's error queue whole ("*esr?", then "SYST:ERR?" until it
// names no entry), drops the way back's own entries ("-410", a reply the source dropped when the next
// message came, and "-420", a read with nothing to say) and reports every other entry as one the commands
// before the step made (the one whose check got no reply), never as the next command's, an error-queue
// read's or a run's that did not make it (exchange.cpp, BringBackInStep).
// Input nobody asked for puts the link out of step too (the source is sending unasked: what comes next may be
// more of it): what waits unread before a step that expects a reply, what a transport dropped before a write,
// and a reply line read with another line behind it. The way back brings such a link in step as it does one
// that owes a reply (the marker on a byte stream, the device clear on a bus), and a query that finds more of it
// waiting once back in step is not written in that step.
// "Verify Connection..." starts the link afresh (ForgetWhatTheLinkOwes).
// What is dropped is shown in the bus monitor: each late reply against its query, a given-up marker's
// answer as such, and every run of input nobody asked for as one line (its first bytes and its size).
#include "io/transport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

// The replies the link of `transport` owes, a marker owed included.
int OwedReplyCount(const Transport& transport);
bool LinkOwesReplies(const Transport& transport);
// The query a text names as unanswered on the link of `transport`: the newest query of a caller's own (an
// operator's, a window's) whose reply has not come, not one answered late. Never the program's own ("*esr?",
// "SYST:ERR?", the marker): empty when only those are unanswered, or nothing is.
QString LastUnansweredQuery(const Transport& transport);
// Notes a reply the link owes: its query (or block fetch) written, its read not yet ended whole. Returns
// the note, which SettleOwedReply takes once the read has ended whole, and ReviseOwedReply once it has
// ended without (with what came of it and the bounds the read used).
quint64 NoteOwedReply(Transport& transport, OwedReply owed);
void SettleOwedReply(Transport& transport, quint64 note);
void ReviseOwedReply(Transport& transport, quint64 note, OwedReply owed);
// Forgets every link's owed replies and what it knows of them (the program's reset).
void ForgetOwedReplies();
// A connection closed by the program: what it owed is forgotten where a reply cannot outlive it (a socket).
void ForgetOwedOfClosedConnection(Transport& transport);
// How long a line is drained when a link starts afresh: until quiet for `quietMs`, at most `maxMs` in all
// (none: only a link that owes replies is drained, for their time-out), moved on by a second for each
// `floodBytesPerSecond` bytes read, and at most `maxBytes` read (DrainBound; 0: no such bound).
struct LineDrain {
    int quietMs = 0;
    int maxMs = 0;
    qint64 maxBytes = 0;
    qint64 floodBytesPerSecond = 0;
};
// Starts the link of `transport` afresh before the identification talks on it: when it owes replies, what
// waits on the line is read until it has been quiet for the owed time-out (at most that and one second in
// all) and dropped as it is read, a bus device is cleared, and what the link owed is forgotten. With `drain`,
// a byte stream is drained once, owed or not, for the longer of the two. When markers went out since the link
// was last in step, the event status enable register is set back to the value it held before them
// (`oldSyntax`: with the old syntax's blank). False when the line never went quiet (a source that sends
// without end).
bool ForgetWhatTheLinkOwes(Transport& transport, bool oldSyntax, const LineDrain& drain = {});

// Input nobody asked for puts the link out of step, as a reply owed does: the source is sending unasked, and
// what comes next may be more of it. Until a marker's answer has come, nothing read is taken for a reply.
// `dropped`, dropped and shown by a transport before a write: when it is more than blank lines.
void NoteInputDropped(Transport& transport, const QByteArray& dropped);
// Before a step that expects a reply, on a byte stream that owes nothing: what waits unread (or waits at the
// socket or port, not yet taken in) is input nobody asked for. It is kept for the way back, which shows and
// drops it, and the link noted out of step. True when so.
bool LookForInputNobodyAskedFor(Transport& transport);
// The lines nobody asked for that the way back dropped since LookForInputNobodyAskedFor last found such input
// (blank lines aside), taken once.
int TakeUnaskedLineCount(Transport& transport);
// A reply counts once the line has been seen quiet behind it: the look waits `lookMs` (QuietLookMs) for input
// on a byte stream that owes nothing, and input nobody asked for found there (more than blank lines) is kept for
// the way back and puts the link out of step, as LookForInputNobodyAskedFor does. True when the line stayed
// quiet (and on a link that cannot be looked at without a read: a bus, a closed connection).
bool SeenQuietBehindReply(Transport& transport, int lookMs);
// How long the line is looked at behind a reply: the interface's command delay (the pause taken before the next
// write anyway), at least kLeastQuietLookMs.
inline constexpr int kLeastQuietLookMs = 5;
int QuietLookMs();
// A reply was read with another line behind it: what follows it is input nobody asked for (a bus device holds
// it, or a byte stream's device), and the link is out of step.
void NoteRepliesBehind(Transport& transport);

// What the way back may have left in the source's error queue that the exchange has not read yet: its
// "-410" and "-420" once the link has come back in step; those and "-113" (the units of a marker a source
// without "*ESE" does not know) once the link started afresh while a marker was unanswered.
enum class OwnEntries { None, Interrupted, AndUnknownHeaders };
OwnEntries OwnEntriesLeft(const Transport& transport);
// The exchange read the queue whole after the way back: nothing of the way back's is left in it.
void NoteOwnEntriesRead(Transport& transport);

// Brings `transport` back in step (see above) when it owes a reply, waiting for a marker's answer at most
// `waitMs` (the step's own query's time-out) while no reply comes; `oldSyntax` adds the old syntax's blank
// to the marker and its set-back. Shows what it drops in the bus monitor. True when the link is in step.
bool BringLinkInStep(Transport& transport, bool oldSyntax, int waitMs);

// A command the exchange wrote for its caller (a checked or plain send, the terminal's line): an "*ESE"
// setting in it while the link is out of step keeps the way back from setting the register back; written in
// step, it is the value the register holds.
void NoteCommandWritten(Transport& transport, const QString& command);
// A checked send whose error check got no reply: the entries the way back later reads are named as its.
// Taking it forgets it.
void NoteCheckLost(Transport& transport, const QString& command);
QString TakeLostCheckCommand(Transport& transport);
// The source's error queue was emptied ("*CLS"): no entry is any command's, nor the way back's, now.
void NoteQueueCleared(Transport& transport);

// What the way back holds of the link's input between steps: the start of a reply not yet whole (tests).
qsizetype HeldInputBytes(const Transport& transport);

// The bus monitor's line for input nobody asked for, dropped ("reply nobody asked for, dropped: ..."): one
// line for all of `bytes`, its blank lines aside.
void ShowInputDropped(const QByteArray& bytes);

// ---- The marker ----------------------------------------------------------------------------------------
// Its settings of the event status enable register: each uses only the bits IEEE 488.2 makes every source
// implement (operation complete, query error, device-dependent error, execution error, command error, power
// on: not request control, bit 1, nor user request, bit 6).
inline constexpr int kMarkerSettingCount = 3;
inline constexpr int kMarkerEnableBits = 0xBD;
using MarkerSettings = std::array<int, kMarkerSettingCount>;
// The marker with `settings`, its set-back of the register to `enable`, and whether `line` (one reply line,
// with or without its line end) is the marker's answer: four whole numbers, the last three `settings`
// (blanks around the fields, NULs in front and a carriage return at the end aside); *enable gets the first.
QString MarkerQuery(const MarkerSettings& settings);
QString MarkerSetBack(int enable);
bool IsMarkerAnswer(const QByteArray& line, const MarkerSettings& settings, int* enable = nullptr);
// Tests: the settings of the next marker written (each 0..255), in place of the random draw.
void SetNextMarkerSettings(const MarkerSettings& settings);

// How far the way back has looked through what came on a link.
struct MarkerScan {
    bool eligible = true;      // the unit at the start began after the marker was written and is whole so far
    bool afterBlock = false;   // the last whole unit was a block: a line end alone after it is its own
    bool longLine = false;     // the unit at the start is a line longer than any reply: dropped to its line feed
    qsizetype searched = 0;    // the unit at the start holds no line feed this far
    // Where the bytes that came after the marker's write begin, while a reply begun before it is not yet
    // whole (-1: none). A reply cut short before the write (never to be whole) cannot hide the answer: the
    // first line of bytes after the write is looked at on its own too.
    qsizetype writtenAt = -1;
    qsizetype writtenSearched = 0;   // the line from `writtenAt` on holds no line feed this far
};
// A stretch of what came, dropped: a whole reply (a line with its line feed, or a block whole by its header),
// or a piece of a line longer than any reply.
struct MarkerUnit {
    qsizetype at = 0;
    qsizetype size = 0;
    bool reply = true;   // a whole reply (or all there is of one cut short before the marker's write)
    bool first = true;   // its unit begins here
    bool last = true;    // its unit ends here
};
// What one look at `data` found (see FindMarkerAnswer).
struct MarkerFind {
    QList<MarkerUnit> before;  // what came before the answer (all of it, when not found), in order
    qsizetype consumed = 0;    // where the bytes looked at end: after the answer, else after the last unit
    bool found = false;
    qsizetype answerAt = 0;    // where the answer begins
    int enable = 0;            // the answer's first field
};
// Looks through `data`, what came on the link, reply by reply: a definite-length block of at most `maxBlock`
// bytes whole by its header (with the line feed after it), anything else up to its line feed; a line longer
// than any reply (kMaxReplyLine) is handed back in pieces as it comes and is never an answer. The first whole
// line that is the answer of the marker with `settings` (none looked for when null) and began after its
// write (`scan`) is the answer. `scan` is kept between looks while `data` grows from its unconsumed rest;
// each byte is looked at a bounded number of times over all the looks, and the unconsumed rest is at most a
// reply line or a block of `maxBlock` bytes.
MarkerFind FindMarkerAnswer(const QByteArray& data, const MarkerSettings* settings, qsizetype maxBlock, MarkerScan* scan);
// `data` cut into replies: a definite-length block whole (with the line feed after it), else a line with
// its line feed; the last piece as it stands.
QList<QByteArray> SplitReplies(const QByteArray& data);
