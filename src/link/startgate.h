#pragma once
// A run or a measurement pass never starts inside another step's wait, nor during another window's run.
// One thread runs the program: a run started while a step waits for its reply would run whole inside that
// wait, below which the step can only end once the run has; started inside the wait between two steps of
// another window's run, it would hold that run's wait until it had ended.
//
// The operator's input waits for the handler in progress, so a Start clicked is handled once the step has
// returned; what still meets a step is a start asked from code or from a timer, or input let in during a
// run's wait. The gate decides at once, and nothing waits at it:
// - another window's run under way refuses a Start with the run's text, shown where the window shows its
//   status and in a box that waits for nothing; timer steps (StartSteps, AdmitSteps) start beside the run,
//   their turns skipping (TurnWaitsForRun) until it has ended;
// - a step in progress (StepInProgress, io/exchange.h) refuses it, naming the step ("Not started: a
//   measurement pass is in progress."), shown the same way;
// - otherwise it starts now.
#include <QObject>
#include <QString>
#include <functional>

// A timer's turn (the watt-hour meter's, a measurement cycle's, the harmonic log's) skips while another
// window's run goes on: what the timer's window `window` then shows, naming the run ("Waiting for the run
// in "<caption>""); empty when no such run goes on.
QString TurnWaitsForRun(const QObject* window);

// Why a start of `window`'s would be refused now: another window's run under way (the run's text; not for
// timer steps, `steps`), else a step in progress ("Not started: <what>."); empty when it may start.
QString StartRefusal(const QObject* window, bool steps);

class RunStartGate : public QObject {
    Q_OBJECT
public:
    // `window` owns the gate: the window, or a part of it (a page, a panel); its own runs do not refuse
    // its starts. `show(text)` shows a refusal where the window shows its status, and the empty text when
    // the window's next start gets past the gate.
    RunStartGate(QObject* window, std::function<void(const QString&)> show);

    // Runs the run `start` now (true), or refuses it as above (false). Nothing starts once the program's
    // close has begun.
    bool Start(const std::function<void()>& start);
    // For the first line of a Start handler: true when the handler may go on now; else the start is
    // refused as Start refuses it.
    bool Admit();
    // As Start and Admit, for what is no run: a timer's steps (a measurement cycle, a log, whose turns skip
    // while a run goes on) or an exchange of the window's own. Not refused for another window's run.
    bool StartSteps(const std::function<void()>& start);
    bool AdmitSteps();

    // Whether a run may start now: no step in progress, no other window's run under way.
    bool Free() const;

private:
    bool Admitted(bool steps);

    std::function<void(const QString&)> mShow;
    bool mRefusalShown = false;   // a refusal stands where the window shows it
};
