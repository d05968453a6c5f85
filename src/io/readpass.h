#pragma once
// A pass of queries that belong together (the configuration read-back, the steady-state read, a
// measurement pass, the catalogue). When one query of the pass gets no reply, the link counts as lost
// for the rest of the pass: every later query and send of the pass returns at once (empty), what was
// read stays, and the pass reports once, in status-bar panel 1, when it ends. Passes nest: a pass run
// inside another shares its state, and only the outermost reports.
//
// The pass is the code that began it: its loss and its halt skip only what that code asks and sends, at
// the depth of the waits it runs at (WaitDepth). A handler that one of the pass's waits lets run (another
// window's command or query, a click) runs deeper: what it sends goes out, what it asks is asked, a reply
// it does not get is no loss of the pass, and a pass it begins is a pass of its own.
#include "io/lostlink.h"

#include <QString>

#include <memory>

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
    // For the exchange: whether the pass whose code runs here lost its link (its queries and sends are
    // skipped).
    static bool LinkLost();
    // The query that pass lost its link at (empty while the link holds).
    static QString LostQuery();
    // What that pass lost its link at (Kind::None while the link holds).
    static LinkLoss Loss();
    // Ends the exchange of this pass (and of the code it runs in, when it runs in another pass) without a
    // loss: its later queries and sends are skipped and no report is given (a run the operator stopped or
    // closed sends nothing more of its own). Called from the run's Stop, a handler inside one of the pass's
    // waits: a pass another window began meanwhile, inside that wait, goes on.
    void Halt();
    // For the exchange: whether what is asked or sent here is the running pass's and skipped (its link
    // lost, or halted). A handler inside the pass's wait is not the pass: false there.
    static bool Skipping();
    // For the exchange: the query that got no reply, and why (a time-out when `reason` is empty). Ignored
    // outside a pass, after the first loss, and for a query a handler inside the pass's wait asked.
    static void NoteNoReply(const QString& query, const QString& reason = QString());
    // As above, with what became of the query (a refusal because another step was in progress is no loss).
    static void NoteLoss(const LinkLoss& loss);

    // For the exchange: `text` says the last pass's readings may hold lines the source sent unasked (found at
    // this step's start, slower than the look behind each reply). Status-bar panel 1 shows it: at once outside
    // a pass, else at the end of the outermost pass, before the pass's own report.
    static void NoteDoubt(const QString& text);
    // What NoteDoubt said during this pass (empty when nothing).
    QString Doubt() const;
    // What NoteDoubt said last, in a pass or not, taken once: for a window that shows it in its own note.
    static QString TakeDoubtNoted();

    // For the exchange: what runs in its scope is no code of the running pass (the commands other code
    // issued inside a step's wait, sent from the queue once the step is over).
    class Aside {
    public:
        Aside();
        ~Aside();
        Aside(const Aside&) = delete;
        Aside& operator=(const Aside&) = delete;
    };

    struct State;

private:
    bool mOutermost = false;
    std::unique_ptr<State> mOwn;   // the state of a pass of its own
    State* mState = nullptr;       // the state this pass shares (its own, or the pass it runs in)
    State* mOuter = nullptr;       // the pass this one began in a handler inside (restored at its end)
};

// The report text of a pass that lost its link: "<what>: <cause>; the rest was not read."
QString LinkLostText(const QString& what, const LinkLoss& loss);
