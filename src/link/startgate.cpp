#include "link/startgate.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "shell/runregistry.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {
// How often a waiting start looks again (program clock ms).
constexpr int kStartLookMs = 50;
} // namespace

QString TurnWaitsForRun(const QObject* window)
{
    const QString run = RunRegistry::RunUnderWay(window);
    return run.isEmpty() ? QString() : QStringLiteral("Waiting for the run in \"%1\"").arg(run);
}

RunStartGate::RunStartGate(QObject* window, Texts texts, std::function<void(const QString&)> showWaiting,
                           std::function<bool()> busy, qint64 boundMs)
    : QObject(window), mTexts(std::move(texts)), mShowWaiting(std::move(showWaiting)), mBusy(std::move(busy)),
      mBoundMs(boundMs), mTimer(new QTimer(this))
{
    mTimer->setSingleShot(true);
    connect(mTimer, &QTimer::timeout, this, [this] { Look(); });
}

QString RunStartGate::HeldBack(bool steps, QString* run) const
{
    run->clear();
    // A step on the stack, a watt-hour reading or a measurement pass in progress, the window's own reason.
    if (ExchangeInUse() || gWattHourBusy || gMeasBusy || (mBusy && mBusy())) return mTexts.waiting;
    if (steps) return QString();
    *run = RunRegistry::RunUnderWay(parent());
    return run->isEmpty() ? QString() : mTexts.runWaiting.arg(*run);
}

bool RunStartGate::Free() const
{
    QString run;
    return HeldBack(false, &run).isEmpty();
}

bool RunStartGate::Start(std::function<void()> start) { return Begin(std::move(start), false); }

bool RunStartGate::StartSteps(std::function<void()> start) { return Begin(std::move(start), true); }

bool RunStartGate::Begin(std::function<void()> start, bool steps)
{
    if (mPending) return false;
    QString run;
    const QString held = HeldBack(steps, &run);
    if (held.isEmpty()) {
        start();
        return true;
    }
    mPending = std::move(start);
    mPendingSteps = steps;
    mDeadlineMs = Clock::NowMs() + mBoundMs;
    // The window the start stands in now (a page's or panel's, once it has been placed): closing it drops
    // the start.
    if (auto* w = qobject_cast<QWidget*>(parent())) {
        mWatched = w->window();
        mWatched->installEventFilter(this);
    }
    mShown = held;
    mRun = run;
    if (mShowWaiting) mShowWaiting(held);
    mTimer->start(int(Clock::ToRealMs(kStartLookMs)));
    return false;
}

bool RunStartGate::Admit(std::function<void()> again)
{
    if (mPending) return false;
    QString run;
    if (HeldBack(false, &run).isEmpty()) return true;
    Start(std::move(again));
    return false;
}

bool RunStartGate::AdmitSteps(std::function<void()> again)
{
    if (mPending) return false;
    QString run;
    if (HeldBack(true, &run).isEmpty()) return true;
    StartSteps(std::move(again));
    return false;
}

void RunStartGate::EndWait()
{
    mPending = {};
    mTimer->stop();
    if (mWatched) mWatched->removeEventFilter(this);
    mWatched = nullptr;
}

bool RunStartGate::eventFilter(QObject* watched, QEvent* event)
{
    // The operator closes the window (even when its closing question then keeps it open), or the program
    // hides it: the pending start is dropped before the window's own close handling, which may wait. A
    // minimised window (hidden by the window system) keeps it. The text goes from the window's next turn
    // of the event loop: hidden by its destructor, the window's own parts are no longer there to show it;
    // deleted meanwhile, nothing is shown (the gate goes with it).
    const bool closing =
        event->type() == QEvent::Close || (event->type() == QEvent::Hide && !event->spontaneous());
    if (watched == mWatched && closing && mPending) {
        EndWait();
        QMetaObject::invokeMethod(
            this, [this] {
                if (!mPending && mShowWaiting) mShowWaiting(QString());
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void RunStartGate::Look()
{
    if (!mPending) return;
    QString run;
    const QString held = HeldBack(mPendingSteps, &run);
    if (held.isEmpty()) {
        // The start runs from the window's own timer, with no step below it and no other run under way.
        std::function<void()> start = mPending;
        EndWait();
        if (mShowWaiting) mShowWaiting(QString());
        start();
        return;
    }
    // What it waits for now (an exchange step, or a run of another window) is what the window shows.
    if (held != mShown) {
        mShown = held;
        if (mShowWaiting) mShowWaiting(held);
    }
    mRun = run;
    if (Clock::NowMs() >= mDeadlineMs) {
        EndWait();
        if (mShowWaiting) mShowWaiting(QString());
        MsgBox(mRun.isEmpty() ? mTexts.gaveUp : mTexts.runGaveUp.arg(mRun), vbExclamation, gAppTitle);
        return;
    }
    mTimer->start(int(Clock::ToRealMs(kStartLookMs)));
}
