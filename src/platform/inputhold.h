#pragma once
// The operator's input waits for the handler in progress.
//
// One thread runs the program, and a handler that waits for the source waits in a nested event loop
// (platform/clock). A click, a key, a wheel turn or a window's close handled in that loop would run in the
// middle of the handler's steps: lost, done by halves, or undoing what the handler is about. So a wait holds
// the operator's input: what comes meanwhile stays in the window system's queue and is handled, in the order
// it came, once the handler has returned (the busy pointer shows while it waits). Timers, replies and queued
// calls still run.
//
// Input is let in where the operator is meant to act during a wait:
//  - every wait of a registered run (its window's own code at the run's own depth, its exchanges' waits
//    included): Abort, Stop, Off act there (shell/runregistry.cpp answers for the runs);
//  - the waits of the code that opened an InputLetIn, while it stands.
// Whatever input let in starts (a click's handler) runs one wait deeper: its own waits hold input again,
// unless it lets input in itself.
#include <functional>

class QString;
class QWidget;

// For its lifetime, the waits of the code that opened it (at its wait depth) let the operator's input in.
class InputLetIn {
public:
    InputLetIn();
    ~InputLetIn();
    InputLetIn(const InputLetIn&) = delete;
    InputLetIn& operator=(const InputLetIn&) = delete;

private:
    int mOuterDepth;   // the depth the enclosing scope let input in at (-1: none)
};

// Whether the waits of the code running now let input in: an InputLetIn of its own stands, or the run
// registry finds it a run's own code.
bool InputLetInHere();

// Installed by the run registry: true when the code that waits now is a registered run's own.
void SetRunCodeTest(std::function<bool()> test);

// Whether a wait that holds input is on the stack (the busy pointer shows meanwhile).
bool InputHeld();

// Used by the wait (platform/clock): the loop flags of a wait of the code running now, and for its lifetime
// a wait that holds input shows the busy pointer.
class HeldInputWait {
public:
    explicit HeldInputWait(bool holds);
    ~HeldInputWait();
    HeldInputWait(const HeldInputWait&) = delete;
    HeldInputWait& operator=(const HeldInputWait&) = delete;

private:
    bool mHolds;
};

// ---- Input taken at once ------------------------------------------------------------------------------------
// A control whose click is never kept behind the handler in progress: while input is held, a click on it (a
// pointer press and its release on it, or the Space key while it has the focus) is handed to `action` as soon
// as the click is complete, from the event loop (never inside the input's own delivery), whether the control
// is enabled or not; where input is not held the control takes the click as ever, through its own signals.
// The registration ends with the control.
void TakeClickAtOnce(QWidget* control, std::function<void()> action);

// Drops the input kept for `control` and not yet delivered; the window it was aimed at says `why` ("Not
// done: "Closed" was clicked before the Open.").
void DropKeptInputFor(QWidget* control, const QString& why);
