#pragma once
// A reply belongs to its query. When a query or a block fetch got no whole reply within its time-out, the
// interface owes that reply (OwedReply, transport.h): the source may still send it, and read after the
// next query it would be taken for that query's answer. Before the next write that expects a reply (a
// query, a checked send's error check, a block fetch) the exchange settles it: it waits, bounded by the
// owed query's own time-out, for the rest up to its line feed or the block's end and drops it, showing
// it in the bus monitor as late; when it does not come, a byte stream is emptied and a bus device gets
// the device clear. Commands that expect no reply are never held for it.
#include "link/transport.h"

#include <QByteArray>
#include <QString>
#include <functional>

// Settles the reply `transport` owes, if any (see above), and shows what became of it in the bus monitor.
void ResynchroniseReplies(Transport& transport);

// The bus monitor's line for a late reply (after "<-- "), and for one that did not come.
QString LateReplyText(const QString& query, const QByteArray& reply, bool block);
QString MissingReplyText(const QString& query, bool deviceCleared);

// A block fetch (a waveform array): the fetch is written as a plain send is, after the interface has
// prepared its block read, and its reply read by the interface's block read (Transport::ReadBlock). A
// reply still owed is settled before the fetch goes out; a reply that does not come whole is owed in turn.
struct BlockFetch {
    QString query;                                // the fetch, written as it is
    BlockRead read;                               // how its reply is read (its query is set here)
    float settleSeconds = 0;                      // the wait between the write and the read (none when the write failed)
    std::function<void(Transport&)> prepared;     // after the block read was prepared, before the write
};
struct FetchedBlock {
    QByteArray data;              // what came
    bool complete = false;        // the reply came whole
    bool writeFailed = false;     // the interface reported the fetch's write failed: nothing was read
};
// Fetches on the source at address offset `offset`. Nothing is written (and nothing comes) in
// simulation, while a read pass skips, or while another query waits for its reply. The block read's
// failures (a reply past its bound, a bus error) are raised as the read raises them.
FetchedBlock FetchBlock(int offset, const BlockFetch& fetch);
