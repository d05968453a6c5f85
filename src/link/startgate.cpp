#include "link/startgate.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "platform/clock.h"
#include "platform/msgbox.h"

#include <QTimer>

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
    if (mShowWaiting) mShowWaiting(mTexts.waiting);
    mTimer->start(int(Clock::ToRealMs(kStartLookMs)));
    return false;
}

void RunStartGate::Cancel()
{
    if (!mPending) return;
    mPending = {};
    mTimer->stop();
    if (mShowWaiting) mShowWaiting(QString());
}

void RunStartGate::Look()
{
    if (!mPending) return;
    if (Free()) {
        // The start runs from the window's own timer, with no step below it.
        std::function<void()> start = std::exchange(mPending, {});
        if (mShowWaiting) mShowWaiting(QString());
        start();
        return;
    }
    if (Clock::NowMs() >= mDeadlineMs) {
        mPending = {};
        if (mShowWaiting) mShowWaiting(QString());
        MsgBox(mTexts.gaveUp, vbExclamation, gAppTitle);
        return;
    }
    mTimer->start(int(Clock::ToRealMs(kStartLookMs)));
}
