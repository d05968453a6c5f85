#pragma once
// A window closed from one of its own handlers is deleted only after that handler has returned.
//
// A handler that closes its window may go on after the close: it reads the waveform catalogue again,
// shows a box, waits for a reply. Each of those waits runs a nested event loop, and a deferred delete
// (WA_DeleteOnClose, deleteLater) would be delivered there, deleting the window under its own handler.
// The rule, one for every window of the program: while a handler of a window is on the stack, the
// window's deferred delete is held; the window is hidden (its close did that) and alive, and the delete
// is posted again once the outermost handler of that window has returned.
//
// A handler of a window is any event the program dispatches to the window or to an object inside it
// (a click, a key, a menu entry chosen from the window's menus, a timer of the window, a queued call to
// it): ProgramApplication counts those. Code of a window reached otherwise (a window's procedure called
// by another window, a handler wrapper called directly) opens a WindowHandlerScope for the window.
#include <QApplication>

class QWidget;

// The window whose code an event to `object` runs: the window of the nearest widget at or above it; a
// pop-up (a menu, a list's drop-down) counts as the window it opened from. Null for an object outside
// every widget.
QWidget* HandlerWindowOf(QObject* object);

// For its lifetime, a handler of the window of `object` (HandlerWindowOf) is on the stack.
class WindowHandlerScope {
public:
    explicit WindowHandlerScope(QObject* object);
    ~WindowHandlerScope();
    WindowHandlerScope(const WindowHandlerScope&) = delete;
    WindowHandlerScope& operator=(const WindowHandlerScope&) = delete;

private:
    QWidget* mWindow;   // null outside every window
    quint64 mId = 0;    // which window stood at that address
};

// Whether a handler of `window` is on the stack.
bool InWindowHandler(const QWidget* window);
// The window whose handler runs now: that of the innermost handler on the stack that is a window's (an
// event to an object outside every window counts as the handler it runs in). Null when none is: code the
// program runs outside any event (its start-up), or a test calling a procedure itself.
QWidget* InnermostHandlerWindow();
// Whether a window's handler on the stack is waiting below the code that runs now: a wait (or a yield)
// began inside that handler and has let this code run. What runs from the top of the program's event loop,
// or in a modal window's own loop, is inside no handler's wait.
bool InsideAHandlersWait();
// How many handlers of windows are on the stack (the events being dispatched to windows' objects, nested).
int HandlersOnStackCount();
// The outermost handler on the stack that waits below the code that runs now (a wait of it, or of a handler
// it runs, let this code run): a mark no later handler gets; 0 when no handler waits below.
quint64 OutermostWaitingHandler();
// The outermost handler on the stack, waiting or not (its mark, as above); 0 when none is.
quint64 OutermostHandlerOnStack();
// Whether the handler `mark` (OutermostWaitingHandler) is still on the stack: it has not returned yet.
bool HandlerStillOnStack(quint64 mark);
// The wait depth the handler `mark` began at (its own code runs there); -1 when it is not on the stack.
int HandlerWaitDepth(quint64 mark);
// Whether `window`'s delete waits for its handlers to return.
bool WindowDeleteHeld(const QWidget* window);
// Whether `window` is on its way out: closed for good (WA_DeleteOnClose) or its delete held. Hidden
// and alive until its handlers have returned, it is no window to show again: an opener makes a new one.
bool WindowGoing(const QWidget* window);

// A window's close is not run again while it is under way. Its close sequence (the unload steps of a close
// or of Escape, with their waits) lets other events in, among them the operator's close of the same window
// again, or Escape held down: such a close, asked inside a wait of the sequence, is dropped, and the close
// under way goes on to its end (which closes the window, or keeps it open as it decides). What the sequence
// itself does to end (its close(), its done()) runs at the sequence's own wait depth and is no close asked
// again. ProgramApplication opens one for every close of a window and for every Escape a dialog gets; a
// window's code reached otherwise (its reject() called by its own code) may open one itself.
class WindowCloseSequence {
public:
    explicit WindowCloseSequence(QWidget* window);
    ~WindowCloseSequence();
    WindowCloseSequence(const WindowCloseSequence&) = delete;
    WindowCloseSequence& operator=(const WindowCloseSequence&) = delete;
    // Whether this is a close asked again inside the waits of the window's close under way: it does nothing.
    bool again() const { return mAgain; }

private:
    bool mAgain = false;
    bool mOpened = false;
};
// Whether a close sequence of `window` is under way below the code that runs now (begun outside the wait
// that runs it).
bool WindowCloseUnderWay(const QWidget* window);

// The program's application: every event dispatched to a window's objects counts as a handler of that
// window, and a window's deferred delete is held while one is on the stack; a window's close, or a dialog's
// Escape, asked inside the waits of that window's close under way is dropped (WindowCloseSequence).
class ProgramApplication : public QApplication {
public:
    ProgramApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
