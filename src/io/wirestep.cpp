// The one step onto the wire (wirestep.h): the steps on the stack, the scope a transport's write needs, the
// release, who owns the source, and the admission that decides released and owned for every way onto the wire.
#include "io/wirestep.h"

#include "io/exchange.h"
#include "io/exchangeparts.h"

#include "core/globals.h"
#include "core/host.h"
#include "io/transport.h"
#include "platform/clock.h"
#include "platform/windowlifetime.h"

#include <QList>

namespace wire {

// ---- Steps.
// The steps on the stack: a step's nested waits (and the handlers run in them) count as inside it.
int sSteps = 0;
// Counts the outermost steps begun: what one step found out lasts while it does.
quint64 sStepSerial = 0;
// The query waiting for its reply.
QString sWaitingQuery;
// The wait depth each step on the stack was begun at: a transport writes only at the innermost one's.
QList<int> sStepDepths;

void EnterStep()
{
    if (sSteps++ == 0) ++sStepSerial;
    sStepDepths.append(WaitDepth());
}

void LeaveStep()
{
    --sSteps;
    if (!sStepDepths.isEmpty()) sStepDepths.removeLast();
}

void ForgetSteps()
{
    sSteps = 0;
    sStepDepths.clear();
}

// Puts the source in remote state before a step's traffic where the interface wants it: ticking the main
// window's box runs its handler, whose lock is a step of its own. Done before the step begins; never once
// the source has been released (that traffic writes nothing, and the box stays as the close left it).
void EnsureRemote(Transport* transport)
{
    if (SourceReleased()) return;
    if (transport && transport->Traits().needsRemoteBeforeTraffic && !panelHost().FrontPanelLockTicked())
        panelHost().TickFrontPanelLock();
}

// The source has been released (returned to local control at the program's end): nothing more is written
// to it, whatever would still resume after the release.
bool sReleased = false;
bool SourceReleased() { return sReleased; }
void MarkSourceReleased() { sReleased = true; }

// ---- Who owns the source (SourceOwnerGuard, SourceOwnershipLifted, OperatorPowerCut).
SourceOwnerGuard sOwnerGuard;
// The wait depth of the code whose requests go out under another window's run (SourceOwnershipLifted: the
// operator's power cut, the program's close); -1: none.
int sLiftDepth = -1;

SourceOwnership Ownership(const QObject* asker) { return sOwnerGuard ? sOwnerGuard(asker) : SourceOwnership{}; }

SourceOwnership Ownership() { return Ownership(InnermostHandlerWindow()); }

bool OwnershipLiftedHere() { return sLiftDepth >= 0 && sLiftDepth == WaitDepth(); }

OthersCode::OthersCode() : mSaved(std::exchange(sLiftDepth, -1)) {}
OthersCode::~OthersCode() { sLiftDepth = mSaved; }

void ForgetOwnershipLift() { sLiftDepth = -1; }

// Shows a write failure the interface gave up on (a serial write's error after its retry) where the exchange
// shows its failures.
void ReportWriteFailure(Transport* transport)
{
    if (!transport) return;
    if (const auto failure = transport->TakeWriteFailure()) ReportExchangeError(*failure);
}

WireWatch sWatch;

} // namespace wire

using namespace wire;

WireAdmission AdmitToWire()
{
    WireAdmission admission;
    if (SourceReleased()) {
        admission.released = true;
        return admission;
    }
    admission.refusal = SourceOwnedElsewhere();
    if (!admission.refusal.isEmpty()) statusHost().SetStatusText(1, admission.refusal);
    return admission;
}

bool WireStepOpenHere() { return !sStepDepths.isEmpty() && sStepDepths.last() == WaitDepth(); }

void RequireWireStep(const QString& what)
{
    if (WireStepOpenHere()) return;
    const QString text = QStringLiteral("Not written: ") + what + QStringLiteral(" came outside the exchange's step.");
    if (sWatch) sWatch(text);
    throw ProgramError(0, text);
}

void SetWireWatch(WireWatch watch) { sWatch = std::move(watch); }

bool ExchangeInUse() { return Queueing(); }

QString StepInProgressText()
{
    if (gWattHourBusy) return QStringLiteral("a watt-hour meter reading is in progress");
    if (gMeasBusy) return QStringLiteral("a measurement pass is in progress");
    if (Queueing()) return QStringLiteral("the exchange with the source is in use");
    if (InsideAHandlersWait()) return QStringLiteral("another action is still in progress");
    return QString();
}

bool StepInProgress() { return !StepInProgressText().isEmpty(); }

QString StepInProgressRefusal(const QString& lead)
{
    const QString what = StepInProgressText();
    return what.isEmpty() ? QString() : lead + QStringLiteral(": ") + what + QLatin1Char('.');
}

QString ExchangeWaitingQuery() { return sWaitingQuery; }

void SetSourceOwnerGuard(SourceOwnerGuard guard) { sOwnerGuard = std::move(guard); }

QString SourceOwnedElsewhere() { return OwnershipLiftedHere() ? QString() : Ownership().refusal; }

QString SourceOwnedElsewhere(const QObject* asker) { return Ownership(asker).refusal; }

SourceOwnershipLifted::SourceOwnershipLifted() : mOuter(std::exchange(sLiftDepth, WaitDepth())) {}

SourceOwnershipLifted::~SourceOwnershipLifted() { sLiftDepth = mOuter; }

ExchangeHold::ExchangeHold() { EnterStep(); }

ExchangeHold::~ExchangeHold()
{
    LeaveStep();
    DrainQueue();
}

void ForgetSourceRelease() { sReleased = false; }
