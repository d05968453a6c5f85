#pragma once
// Whether a reply came whole is decided here, and only here, from how the interface's reads of it ended
// (ReadEnd, transport.h): at a line feed or the device's end of message it is whole (a definite-length block
// once its header's count has come); a read that filled its room reads on, up to the reply's bound; a read
// that ended on the time-out, on a failure, or past the bound leaves the reply not whole, and owed. Queries,
// block fetches, the replies a link owes and the Interface window's terminal are all read so.
#include "io/transport.h"

#include <QByteArray>
#include <QString>

// Whether a reply whose reads took `data` and whose last read ended `end` came whole. `block`: a
// definite-length block is whole only once the bytes its header announces have come.
bool ReplyCameWhole(const QByteArray& data, ReadEnd end, bool block);

// What the reads of one reply came to.
struct ReplyRead {
    QByteArray data;                   // every byte taken of it (its line end included)
    ReadEnd end = ReadEnd::TimedOut;   // how its last read ended
    bool whole = false;                // it came whole within its bound
    bool tooLong = false;              // it ran past its bound: no reading, and the rest of it is owed
    bool linesBehind = false;          // a reply line (no block) with another line end behind its own in what
                                       // its reads found: the source sent more than one reply
    QString failure;                   // the interface failed: its words
    int failureNumber = 0;             // the library's error number of its last read, when it raised one
};

// Reads a reply on `transport` within `wait`, read after read while each fills its room, up to `bound` bytes
// and its line end. `data`: what came of it before; `block`: a definite-length block may be the reply;
// `owedRest`: the rest of a reply owed, whose reads are no first read (none is retried). Never raises.
ReplyRead ReadWholeReply(Transport& transport, const ReplyWait& wait, QByteArray data = {}, bool block = false,
                         qsizetype bound = kMaxReplyLine, bool owedRest = false);

// The text of a reply line: the bytes before its first line feed, without the carriage return before it and
// without the NULs in front of it.
QByteArray ReplyLineText(const QByteArray& data);

// "the source sent more than one reply": what is wrong with a reply read with another line behind it.
inline constexpr const char* kMoreThanOneReply = "the source sent more than one reply";

// "more than <bound> bytes without a line feed": what is wrong with a reply past its bound.
QString ReplyTooLongText(qsizetype bound = kMaxReplyLine);
