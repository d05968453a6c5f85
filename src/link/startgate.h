#pragma once
// A run or a measurement pass never starts inside another exchange step's wait, inside another handler's
// wait, nor during another window's run. One thread runs the program: a Start clicked (or a timer's
// start) while a step waits for its reply would run the whole run inside that wait, below which the step
// can only end once the run has; every query of the run would be refused and the run would blame a
// healthy source. Started inside the wait between two steps of another window's run, it would hold that
// run's wait until it had ended: the other run's dwell stretched, its Stop unheard, its deadlines past.
//
// So a Start pressed while another window's run is under way (shell/runregistry.h) is refused at once:
// the window shows the refusal where it shows its status, and a box that waits for nothing says it too.
// A Start that finds only a step in progress (the exchange in use, a watt-hour reading, a measurement
// pass, a wait of another handler) waits for it, from a timer owned by its window, at most `boundMs` of
// the program's clock, with one message (a box that waits for nothing) when it never ends; when that wait
// ends it looks for a run again, and a run begun meanwhile refuses it then. Closing the window (or hiding
// it), deleting it (the gate is its child) or the program's close drops the pending start.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QTimer;
class QWidget;

// A timer's turn (the watt-hour meter's, a measurement cycle's, the harmonic log's) skips while another
// window's run goes on: what the timer's window `window` then shows, naming the run ("Waiting for the run
// in "<caption>""); empty when no such run goes on.
QString TurnWaitsForRun(const QObject* window);

class RunStartGate : public QObject {
    Q_OBJECT
public:
    // How long a start waits at most for a step to end (program clock ms).
    static constexpr qint64 kDefaultBoundMs = 30000;

    struct Texts {
        // What the window shows while the start waits for the exchange.
        QString waiting = QStringLiteral("Waiting for the exchange with the source to end...");
        // The one message when the exchange never became free.
        QString gaveUp = QStringLiteral("The exchange with the source did not end; the run was not started.");
    };

    // `window` owns the gate (and with it the pending start): the window, or a part of it (a page, a
    // panel); the top-level window it stands in when a start begins to wait is the one whose closing drops
    // it, and its own runs do not refuse its starts. `showWaiting(text)` shows the waiting text, and the
    // empty text once the wait is over (started, given up or dropped); it also shows a refusal (see
    // ShowRefusalWith). `busy` (when given) is something besides the exchange that holds the start back.
    RunStartGate(QObject* window, Texts texts, std::function<void(const QString&)> showWaiting,
                 std::function<bool()> busy = {}, qint64 boundMs = kDefaultBoundMs);

    // Where the window shows a refusal of its Start, when not where it shows the waiting text. The
    // refusal stays shown until the window's next start asks here.
    void ShowRefusalWith(std::function<void(const QString&)> showRefusal);

    // Runs the run `start` now when nothing holds it back (true); refuses it at once while another
    // window's run is under way (false); else waits as above and runs it then (false). A start asked while
    // one is pending, or once the program's close has begun, is dropped.
    bool Start(std::function<void()> start);
    // For the first line of a Start handler: true when the handler may go on now; else false, and the
    // start is refused or waits as Start does, `again` (the handler asked anew) running once nothing holds
    // it back, or is dropped (one is pending already).
    bool Admit(std::function<void()> again);
    // As Start and Admit, for what is no run: a timer's steps (a measurement cycle, a log, whose turns skip
    // while a run goes on) or an exchange of the window's own. It waits for a step in progress, and is not
    // refused for another window's run.
    bool StartSteps(std::function<void()> start);
    bool AdmitSteps(std::function<void()> again);
    // A start is waiting.
    bool Pending() const { return static_cast<bool>(mPending); }

    // Whether a run may start now: no step of the exchange on the stack, no step in progress, no other
    // handler's wait below, no other window's run under way, nothing else holding it back.
    bool Free() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What holds a start back for a while: nothing (empty) or a step in progress (the waiting text).
    QString HeldBack() const;
    // Another window's run is under way: timer steps start at once beside it.
    bool StepsBesideRun() const;
    // Another window's run is under way: says so (the window's status, a box that waits for nothing).
    bool RefusedForRun();
    // The refusal shown goes (the window's next start asks).
    void ClearRefusal();
    bool Begin(std::function<void()> start, bool steps);
    void Look();
    void EndWait();

    Texts mTexts;
    std::function<void(const QString&)> mShowWaiting;
    std::function<void(const QString&)> mShowRefusal;
    std::function<bool()> mBusy;
    qint64 mBoundMs;
    qint64 mDeadlineMs = 0;
    std::function<void()> mPending;
    bool mPendingSteps = false;   // the pending start is not refused for runs
    bool mRefusalShown = false;   // a refusal stands where the window shows it
    QString mShown;               // the waiting text shown
    QTimer* mTimer;
    QPointer<QWidget> mWatched;   // the window whose closing drops the pending start
};
