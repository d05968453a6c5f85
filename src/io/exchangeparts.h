#pragma once
// What the exchange's own files share (exchange.cpp: the ways onto the wire, the queue, the actions at a
// step's end and the operator's power cut; wirestep.cpp: the one step; wayback.cpp: bringing a link back in
// step; errorqueue.cpp: the error queue's reads and a run's error entries; blockfetch.cpp: fetches and
// transfers; terminalstep.cpp: the Interface window's lines). Nothing outside src/io includes it.
#include "io/exchange.h"
#include "io/lostlink.h"
#include "io/owedreply.h"
#include "io/transport.h"
#include "io/wirestepparts.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace wire {

// ---- The steps (wirestep.cpp, wirestepparts.h).
extern QString sWaitingQuery;
// Ticks the main window's lock box before a step's traffic where the interface wants it (its lock is a step of
// its own); asked once the step was admitted, before it opens.
void EnsureRemote(Transport* transport);
void ReportWriteFailure(Transport* transport);

// ---- The queue and the actions at a step's end (exchange.cpp).
bool Queueing();
void DrainQueue();
// What a queue entry does when it goes out: a plain send, a checked send, an error-queue read asked for
// while a step was in progress (its result goes to the caller's `done`, or else to status-bar panel 1),
// the front-panel lock, a measurement command, or the return to local control.
enum class QueuedKind { Plain, Checked, ErrorCheck, Lock, Unlock, Measurement, Local };
void Enqueue(int offset, const QString& command, QueuedKind kind, std::function<void(const QString&)> done);
extern bool sDraining;
extern bool sRunningStepEndActions;
extern bool sCutting;
void RunPowerCuts();
// The step's own code between two of its queries or commands: the operator's power cut waiting goes out now,
// inside the step, which goes on after it.
void CutPowerBetweenQueries();
QString AdaptCommand(const QString& command);
QString AdaptQuery(const QString& query);

// ---- Queries (exchange.cpp).
// A query's outcome: the reply, and whether it was lost (asked and no whole reply came, or refused).
struct QueryOutcome {
    QString reply;
    bool lost = false;
    LinkLoss loss;    // what became of it when lost
};
// The query of a step: the link brought in step, the query written, its reply read; a reply that does not
// come whole is owed. Within a read pass a loss is the pass's. A reply counts only once the line was seen quiet
// behind it (SeenQuietBehindReply, for the command delay the next write waits anyway, so the next query's write
// takes no pause of its own): input nobody asked for there makes it no reply. `lookBehind` false: the error
// queue's own reads, whose lines the next step's way back looks behind.
QueryOutcome AskInStep(Transport* transport, int offset, const QString& query, int timeoutSeconds, bool lookBehind = true);
// Whether the last step on `transport` that read a reply saw the line quiet behind it, and nothing was asked on
// it since: input nobody asked for found now came slower than the look, and those readings may hold it.
bool LastReplySeenQuiet(const Transport* transport);

// ---- The way back in step (wayback.cpp).
// What became of a query not written because the link could not be brought back in step: the connection
// closed, or the link still out of step.
LinkLoss NotInStepLoss(const Transport& transport, const QString& query);
// Brings the link back in step when it owes a reply or input nobody asked for waits unread (owedreply.h), once a
// step at most; false when it could not. *wentBack: the way back ran (the link was out of step, or the queue
// left unread).
bool BringBackInStep(Transport& transport, int offset, int waitMs, bool* wentBack = nullptr);
// A reply owed from the moment its query has been written until its read ends whole: noted before the read,
// so that no raise, time-out or bound between the two can leave it unnoted.
class OwedNote {
public:
    OwedNote(Transport& transport, const OwedReply& owed) : mTransport(transport), mNote(NoteOwedReply(transport, owed)) {}
    // The read ended: whole, or with what came of the reply (a connection that closed owes nothing where its
    // replies cannot outlive it).
    void Ended(bool whole, OwedReply owed)
    {
        if (whole || (!mTransport.IsOpen() && !mTransport.Traits().repliesOutliveTheConnection)) SettleOwedReply(mTransport, mNote);
        else ReviseOwedReply(mTransport, mNote, std::move(owed));
    }

private:
    Transport& mTransport;
    quint64 mNote;
};
void ForgetOutOfStep();

// ---- The error queue and a run's entries (errorqueue.cpp).
// The error-queue read; with no step in progress it is a step of its own, admitted for `purpose`.
ErrorQueueRead ReadErrorQueue(WirePurpose purpose, int offset);
// The same inside the step in progress.
ErrorQueueRead ReadQueueOn(Transport* transport, int offset, bool whole = false);
QString LostCheckText(const LinkLoss& loss);
struct HeldRun {
    int id = 0;
    int waitDepth = 0;
    quint64 handler = 0;
};
extern QList<HeldRun> sHeldRuns;
extern QHash<QString, QStringList> sRunHeld;
extern QSet<QString> sRunUnchecked;
void PruneHandlerHolds();
bool ReadBesideRun();
bool RunMayOwnEntries(const Transport& transport);
void NoteRunUnchecked(const Transport& transport);
// A run begins (RunErrorHold): what the power cut's hold needs to know of it.
void ForgetKeptOpenOfEndedRuns();

} // namespace wire
