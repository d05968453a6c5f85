#pragma once
// A pass of queries that belong together (the configuration read-back, the steady-state read, a
// measurement pass, the catalogue). When one query of the pass gets no reply, the link counts as lost
// for the rest of the pass: every later query and send of the pass returns at once (empty), what was
// read stays, and the pass reports once, in status-bar panel 1, when it ends. Passes nest: a pass run
// inside another shares its state, and only the outermost reports.
#include "io/lostlink.h"

#include <QString>

class ReadPass {
public:
    // `what` names the pass in its report ("Start-up", "Reading the configuration").
    explicit ReadPass(const QString& what);
    ~ReadPass();
    ReadPass(const ReadPass&) = delete;
    ReadPass& operator=(const ReadPass&) = delete;

    // Whether this pass (or the one it runs in) lost the link.
    bool Lost() const;
    // The report the pass gives (empty while the link holds).
    QString Report() const;

    // For the exchange: whether a pass is running.
    static bool Active();
    // For the exchange: whether a pass is running whose link was lost (its queries and sends are skipped).
    static bool LinkLost();
    // The query the running pass lost its link at (empty while the link holds).
    static QString LostQuery();
    // What the running pass lost its link at (Kind::None while the link holds).
    static LinkLoss Loss();
    // Ends the exchange of the running pass without a loss: its later queries and sends are skipped and
    // no report is given (a run the operator stopped or closed sends nothing more of its own). Ignored
    // outside a pass.
    static void Halt();
    // For the exchange: whether the running pass's queries and sends are skipped (link lost, or halted).
    static bool Skipping();
    // For the exchange: the query that got no reply, and why (a time-out when `reason` is empty). Ignored
    // outside a pass and after the first loss.
    static void NoteNoReply(const QString& query, const QString& reason = QString());
    // As above, with what became of the query (a refusal because another step was in progress is no loss).
    static void NoteLoss(const LinkLoss& loss);

private:
    bool mOutermost = false;
};

// The report text of a pass that lost its link: "<what>: <cause>; the rest was not read."
QString LinkLostText(const QString& what, const LinkLoss& loss);
