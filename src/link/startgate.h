#pragma once
// A run or a measurement pass never starts inside another exchange step's wait. One thread runs the
// program: a Start clicked (or a timer's start) while a step waits for its reply would run the whole run
// inside that wait, below which the step can only end once the run has; every query of the run would be
// refused and the run would blame a healthy source. So a Start that finds the exchange in use does not
// start: it retries from a timer owned by its window and starts once no step is on the stack, at most
// `boundMs` of the program's clock, with one message when it never becomes free. The window shows that it
// waits; closing the window (or hiding it) or deleting it (the gate is its child) drops the pending start.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QTimer;
class QWidget;

class RunStartGate : public QObject {
    Q_OBJECT
public:
    // How long a start waits for the exchange at most (program clock ms).
    static constexpr qint64 kDefaultBoundMs = 30000;

    struct Texts {
        // What the window shows while the start waits.
        QString waiting = QStringLiteral("Waiting for the exchange with the source to end...");
        // The one message when the exchange never became free.
        QString gaveUp = QStringLiteral("The exchange with the source did not end; the run was not started.");
    };

    // `window` owns the gate (and with it the pending start): the window, or a part of it (a page, a
    // panel); the top-level window it stands in when a start begins to wait is the one whose closing drops
    // it. `showWaiting(text)` shows the waiting text, and the empty text once the wait is over (started,
    // given up or dropped); `busy` (when given) is something besides the exchange that holds the start back.
    RunStartGate(QObject* window, Texts texts, std::function<void(const QString&)> showWaiting,
                 std::function<bool()> busy = {}, qint64 boundMs = kDefaultBoundMs);

    // Runs `start` now when the exchange is free (true); else waits as above and runs it then (false). A
    // start asked while one is pending is dropped.
    bool Start(std::function<void()> start);
    // For the first line of a Start handler: true when the handler may go on now; else false, and the
    // start waits as Start does, `again` (the handler asked anew) running once the exchange is free, or is
    // dropped (one is pending already).
    bool Admit(std::function<void()> again);
    // A start is waiting.
    bool Pending() const { return static_cast<bool>(mPending); }

    // Whether a run may start now: no step of the exchange on the stack, nothing else holding it back.
    bool Free() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Look();
    void EndWait();

    Texts mTexts;
    std::function<void(const QString&)> mShowWaiting;
    std::function<bool()> mBusy;
    qint64 mBoundMs;
    qint64 mDeadlineMs = 0;
    std::function<void()> mPending;
    QTimer* mTimer;
    QPointer<QWidget> mWatched;   // the window whose closing drops the pending start
};
