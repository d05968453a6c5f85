#include "io/readpass.h"

#include "core/host.h"

namespace {
struct PassState {
    int depth = 0;
    bool lost = false;
    bool halted = false;
    QString what;
    LinkLoss loss;
};
PassState gPass;
} // namespace

QString LinkLostText(const QString& what, const LinkLoss& loss)
{
    return what + QStringLiteral(": ") + LostLinkCause(loss) + QStringLiteral("; the rest was not read.");
}

ReadPass::ReadPass(const QString& what)
{
    if (gPass.depth++ == 0) {
        mOutermost = true;
        gPass = PassState{1, false, false, what, {}};
    }
}

ReadPass::~ReadPass()
{
    --gPass.depth;
    if (!mOutermost) return;
    if (gPass.lost) host().SetStatusText(1, Report());
    gPass = PassState{};
}

bool ReadPass::Lost() const { return gPass.lost; }

QString ReadPass::Report() const
{
    return gPass.lost ? LinkLostText(gPass.what, gPass.loss) : QString();
}

bool ReadPass::Active() { return gPass.depth > 0; }

bool ReadPass::LinkLost() { return gPass.depth > 0 && gPass.lost; }

QString ReadPass::LostQuery() { return LinkLost() ? gPass.loss.query : QString(); }

LinkLoss ReadPass::Loss() { return LinkLost() ? gPass.loss : LinkLoss{}; }

void ReadPass::Halt()
{
    if (gPass.depth > 0) gPass.halted = true;
}

bool ReadPass::Skipping() { return gPass.depth > 0 && (gPass.lost || gPass.halted); }

void ReadPass::NoteNoReply(const QString& query, const QString& reason) { NoteLoss(LinkLoss::Silent(query, reason)); }

void ReadPass::NoteLoss(const LinkLoss& loss)
{
    if (gPass.depth == 0 || gPass.lost || !loss.Lost()) return;
    gPass.lost = true;
    gPass.loss = loss;
}
