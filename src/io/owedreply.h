#pragma once
// A reply belongs to its query. A query's reply is noted owed once the query has been written and before
// its read begins, and the note is settled only when the read ends whole (replyread.h): a read that ends on
// the time-out, a full buffer past the reply's bound or a failure, and a raise between the write and the
// end of the read, all leave the reply owed. The source may still send it, and read after the next query it
// would be taken for that query's answer. What a link owes belongs to the connection (Transport::LinkName:
// the serial device, the host and port, the bus address), not to an interface object or a session: a port
// closed and opened again, a socket connected again, a new SICL session to the same address owe what the
// link owed. Every such reply stays owed, several at once, until the link is back in step; nothing is read
// from the link meanwhile. Before its next write that expects a reply (a query, a checked send's error
// check, a block fetch, the Interface window's query) the exchange brings the link back in step:
// - a bus (NI-488.2, SICL): the rest of each owed reply is read within its own time-out and dropped; one
//   that does not come whole is ended by the device clear;
// - a byte stream (serial line, socket): what has come is dropped, then a marker goes out, and every reply
//   that comes before the marker's answer is dropped; the link is in step once that answer has come. The
//   marker is `*ESE?;*ESE <a>;*ESE?;*ESE <b>;*ESE?` (mandatory common commands of every IEEE 488.2 source;
//   no query after one whose response is indefinite), answered in one response message `<e>;<a>;<b>`, whatever
//   the source's identity: <e> is the event status enable register as it stood, <a> and <b> are drawn at
//   random for each marker (65,536 pairs). Its answer is only a whole line that came after the marker was
//   written and holds exactly three numbers, the last two <a> and <b>. Once it has come, `*ESE <e>` sets
//   the register back. The marker reads or clears neither the error queue nor the event status register.
//   While a marker is owed and unanswered, the next step waits for it again and writes no other: at most
//   one is ever owed. It is waited for the owed queries' own time-out, longer only while replies keep
//   coming (a whole reply, or a block on its way): bytes without a line feed for that long are no reply
//   coming. The step that wanted it ends with nothing taken (the link out of step: OldestOwedQuery names what
//   the source has not answered), and the next one waits again; "Verify Connection..." starts the link
//   afresh (ForgetWhatTheLinkOwes).
// Each reply dropped is shown in the bus monitor.
#include "io/transport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The replies the link of `transport` owes, a marker owed included.
int OwedReplyCount(const Transport& transport);
bool LinkOwesReplies(const Transport& transport);
// What the link of `transport` is waiting for: the oldest query (not the marker) whose reply has not come;
// when every owed reply has come and only the marker's answer has not, the marker. Empty when it owes none.
QString OldestOwedQuery(const Transport& transport);
// Notes a reply the link owes: its query (or block fetch) written, its read not yet ended whole. Returns
// the note, which SettleOwedReply takes once the read has ended whole, and ReviseOwedReply once it has
// ended without (with what came of it and the bounds the read used).
quint64 NoteOwedReply(Transport& transport, OwedReply owed);
void SettleOwedReply(Transport& transport, quint64 note);
void ReviseOwedReply(Transport& transport, quint64 note, OwedReply owed);
// Forgets every link's owed replies and kept entries (the program's reset).
void ForgetOwedReplies();
// A connection closed by the program: what it owed is forgotten where a reply cannot outlive it (a socket).
void ForgetOwedOfClosedConnection(Transport& transport);
// Starts the link of `transport` afresh before the identification talks on it: when it owes replies, what
// waits on the line is read until it has been quiet for the owed time-out (at most that and one second in
// all) and dropped, a bus device is cleared, and what the link owed is forgotten.
void ForgetWhatTheLinkOwes(Transport& transport);

// What bringing a link back in step came to.
struct InStep {
    bool inStep = true;
    // How many entries of "-410" (a reply the source dropped when the next message came) or "-420" (a read
    // with nothing to say) the way back may have left in the source's error queue: one for each owed reply
    // that was not seen, and one for each bus read of one that came to nothing. 0: none can be the link's.
    int ownErrors = 0;
};

// Brings `transport` back in step (see above) when it owes a reply; `oldSyntax` adds the old syntax's blank
// to the marker and its set-back. Shows what it drops in the bus monitor.
InStep BringLinkInStep(Transport& transport, bool oldSyntax);

// Entries of the error queue that the way back read and did not drop (not its own "-410"/"-420"): the next
// check of that link gives them first. Taking them empties the list.
void KeepQueueEntries(Transport& transport, const QStringList& entries);
QStringList TakeKeptQueueEntries(Transport& transport);
// Entries of its own the way back may have left in the source's queue that no read has reached (its read of
// the queue got no reply; a marker left unanswered when the link started afresh): the link's next read of
// the queue drops that many of them as they come. The identification's "*CLS" empties the queue of them.
void KeepOwnErrorsUnread(Transport& transport, int count);
int TakeOwnErrorsUnread(Transport& transport);
void NoteQueueCleared(Transport& transport);

// The bus monitor's lines for input nobody asked for, dropped ("reply nobody asked for, dropped: ...").
void ShowInputDropped(const QByteArray& bytes);

// ---- The marker ----------------------------------------------------------------------------------------
// The marker with the register settings `a` and `b`, its set-back of the register to `enable`, and whether
// `line` (one reply line, with or without its line end) is the marker's answer: three whole numbers, the
// last two `a` and `b` (blanks around the fields, NULs in front and a carriage return at the end aside);
// *enable gets the first.
QString MarkerQuery(int a, int b);
QString MarkerSetBack(int enable);
bool IsMarkerAnswer(const QByteArray& line, int a, int b, int* enable = nullptr);
// Tests: the register settings of the next marker written (each 0..255), in place of the random draw.
void SetNextMarkerSettings(int a, int b);

// How far the way back has looked through what came after a marker was written.
struct MarkerScan {
    bool eligible = true;      // the unit at the start began after the marker was written and is whole so far
    bool afterBlock = false;   // the last whole unit was a block: a line end alone after it is its own
    qsizetype searched = 0;    // the unit at the start holds no line feed this far
    // Where the bytes that came after the marker's write begin, while a reply begun before it is not yet
    // whole (-1: none). A reply cut short before the write (never to be whole) cannot hide the answer: the
    // first line of bytes after the write is looked at on its own too.
    qsizetype writtenAt = -1;
};
// What one look at `data` found (see FindMarkerAnswer).
struct MarkerFind {
    QList<QByteArray> before;  // the whole replies before the answer (all of them, when not found)
    qsizetype consumed = 0;    // where the bytes looked at end: after the answer, else after the last whole reply
    bool found = false;
    qsizetype answerAt = 0;    // where the answer begins
    int enable = 0;            // the answer's first field
};
// Looks through `data`, what came after the marker (a, b) was written, reply by reply: a definite-length
// block of at most `maxBlock` bytes whole by its header (with the line feed after it), anything else up to
// its line feed. The first whole line that is the marker's answer and began after the write (`scan`) is the
// answer. `scan` is kept between looks while `data` grows from its unconsumed rest; each byte is looked at a
// bounded number of times over all the looks.
MarkerFind FindMarkerAnswer(const QByteArray& data, int a, int b, qsizetype maxBlock, MarkerScan* scan);
// `data` cut into replies: a definite-length block whole (with the line feed after it), else a line with
// its line feed; the last piece as it stands.
QList<QByteArray> SplitReplies(const QByteArray& data);
