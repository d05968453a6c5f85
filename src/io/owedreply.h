#pragma once
// A reply belongs to its query. When a query or a block fetch got no whole reply within its time-out, the
// link owes that reply (OwedReply, transport.h): the source may still send it, and read after the next
// query it would be taken for that query's answer. Every such reply stays owed, several at once, until the
// link is back in step; nothing is read from the link meanwhile. Before its next write that expects a reply
// (a query, a checked send's error check, a block fetch) the exchange brings the link back in step:
// - a bus (NI-488.2, SICL): the rest of each owed reply is read within its own time-out and dropped; one
//   that does not come is ended by the device clear;
// - a byte stream (serial line, socket): a marker query goes out after the owed replies and every reply
//   before the marker's answer is read and dropped; the link is in step once that answer has come. The
//   marker is `*ESE <k>;*ESE?;*IDN?;*ESE?;*ESE 0`: it answers `<k>;<identity>;<k>`, a shape no query of the
//   program has, with a token k (1..255) that no marker still owed carries. It sets the event status
//   enable register, which nothing of the program reads or sets and which reaches nothing on these
//   interfaces (no service request), and leaves it at 0, its power-on value; it never reads or clears the
//   error queue or the event status register.
// Each reply dropped is shown in the bus monitor. A marker that does not come within the owed query's own
// time-out (longer only while bytes keep coming) stays owed with the rest: the step that wanted it ends with
// nothing taken, and the next one tries again.
#include "io/transport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The replies `transport` owes, oldest first (markers included).
int OwedReplyCount(Transport& transport);
// The oldest query (not a marker) whose reply `transport` owes; empty when it owes none.
QString OldestOwedQuery(Transport& transport);
// Notes a reply `transport` owes (a query or block fetch written and not answered whole).
void NoteOwedReply(Transport& transport, OwedReply owed);
// Forgets every link's owed replies and kept entries (the program's reset).
void ForgetOwedReplies();

// What bringing a link back in step came to.
struct InStep {
    bool inStep = true;
    // How many entries of "-410" (a reply the source dropped when the next message came) or "-420" (a read
    // with nothing to say) the way back may have left in the source's error queue: one for each owed reply
    // that was not seen, and one for each bus read of one that came to nothing. 0: none can be the link's.
    int ownErrors = 0;
};

// Brings `transport` back in step (see above) when it owes a reply; `oldSyntax` adds the old syntax's blank
// to the marker. Shows what it drops in the bus monitor.
InStep BringLinkInStep(Transport& transport, bool oldSyntax);

// Entries of the error queue that the way back read and did not drop (not its own "-410"/"-420"): the next
// check of that link gives them first. Taking them empties the list.
void KeepQueueEntries(Transport& transport, const QStringList& entries);
QStringList TakeKeptQueueEntries(Transport& transport);

// The marker query with token `token`, and whether `reply` (one line) is its answer.
QString MarkerQuery(int token);
bool IsMarkerAnswer(const QByteArray& reply, int token);
// How far the search for a marker's answer has come in what came so far; kept between calls as more comes.
struct MarkerSearch {
    qsizetype lineStart = 0;   // where the first line not yet looked at begins
    qsizetype searched = 0;    // how far that line was searched for its line feed
};
// Where the answer of marker `token` ends in `data` (just after its line feed), or -1: it is looked for at
// the end of each line, whatever stands before it there, so that a reply cut short before it cannot hide
// it. `*search` starts empty and is kept between calls while `data` grows; `*start` is where the answer
// begins. Each byte is looked at a bounded number of times over all the calls.
qsizetype FindMarkerAnswer(const QByteArray& data, int token, MarkerSearch* search, qsizetype* start);
// `data` cut into replies: a definite-length block whole (with the line feed after it), else a line with
// its line feed; the last piece as it stands.
QList<QByteArray> SplitReplies(const QByteArray& data);

