#include "link/startgate.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "platform/clock.h"
#include "platform/msgbox.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {
// How often a waiting start looks again (program clock ms).
constexpr int kStartLookMs = 50;
} // namespace

RunStartGate::RunStartGate(QObject* window, Texts texts, std::function<void(const QString&)> showWaiting,
                           std::function<bool()> busy, qint64 boundMs)
    : QObject(window), mTexts(std::move(texts)), mShowWaiting(std::move(showWaiting)), mBusy(std::move(busy)),
      mBoundMs(boundMs), mTimer(new QTimer(this))
{
    mTimer->setSingleShot(true);
    connect(mTimer, &QTimer::timeout, this, [this] { Look(); });
}

bool RunStartGate::Free() const { return !ExchangeInUse() && !(mBusy && mBusy()); }

bool RunStartGate::Start(std::function<void()> start)
{
    if (mPending) return false;
    if (Free()) {
        start();
        return true;
    }
    mPending = std::move(start);
    mDeadlineMs = Clock::NowMs() + mBoundMs;
    // The window the start stands in now (a page's or panel's, once it has been placed): closing it drops
    // the start.
    if (auto* w = qobject_cast<QWidget*>(parent())) {
        mWatched = w->window();
        mWatched->installEventFilter(this);
    }
    if (mShowWaiting) mShowWaiting(mTexts.waiting);
    mTimer->start(int(Clock::ToRealMs(kStartLookMs)));
    return false;
}

bool RunStartGate::Admit(std::function<void()> again)
{
    if (mPending) return false;
    if (Free()) return true;
    Start(std::move(again));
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
    if (Free()) {
        // The start runs from the window's own timer, with no step below it.
        std::function<void()> start = mPending;
        EndWait();
        if (mShowWaiting) mShowWaiting(QString());
        start();
        return;
    }
    if (Clock::NowMs() >= mDeadlineMs) {
        EndWait();
        if (mShowWaiting) mShowWaiting(QString());
        MsgBox(mTexts.gaveUp, vbExclamation, gAppTitle);
        return;
    }
    mTimer->start(int(Clock::ToRealMs(kStartLookMs)));
}
