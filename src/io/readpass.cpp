#include "io/readpass.h"

#include "core/host.h"
#include "platform/clock.h"

struct ReadPass::State {
    int depth = 0;       // the passes nested in the pass's own code
    int waitDepth = 0;   // the depth of the waits the pass's code runs at
    bool lost = false;
    bool halted = false;
    QString what;
    LinkLoss loss;
};

namespace {
// The innermost pass's state; a pass a handler began inside another's wait keeps the outer one's aside.
ReadPass::State gPass;

// Scopes of code that is no pass's (ReadPass::Aside).
int gAside = 0;

// The code running here is the running pass's own (not a handler inside one of its waits).
bool PassOwnsHere() { return gPass.depth > 0 && gAside == 0 && WaitDepth() <= gPass.waitDepth; }
} // namespace

QString LinkLostText(const QString& what, const LinkLoss& loss)
{
    return what + QStringLiteral(": ") + LostLinkCause(loss) + QStringLiteral("; the rest was not read.");
}

ReadPass::ReadPass(const QString& what)
{
    const int here = WaitDepth();
    if (gPass.depth > 0 && here <= gPass.waitDepth) {
        ++gPass.depth;
        return;
    }
    // The first pass, or one begun by a handler inside a pass's wait: a pass of its own.
    if (gPass.depth > 0) mOuter = std::make_unique<State>(std::move(gPass));
    mOutermost = true;
    gPass = State{1, here, false, false, what, {}};
}

ReadPass::~ReadPass()
{
    if (!mOutermost) {
        --gPass.depth;
        return;
    }
    if (gPass.lost) host().SetStatusText(1, Report());
    gPass = mOuter ? std::move(*mOuter) : State{};
}

ReadPass::Aside::Aside() { ++gAside; }

ReadPass::Aside::~Aside() { --gAside; }

bool ReadPass::Lost() const { return gPass.lost; }

QString ReadPass::Report() const
{
    return gPass.lost ? LinkLostText(gPass.what, gPass.loss) : QString();
}

bool ReadPass::Active() { return gPass.depth > 0; }

bool ReadPass::LinkLost() { return PassOwnsHere() && gPass.lost; }

QString ReadPass::LostQuery() { return LinkLost() ? gPass.loss.query : QString(); }

LinkLoss ReadPass::Loss() { return LinkLost() ? gPass.loss : LinkLoss{}; }

void ReadPass::Halt()
{
    if (gPass.depth > 0) gPass.halted = true;
}

bool ReadPass::Skipping() { return PassOwnsHere() && (gPass.lost || gPass.halted); }

void ReadPass::NoteNoReply(const QString& query, const QString& reason) { NoteLoss(LinkLoss::Silent(query, reason)); }

void ReadPass::NoteLoss(const LinkLoss& loss)
{
    if (!PassOwnsHere() || gPass.lost || !loss.Lost()) return;
    gPass.lost = true;
    gPass.loss = loss;
}
