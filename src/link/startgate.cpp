#include "link/startgate.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "io/wirestep.h"
#include "platform/events/msgbox.h"
#include "shell/runregistry.h"

QString TurnWaitsForRun(const QObject* window)
{
    const QString run = RunHoldingStarts(window);
    return run.isEmpty() ? QString() : QStringLiteral("Waiting for the run in \"%1\"").arg(run);
}

QString StartRefusal(const QObject* window, bool steps)
{
    // Another window's run first: a step in progress may well be one of that run's. Timer steps start beside
    // the run: their turns skip, naming it, until it has ended.
    const QString run = RunHoldingStarts(window);
    if (!run.isEmpty()) return steps ? QString() : RunRegistry::RefusalText(run, RunRegistry::RunRefusal::Start);
    return StepInProgressRefusal();
}

RunStartGate::RunStartGate(QObject* window, std::function<void(const QString&)> show)
    : QObject(window), mShow(std::move(show))
{
}

bool RunStartGate::Free() const { return StartRefusal(parent(), false).isEmpty(); }

bool RunStartGate::Admitted(bool steps)
{
    if (gProgramClosing) return false;
    const QString refusal = StartRefusal(parent(), steps);
    if (refusal.isEmpty()) {
        if (mRefusalShown && mShow) mShow(QString());
        mRefusalShown = false;
        return true;
    }
    if (mShow) mShow(refusal);
    mRefusalShown = true;
    // Perhaps inside a run's wait or a step's: a box that waits for nothing.
    MsgBoxNoWait(refusal, vbInformation, gAppTitle);
    return false;
}

bool RunStartGate::Admit() { return Admitted(false); }

bool RunStartGate::AdmitSteps() { return Admitted(true); }

bool RunStartGate::Start(const std::function<void()>& start)
{
    if (!Admitted(false)) return false;
    start();
    return true;
}

bool RunStartGate::StartSteps(const std::function<void()>& start)
{
    if (!Admitted(true)) return false;
    start();
    return true;
}
