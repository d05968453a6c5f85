#pragma once
// Whether the Interface window's own traffic may reach the source now: its scans, its connect, its change
// of port or interface, its terminal exchange and the identification. Each is a step of the exchange, and
// like a query it does not go out inside another step's wait, nor while a run is under way between two of
// its steps (the run's later steps would reach another source, or a source the window has just changed).
//
// The window itself opens only between two steps (InterfaceWindowOpening): a modal window opened inside a
// step's wait would hold that wait for as long as it is open, and everything it asked of the source would
// be refused there. While it is open it counts as a run: other windows' timers skip their turns and their
// starts wait, so nothing else reaches the source while the operator changes how it is reached.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QTimer;
class QWidget;
class RunRegistration;

// Why the Interface window's traffic may not go out now: "another exchange with the source is in
// progress", and when a run is under way `("<caption>" is running)` after it. Empty when it may go out.
// The Interface window's own registration as a run (SetInterfaceWindow) holds none of its traffic back.
QString InterfaceTrafficRefusal();
// The Interface window while it exists: its constructor names it, its destructor forgets it.
void SetInterfaceWindow(const QObject* window);
void ForgetInterfaceWindow(const QObject* window);

// The Source menu's opening of the Interface window. Chosen at the top of the event loop, the window opens
// at once. Chosen inside a wait (a step waiting for its reply, a timer's turn between two of its steps),
// the opening waits for the step in progress to end, showing kInterfaceOpenWaitingText, at most
// kInterfaceOpenBoundMs of the program's clock; meanwhile it counts as a run ("Interface Configuration")
// so that no timer's turn starts another step. When the wait ends, a run under way in another window
// refuses the opening, and the status text says so (RunRefusal::OpenWindow); no box opens.
inline constexpr const char* kInterfaceOpenWaitingText = "Waiting for the exchange with the source to end...";
inline constexpr const char* kInterfaceOpenGaveUpText =
    "The Interface window was not opened: the exchange with the source did not end.";
inline constexpr qint64 kInterfaceOpenBoundMs = 30000;

class InterfaceWindowOpening : public QObject {
public:
    // `status(text)` shows a text in the main window's status bar (the empty text clears it).
    InterfaceWindowOpening(QObject* parent, std::function<void(const QString&)> status);
    ~InterfaceWindowOpening() override;

    // Runs `open` now when nothing holds the opening back (true); else waits as above and runs it then, or
    // drops it (false). Asked again while an opening waits, nothing more is done.
    bool Open(std::function<void()> open);
    bool Pending() const { return static_cast<bool>(mPending); }
    // Whether the window may open now: no step of the exchange on the stack and no wait below this call.
    static bool Free();

private:
    void Look();
    void EndWait();

    std::function<void(const QString&)> mStatus;
    std::function<void()> mPending;
    qint64 mDeadlineMs = 0;
    QTimer* mTimer;
    // What stands for the window in the run registry while its opening waits (never shown).
    std::unique_ptr<QWidget> mStandIn;
    std::unique_ptr<RunRegistration> mRegistration;
};
