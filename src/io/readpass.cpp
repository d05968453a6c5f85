#include "io/readpass.h"

#include "core/host.h"
#include "io/retry.h"
#include "platform/events/clock.h"

struct ReadPass::State {
    int depth = 0;       // the passes nested in the pass's own code
    int waitDepth = 0;   // the depth of the waits the pass's code runs at
    bool lost = false;
    bool halted = false;
    QString what;
    LinkLoss loss;
    QString doubt;   // NoteDoubt's text
};

namespace {
// The innermost pass's state; a pass a handler began inside another's wait keeps the outer one's aside.
ReadPass::State gNoPass;
ReadPass::State* gCurrent = &gNoPass;

// Scopes of code that is no pass's (ReadPass::Aside).
int gAside = 0;

// The code running here is the running pass's own (not a handler inside one of its waits).
bool PassOwnsHere() { return gCurrent->depth > 0 && gAside == 0 && WaitDepth() <= gCurrent->waitDepth; }
} // namespace

QString LinkLostText(const QString& what, const LinkLoss& loss)
{
    return what + QStringLiteral(": ") + LostLinkCause(loss) + QStringLiteral("; the rest was not read.");
}

ReadPass::ReadPass(const QString& what)
{
    const int here = WaitDepth();
    if (gCurrent->depth > 0 && here <= gCurrent->waitDepth) {
        ++gCurrent->depth;
        mState = gCurrent;
        return;
    }
    // The first pass, or one begun by a handler inside a pass's wait: a pass of its own.
    mOwn = std::make_unique<State>(State{1, here, false, false, what, {}, {}});
    mOutermost = true;
    mOuter = gCurrent;
    mState = gCurrent = mOwn.get();
}

ReadPass::~ReadPass()
{
    if (!mOutermost) {
        --mState->depth;
        return;
    }
    if (mState->lost) ShowExchangeReport(mState->doubt.isEmpty() ? Report() : mState->doubt + QLatin1Char(' ') + Report());
    else if (!mState->doubt.isEmpty()) ShowExchangeReport(mState->doubt);
    else if (!mState->halted) ReadyOverExchangeReport();
    gCurrent = mOuter;
}

ReadPass::Aside::Aside() { ++gAside; }

ReadPass::Aside::~Aside() { --gAside; }

bool ReadPass::Lost() const { return mState->lost; }

QString ReadPass::Report() const
{
    return mState->lost ? LinkLostText(mState->what, mState->loss) : QString();
}

bool ReadPass::Active() { return gCurrent->depth > 0; }

bool ReadPass::LinkLost() { return PassOwnsHere() && gCurrent->lost; }

QString ReadPass::LostQuery() { return LinkLost() ? gCurrent->loss.query : QString(); }

LinkLoss ReadPass::Loss() { return LinkLost() ? gCurrent->loss : LinkLoss{}; }

namespace {
QString gDoubtNoted;   // NoteDoubt's last text, until taken
} // namespace

QString ReadPass::TakeDoubtNoted() { return std::exchange(gDoubtNoted, {}); }

void ReadPass::NoteDoubt(const QString& text)
{
    gDoubtNoted = text;
    if (gCurrent->depth > 0) gCurrent->doubt = text;
    else ShowExchangeReport(text);
}

QString ReadPass::Doubt() const { return mState->doubt; }

void ReadPass::Halt() { mState->halted = true; }

bool ReadPass::Skipping() { return PassOwnsHere() && (gCurrent->lost || gCurrent->halted); }

void ReadPass::NoteNoReply(const QString& query, const QString& reason) { NoteLoss(LinkLoss::Silent(query, reason)); }

void ReadPass::NoteLoss(const LinkLoss& loss)
{
    if (!PassOwnsHere() || gCurrent->lost || !loss.Lost()) return;
    gCurrent->lost = true;
    gCurrent->loss = loss;
}
