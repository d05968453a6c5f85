#pragma once
// The operator's input waits for the handler in progress, and is done as it was aimed.
//
// One thread runs the program, and a handler that waits for the source waits in a nested event loop
// (platform/events/clock). A click, a key, a wheel turn or a window's close handled in that loop would run in the
// middle of the handler's steps: lost, done by halves, or undoing what the handler is about. So a wait holds
// the operator's input: it is kept as it comes, before the toolkit acts on it, with the control it was
// aimed at (the one under the pointer at the press; for a key, the window it was typed into, whose focus takes it
// as the input kept before it has left that focus), its place in that control and its time stamp; and once the
// handler has returned it is handed back through the window system, in the order it came and in one go, each
// unit as the handler of the one before has returned (a press, its moves and its release are one unit), each at
// its control's place then. A control gone, hidden or disabled by then
// gets nothing, and its window says so. While input is kept its window names what it waits for, and the busy
// pointer shows. Timers, replies and queued calls still run in the wait.
//
// Input is let in where the operator is meant to act during a wait:
//  - every wait of a registered run (its window's own code at the run's own depth, its exchanges' waits
//    included): Abort, Stop, Off act there (shell/runregistry.cpp answers for the runs);
//  - the waits of the code that opened an InputLetIn, while it stands.
// Whatever input let in starts (a click's handler) runs one wait deeper: its own waits hold input again,
// unless it lets input in itself. A box (or any window) opened modally during a wait takes its own input.
// Before a window opens modally, what still waits in the window system's queue is kept, not dropped by the
// modal window's loop; kept input for the windows the box blocks goes once the box has closed (an accelerator
// once its window is active again), and holds up no input for the box or any other window. A box, a menu or a
// window that kept input opens takes its own input at once.
#include <QString>
#include <functional>
#include <initializer_list>

class QEvent;
class QObject;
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

// Whether a wait that holds input is on the stack.
bool InputHeld();

// Used by the waits (platform/events/clock): for its lifetime a wait of the code running now is on the stack,
// holding the operator's input or letting it in; a holding one that `showsBusy` shows the busy pointer.
class InputWaitFrame {
public:
    InputWaitFrame(bool holds, bool showsBusy);
    ~InputWaitFrame();
    InputWaitFrame(const InputWaitFrame&) = delete;
    InputWaitFrame& operator=(const InputWaitFrame&) = delete;
};

// ---- The keep, called by the program's application (platform/events/windowlifetime) -------------------------------
// For every event, before the toolkit acts on it: true when the keep took it (the operator's input held, or a
// click taken at once); the toolkit then never sees it.
bool KeepsInput(QObject* receiver, QEvent* event);

// For its lifetime an event the program dispatches is on the stack; for the operator's input it names what the
// input starts ("Waiting for "Upload Settings" to end").
class DispatchScope {
public:
    DispatchScope(QObject* receiver, QEvent* event);
    ~DispatchScope();
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    bool mNamed = false;
};

// Takes what still waits in the window system's queue into the keep (a window about to open modally asks it).
void TakeQueuedInputIntoKeep();

// ---- Input taken at once ------------------------------------------------------------------------------------
// A control whose click is never kept behind the handler in progress: while input is held, a click on it (a
// pointer press and its release on it, or the Space key while it has the focus) is handed to `action` as soon
// as the click is complete, from the event loop (never inside the input's own delivery), whether the control
// is enabled or not; where input is not held the control takes the click as ever, through its own signals.
// The registration ends with the control.
void TakeClickAtOnce(QWidget* control, std::function<void()> action);
// The same while `when()` holds (looked at as the click begins); otherwise its click is kept as any other.
void TakeClickAtOnceWhen(QWidget* control, std::function<bool()> when, std::function<void()> action);

// Drops the input kept for `control` and not yet delivered; the window it was aimed at says `why` ("Not
// done: "Closed" was clicked before the Open.").
void DropKeptInputFor(QWidget* control, const QString& why);
// Drops the kept presses (and releases) of `keys` that go to a focus in `group`, or to a focus not known until
// the input kept before them has gone; the window says `why` ("Not done: "Closed" was chosen before the Open.").
void DropKeptKeysFor(QWidget* group, std::initializer_list<int> keys, const QString& why);

// ---- What a window says of the input ------------------------------------------------------------------------
// A window's word on the operator's input, beside its own status texts (never over a handler's progress
// text): what waits ("Waiting for "Upload Settings" to end: "CV"."), what was not done ("Not done: "Load..."
// was no longer available."), or what a click taken at once does ("Stopping after this pass...").
// The shower puts `note` where `window` says such things (empty: the word is over); true when it did. The
// program's shell installs one for the windows it knows (the main window: panel 1); the others' word goes
// into a line of their own at the foot of their status bar or window.
using InputNoteShower = std::function<bool(QWidget* window, const QString& note)>;
void SetInputNoteShower(InputNoteShower shower);
// The word `window` shows now (empty: none).
QString InputNote(const QWidget* window);
// A window's own word on a click taken at once, until it sets another or an empty one.
void SetInputNote(QWidget* window, const QString& note);

// How many units of input are kept now, not yet delivered.
int KeptInputCount();
// Forgets every kept unit and word (a fresh program state).
void ForgetKeptInput();
