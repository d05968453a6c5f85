// The one step onto the wire (wirestep.h): the steps on the stack, the scope a transport's write needs, the
// release, who owns the source, and the admission that decides released and owned for every way onto the wire.
#include "io/wirestep.h"
#include "io/wirestepparts.h"

#include "core/host.h"
#include "platform/events/clock.h"
#include "platform/system/programerror.h"
#include "platform/events/windowlifetime.h"

#include <QList>
#include <utility>

namespace wire {

// ---- Steps.
// The steps on the stack: a step's nested waits (and the handlers run in them) count as inside it.
int sSteps = 0;
// Counts the outermost steps begun: what one step found out lasts while it does.
quint64 sStepSerial = 0;
// The wait depth each step on the stack was begun at: a transport writes only at the innermost one's.
QList<int> sStepDepths;

void ForgetSteps()
{
    sSteps = 0;
    sStepDepths.clear();
}

namespace {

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

// The source has been released (returned to local control at the program's end): nothing more is written
// to it, whatever would still resume after the release.
bool sReleased = false;

// ---- Who owns the source (SourceOwnerGuard, SourceOwnershipLifted, OperatorPowerCut).
SourceOwnerGuard sOwnerGuard;
// The wait depth of the code whose requests go out under another window's run (SourceOwnershipLifted: the
// operator's power cut, the program's close); -1: none. Its purpose is what they are admitted for.
int sLiftDepth = -1;
WirePurpose sLiftPurpose = WirePurpose::WindowCode;

WireWatch sWatch;

} // namespace

static SourceOwnership Ownership(const QObject* asker) { return sOwnerGuard ? sOwnerGuard(asker) : SourceOwnership{}; }

SourceOwnership Ownership() { return Ownership(InnermostHandlerWindow()); }

bool OwnershipLiftedHere() { return sLiftDepth >= 0 && sLiftDepth == WaitDepth(); }

OthersCode::OthersCode() : mSaved(std::exchange(sLiftDepth, -1)) {}
OthersCode::~OthersCode() { sLiftDepth = mSaved; }

void ForgetOwnershipLift() { sLiftDepth = -1; }

} // namespace wire

using namespace wire;

// Whether what is asked for `purpose` is refused under another window's run (the owned half of the decision).
static bool DecidedByOwner(WirePurpose purpose)
{
    switch (purpose) {
    case WirePurpose::OperatorOpen:
    case WirePurpose::CloseSteps:
    case WirePurpose::QueuedCommand: return false;
    case WirePurpose::WindowCode:
    case WirePurpose::RunCode:
    case WirePurpose::LinkUpkeep: break;
    }
    return true;
}

WireAdmission AdmitToWire(WirePurpose purpose)
{
    WireAdmission admission(purpose);
    if (sReleased) {
        admission.mReleased = true;
        return admission;
    }
    if (!DecidedByOwner(purpose)) return admission;
    if (OwnershipLiftedHere()) {
        admission.mPurpose = sLiftPurpose;
        return admission;
    }
    admission.mRefusal = Ownership().refusal;
    if (!admission.mRefusal.isEmpty()) statusHost().SetStatusText(1, admission.mRefusal);
    return admission;
}

WireAdmission::WireAdmission(WireAdmission&& other) noexcept
    : mReleased(other.mReleased), mRefusal(other.mRefusal), mPurpose(other.mPurpose), mSpent(std::exchange(other.mSpent, true))
{
}

std::optional<WireStep> WireAdmission::Open() &&
{
    if (std::exchange(mSpent, true) || !Goes() || sReleased) return std::nullopt;
    return WireStep(mPurpose);
}

WireStep::WireStep(WirePurpose purpose) : mPurpose(purpose) { EnterStep(); }

WireStep::WireStep(WireStep&& other) noexcept : mPurpose(other.mPurpose), mHeld(std::exchange(other.mHeld, false)) {}

WireStep::~WireStep()
{
    if (mHeld) LeaveStep();
}

bool WireStep::StillGoes() const { return mHeld && !sReleased; }

void MarkSourceReleased() { sReleased = true; }

void ForgetSourceRelease() { sReleased = false; }

bool WireStepOpenHere() { return !sStepDepths.isEmpty() && sStepDepths.last() == WaitDepth(); }

void RequireWireStep(const QString& what)
{
    if (WireStepOpenHere()) return;
    const QString text = QStringLiteral("Not written: ") + what + QStringLiteral(" came outside the exchange's step.");
    if (sWatch) sWatch(text);
    throw ProgramError(0, text);
}

void SetWireWatch(WireWatch watch) { sWatch = std::move(watch); }

void SetSourceOwnerGuard(SourceOwnerGuard guard) { sOwnerGuard = std::move(guard); }

QString AdmissionRefusal(WirePurpose purpose)
{
    if (!DecidedByOwner(purpose) || OwnershipLiftedHere()) return {};
    return Ownership().refusal;
}

QString AdmissionRefusal(WirePurpose purpose, const QObject* asker)
{
    return DecidedByOwner(purpose) ? Ownership(asker).refusal : QString();
}

QString RunHoldingStarts(const QObject* asker) { return Ownership(asker).runElsewhere; }

SourceOwnershipLifted::SourceOwnershipLifted(WirePurpose purpose)
    : mOuter(std::exchange(sLiftDepth, WaitDepth())), mOuterPurpose(std::exchange(sLiftPurpose, purpose))
{
}

SourceOwnershipLifted::~SourceOwnershipLifted()
{
    sLiftDepth = mOuter;
    sLiftPurpose = mOuterPurpose;
}
