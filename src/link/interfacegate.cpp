#include "link/interfacegate.h"

#include "core/globals.h"
#include "io/exchange.h"
#include "io/transports.h"
#include "platform/clock.h"
#include "shell/runregistry.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace {
// The Interface window while it exists.
const QObject* sInterfaceWindow = nullptr;
// How often a waiting opening looks again (program clock ms).
constexpr int kOpeningLookMs = 50;
} // namespace

void SetInterfaceWindow(const QObject* window) { sInterfaceWindow = window; }

void ForgetInterfaceWindow(const QObject* window)
{
    if (sInterfaceWindow == window) sInterfaceWindow = nullptr;
}

QString InterfaceTrafficRefusal()
{
    const QString reason = QString::fromLatin1(kConnectionBusyReason);
    if (!ConnectionChangeFree()) return reason;
    // A run's timer steps (the watt-hour meter, a measurement cycle) hold nothing between two turns.
    const QString run = RunRegistry::RunUnderWay(sInterfaceWindow);
    if (!run.isEmpty()) return reason + QStringLiteral(" (\"") + run + QStringLiteral("\" is running)");
    return {};
}

InterfaceWindowOpening::InterfaceWindowOpening(QObject* parent, std::function<void(const QString&)> status)
    : QObject(parent), mStatus(std::move(status)), mTimer(new QTimer(this))
{
    mTimer->setSingleShot(true);
    connect(mTimer, &QTimer::timeout, this, [this] { Look(); });
}

InterfaceWindowOpening::~InterfaceWindowOpening() = default;

bool InterfaceWindowOpening::Free()
{
    return ConnectionChangeFree() && WaitDepth() == 0 && !gWattHourBusy && !gMeasBusy;
}

bool InterfaceWindowOpening::Open(std::function<void()> open)
{
    if (mPending) return false;
    if (Free()) {
        open();
        return true;
    }
    mPending = std::move(open);
    mDeadlineMs = Clock::NowMs() + kInterfaceOpenBoundMs;
    // Meanwhile the window to come is a run: the turn of a timer that would start another step skips.
    mRegistration.reset();
    mStandIn = std::make_unique<QWidget>();
    mStandIn->setWindowTitle(QStringLiteral("Interface Configuration"));
    mRegistration = std::make_unique<RunRegistration>(mStandIn.get(), RunKind::Capture, [this] { return Pending(); },
                                                      [this] { EndWait(); });
    if (mStatus) mStatus(QString::fromLatin1(kInterfaceOpenWaitingText));
    mTimer->start(int(Clock::ToRealMs(kOpeningLookMs)));
    return false;
}

void InterfaceWindowOpening::EndWait()
{
    mPending = {};
    mTimer->stop();
}

void InterfaceWindowOpening::Look()
{
    if (!mPending) return;
    if (!Free()) {
        if (Clock::NowMs() < mDeadlineMs) {
            mTimer->start(int(Clock::ToRealMs(kOpeningLookMs)));
            return;
        }
        EndWait();
        mRegistration.reset();
        if (mStatus) mStatus(QString::fromLatin1(kInterfaceOpenGaveUpText));
        return;
    }
    std::function<void()> open = std::move(mPending);
    EndWait();
    // A run that began meanwhile in another window refuses the opening: said in the status bar only.
    const QString run = RunRegistry::RunUnderWay(mStandIn.get());
    mRegistration.reset();
    if (!run.isEmpty()) {
        if (mStatus) mStatus(RunRegistry::RefusalText(run, RunRegistry::RunRefusal::OpenWindow));
        return;
    }
    if (mStatus) mStatus(QString());
    open();
}
