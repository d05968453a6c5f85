#include "link/startgate.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/windowlifetime.h"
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

void RunStartGate::ShowRefusalWith(std::function<void(const QString&)> showRefusal)
{
    mShowRefusal = std::move(showRefusal);
}

QString RunStartGate::HeldBack() const
{
    // The window's own reason, a watt-hour reading or a measurement pass in progress, a step on the stack,
    // a wait of another handler below (a run started there would run inside it): each named.
    if (mBusy && mBusy()) return mTexts.waiting;
    if (gWattHourBusy) return QStringLiteral("Waiting for WHM Meas");
    if (gMeasBusy) return QStringLiteral("Waiting for Meas cycle");
    if (ExchangeInUse()) return QStringLiteral("Waiting for the exchange with the source to end...");
    if (InsideAHandlersWait()) return QStringLiteral("Waiting for the handler in progress to end...");
    return QString();
}

bool RunStartGate::StepsBesideRun() const
{
    // Timer steps started while another window's run is under way start at once: their turns skip,
    // naming the run, until it has ended. Nothing of theirs waits for the run's steps.
    return !RunRegistry::RunUnderWay(parent()).isEmpty();
}

bool RunStartGate::Free() const
{
    return HeldBack().isEmpty() && RunRegistry::RunUnderWay(parent()).isEmpty();
}

bool RunStartGate::RefusedForRun()
{
    const QString run = RunRegistry::RunUnderWay(parent());
    if (run.isEmpty()) return false;
    const QString text = RunRegistry::RefusalText(run, RunRegistry::RunRefusal::Start);
    const auto& show = mShowRefusal ? mShowRefusal : mShowWaiting;
    if (show) show(text);
    mRefusalShown = true;
    MsgBoxNoWait(text, vbInformation, gAppTitle);
    return true;
}

void RunStartGate::ClearRefusal()
{
    if (!mRefusalShown) return;
    mRefusalShown = false;
    const auto& show = mShowRefusal ? mShowRefusal : mShowWaiting;
    if (show) show(QString());
}

bool RunStartGate::Start(std::function<void()> start) { return Begin(std::move(start), false); }

bool RunStartGate::StartSteps(std::function<void()> start) { return Begin(std::move(start), true); }

bool RunStartGate::Begin(std::function<void()> start, bool steps)
{
    // Nothing starts once the program's close has begun.
    if (mPending || gProgramClosing) return false;
    ClearRefusal();
    if (!steps && RefusedForRun()) return false;
    const QString held = steps && StepsBesideRun() ? QString() : HeldBack();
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
    if (mShowWaiting) mShowWaiting(held);
    mTimer->start(int(Clock::ToRealMs(kStartLookMs)));
    return false;
}

bool RunStartGate::Admit(std::function<void()> again)
{
    if (mPending || gProgramClosing) return false;
    if (HeldBack().isEmpty() && RunRegistry::RunUnderWay(parent()).isEmpty()) {
        ClearRefusal();
        return true;
    }
    Start(std::move(again));
    return false;
}

bool RunStartGate::AdmitSteps(std::function<void()> again)
{
    if (mPending || gProgramClosing) return false;
    if (StepsBesideRun() || HeldBack().isEmpty()) return true;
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
    // The program's close has begun: the pending start is dropped, as when its window closes.
    if (gProgramClosing) {
        EndWait();
        if (mShowWaiting) mShowWaiting(QString());
        return;
    }
    // A run begun meanwhile in another window refuses a pending run's start now, whatever step of it is
    // in progress (its waits count as a handler's); timer steps start beside it, their turns skipping.
    if (!mPendingSteps && !RunRegistry::RunUnderWay(parent()).isEmpty()) {
        EndWait();
        if (mShowWaiting) mShowWaiting(QString());
        RefusedForRun();
        return;
    }
    const QString held = mPendingSteps && StepsBesideRun() ? QString() : HeldBack();
    if (held.isEmpty()) {
        // The start runs from the window's own timer, with no step below it.
        std::function<void()> start = mPending;
        EndWait();
        if (mShowWaiting) mShowWaiting(QString());
        start();
        return;
    }
    if (held != mShown) {
        mShown = held;
        if (mShowWaiting) mShowWaiting(held);
    }
    if (Clock::NowMs() >= mDeadlineMs) {
        EndWait();
        if (mShowWaiting) mShowWaiting(QString());
        // Raised from the gate's timer, perhaps inside a run's wait: a box that waits for nothing.
        MsgBoxNoWait(mTexts.gaveUp, vbExclamation, gAppTitle);
        return;
    }
    mTimer->start(int(Clock::ToRealMs(kStartLookMs)));
}
