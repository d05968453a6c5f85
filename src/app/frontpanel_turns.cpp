#include "app/frontpanel_turns.h"

#include "io/exchange.h"
#include "platform/clock.h"

#include <QTimer>

namespace {
// How often waiting actions look again (program clock ms).
constexpr int kTurnLookMs = 50;
} // namespace

PanelTurns::PanelTurns(QObject* owner, std::function<void(const QString&)> show, std::function<void(const QString&)> tell,
                       std::function<bool()> closing, qint64 boundMs)
    : QObject(owner), mShow(std::move(show)), mTell(std::move(tell)), mClosing(std::move(closing)), mBoundMs(boundMs),
      mTimer(new QTimer(this))
{
    mTimer->setSingleShot(true);
    connect(mTimer, &QTimer::timeout, this, [this] { Look(); });
}

PanelTurns::Turn::Turn(PanelTurns* turns, bool go, bool owns) : mTurns(turns), mGo(go), mOwns(owns)
{
    if (!mOwns) return;
    mOuterDepth = mTurns->mRunningDepth;
    mTurns->mRunningDepth = WaitDepth();
}

PanelTurns::Turn::Turn(Turn&& other) noexcept
    : mTurns(other.mTurns), mGo(other.mGo), mOwns(other.mOwns), mOuterDepth(other.mOuterDepth)
{
    other.mOwns = false;
}

PanelTurns::Turn::~Turn()
{
    if (mOwns) mTurns->mRunningDepth = mOuterDepth;
}

bool PanelTurns::HeldBack(int here) const
{
    // A step of the exchange on the stack (or commands waiting to go out), an action under way whose wait
    // this runs inside, or actions asked earlier still waiting.
    return ExchangeInUse() || (mRunningDepth >= 0 && here > mRunningDepth) || !mQueue.empty();
}

PanelTurns::Turn PanelTurns::Take(const QString& what, std::function<void()> again, const std::function<void()>& held,
                                  bool coalesce)
{
    const int here = WaitDepth();
    // Called by the action under way itself: part of it.
    if (mRunningDepth >= 0 && here == mRunningDepth) return Turn(this, true, false);
    if (!HeldBack(here)) return Turn(this, true, true);
    if (mClosing && mClosing()) return Turn(this, false, false);
    if (held) held();
    if (coalesce && !mQueue.empty() && mQueue.back().what == what) {
        mQueue.back().again = std::move(again);
    } else {
        mQueue.push_back({what, std::move(again), Clock::NowMs()});
    }
    if (!mShown) {
        mShown = true;
        if (mShow) mShow(WaitingText());
    }
    if (!mTimer->isActive()) mTimer->start(int(Clock::ToRealMs(kTurnLookMs)));
    return Turn(this, false, false);
}

QStringList PanelTurns::PendingNames() const
{
    QStringList names;
    for (const Deferred& d : mQueue) names << d.what;
    return names;
}

void PanelTurns::Drop(bool tellOperator)
{
    QStringList names = PendingNames();
    names.removeDuplicates();
    mQueue.clear();
    mTimer->stop();
    mShown = false;
    if (mShow) mShow(QString());
    if (!tellOperator || names.isEmpty() || !mTell) return;
    const QString named = names.size() == 1 ? names[0] + QStringLiteral(" was")
                                            : names.mid(0, names.size() - 1).join(QStringLiteral(", ")) +
                                                  QStringLiteral(" and ") + names.last() + QStringLiteral(" were");
    mTell(DroppedText().arg(named));
}

void PanelTurns::Look()
{
    if (mQueue.empty()) return;
    if (mClosing && mClosing()) {
        Drop(false);
        return;
    }
    // The timer may fire inside a wait of the action under way, or of another step: not yet.
    if (ExchangeInUse() || mRunningDepth >= 0) {
        if (Clock::NowMs() - mQueue.front().askedMs >= mBoundMs) {
            Drop(true);
            return;
        }
        mTimer->start(int(Clock::ToRealMs(kTurnLookMs)));
        return;
    }
    Deferred next = std::move(mQueue.front());
    mQueue.pop_front();
    if (mQueue.empty() && mShown) {
        mShown = false;
        if (mShow) mShow(QString());
    }
    {
        // The action runs as the one under way: the handler `again` calls goes on.
        const Turn running(this, true, true);
        next.again();
    }
    if (!mQueue.empty() && !mTimer->isActive()) mTimer->start(0);
}
