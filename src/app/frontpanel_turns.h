#pragma once
// The front panel's actions are done whole or not at all. One thread runs the program: an operator's click
// handled inside another step's wait (another window's query waiting for its reply, or a wait of a panel
// action still under way) cannot run there. Its commands would be queued behind that step while its
// read-back is refused, and the handler would take the refusal for the source's answer: a failure
// reported, then the command carried out. So the action is deferred, whole, until nothing holds it back:
// the panel says that it waits, and the deferred actions run in the order they were asked, each from the
// window's own timer with no step below it. One that still cannot run within the bound is dropped with
// every action behind it, whole, and the operator is told which: nothing of them reached the source.
//
// An action runs at once when nothing holds it back, and so does a handler the running action calls
// itself (at the wait depth it runs at): a mode change that selects a range, a clip level that re-enters
// the amplitude.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <list>

class QTimer;

class PanelTurns : public QObject {
    Q_OBJECT
public:
    // How long a deferred action waits at most (program clock ms).
    static constexpr qint64 kDefaultBoundMs = 30000;
    // What the panel shows while an action waits.
    static QString WaitingText() { return QStringLiteral("Waiting for the exchange with the source to end..."); }
    // The one message when actions were dropped, "%1" naming them.
    static QString DroppedText() { return QStringLiteral("The exchange with the source did not end; %1 not carried out."); }

    // `show(text)` shows the waiting text, and the empty text once nothing waits; `tell(text)` tells the
    // operator of dropped actions (a message that waits for nothing); `closing()` true drops whatever waits,
    // without a word (the program's close).
    PanelTurns(QObject* owner, std::function<void(const QString&)> show, std::function<void(const QString&)> tell,
               std::function<bool()> closing, qint64 boundMs = kDefaultBoundMs);

    // What a handler holds while it runs: true when it may go on now.
    class Turn {
    public:
        Turn() = default;
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&&) = delete;
        Turn(const Turn&) = delete;
        ~Turn();
        explicit operator bool() const { return mGo; }

    private:
        friend class PanelTurns;
        Turn(PanelTurns* turns, bool go, bool owns);
        PanelTurns* mTurns = nullptr;
        bool mGo = false;
        bool mOwns = false;   // it marked its action the running one (and unmarks it at its end)
        int mOuterDepth = -1;
    };

    // For a handler's first line. `what` names the action to the operator ("\"Closed\""); `again` runs the
    // whole handler anew when its turn comes; `held` (when given) shows, while it waits, what the source
    // still has (a button the click selected is selected back). A false Turn: the handler ends now, its
    // action deferred. `coalesce`: a later ask of the same `what`, while this one is the last that waits,
    // takes its place (a slider's positions while it moves).
    [[nodiscard]] Turn Take(const QString& what, std::function<void()> again, const std::function<void()>& held = {},
                            bool coalesce = false);
    // A turn for a handler that programs nothing of its own (the window being filled): it goes on.
    Turn Along() { return Turn(this, true, false); }
    // Actions are waiting.
    bool Pending() const { return !mQueue.empty(); }
    // The names of the actions waiting, in order.
    QStringList PendingNames() const;

private:
    struct Deferred {
        QString what;
        std::function<void()> again;
        qint64 askedMs = 0;
    };
    bool HeldBack(int here) const;
    void Look();
    void Drop(bool tellOperator);

    std::function<void(const QString&)> mShow;
    std::function<void(const QString&)> mTell;
    std::function<bool()> mClosing;
    qint64 mBoundMs;
    std::list<Deferred> mQueue;
    int mRunningDepth = -1;   // the wait depth the running action runs at (-1: none runs)
    bool mShown = false;      // the waiting text stands
    QTimer* mTimer;
};
