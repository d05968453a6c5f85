#include "shell/runregistry.h"

#include "core/globals.h"
#include "core/host.h"
#include "io/exchange.h"
#include "platform/events/clock.h"
#include "platform/events/inputhold.h"
#include "platform/events/modalguard.h"
#include "platform/events/msgbox.h"
#include "platform/events/windowlifetime.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <vector>
#include <utility>

namespace {

struct RegisteredRun {
    QPointer<QWidget> window;
    RunKind kind = RunKind::Run;
    std::function<bool()> running;
    std::function<void()> stop;
    bool asked = false;   // stopped during this run already
    QString caption;      // the window's caption when it registered (a waiting turn changes the shown one)
    std::function<bool()> letsInputIn;   // empty: the run's waits let input in whenever it goes on
};

std::map<int, RegisteredRun>& RegisteredRuns()
{
    static std::map<int, RegisteredRun> runs;
    return runs;
}

int gNextRunId = 0;

bool GoesOn(const RegisteredRun& run) { return run.running && run.running(); }

QString CaptionOf(const RegisteredRun& run)
{
    if (!run.window) return QString();
    const QString caption = run.window->windowTitle();
    return caption.isEmpty() ? run.window->objectName() : caption;
}

// `asker` is `window` or stands in it.
bool Within(const QObject* asker, const QWidget* window)
{
    for (const QObject* o = asker; o; o = o->parent())
        if (o == window) return true;
    return false;
}

// Whether a modal loop of `kind` may not open now: it would stand on top of a wait (one is on the stack)
// while another window's run goes on than the one whose handler asks for it; or it is a file or print
// dialog or a window shown modally that the running window's own handler asks inside a wait (its File >
// Save As chosen during its run). The run's own boxes and prompts (asked by its window's code, or with no
// window's handler on the stack at all: the program's own code) and the program's close are never held
// off.
bool HoldOffModalLoop(ModalLoop kind)
{
    if (gProgramClosing || WaitDepth() == 0) return false;
    QWidget* const asker = InnermostHandlerWindow();
    if (!asker) return false;
    if (kind == ModalLoop::Inform) return !RunRegistry::RunUnderWay(asker).isEmpty();
    const RunRegistry::RunRefusal refusal =
        kind == ModalLoop::Window ? RunRegistry::RunRefusal::OpenWindow : RunRegistry::RunRefusal::DoAction;
    if (RunRegistry::RefuseWhileRunUnderWay(asker, refusal)) return true;
    return kind != ModalLoop::Action && RunRegistry::RefuseOnOwnRunsWait(asker, refusal);
}

// Who owns the source for the code of `asker` (io/exchange.h; the exchange asks for the window whose handler
// runs now); code no window's handler runs is refused nothing.
SourceOwnership OwnershipNow(const QObject* asker)
{
    SourceOwnership owner;
    owner.runElsewhere = RunRegistry::RunUnderWay(asker);
    owner.runUnderWay = !RunRegistry::SourceOwnedBy(nullptr).isEmpty();
    if (!owner.runUnderWay) return owner;
    if (!asker) return owner;
    const QString caption = RunRegistry::SourceOwnedBy(asker);
    if (!caption.isEmpty()) owner.refusal = RunRegistry::RefusalText(caption, RunRegistry::RunRefusal::DoAction);
    return owner;
}

// How a run is asked to stop: by the program's close, once while it goes on (Once) or whatever it was asked
// before (Afresh); or by the operator's relay Open (ForOutputOpened), which leaves the close's asking as it was.
enum class StopAsk { Once, Afresh, ForOutputOpened };
// The stop running now was asked by the operator's relay Open.
bool sStoppingForOutputOpened = false;

// Asks the run registered as `id` to stop, as its own window's code, when it goes on.
void AskToStop(int id, StopAsk ask)
{
    const auto it = RegisteredRuns().find(id);
    if (it == RegisteredRuns().end()) return;
    RegisteredRun& run = it->second;
    if (!GoesOn(run)) {
        run.asked = false;
        return;
    }
    if ((ask == StopAsk::Once && run.asked) || !run.stop) return;
    if (ask != StopAsk::ForOutputOpened) run.asked = true;
    const std::function<void()> stop = run.stop;   // a copy: the registration may go during the stop
    const QPointer<QWidget> window = run.window;
    const WindowHandlerScope own(window.data());
    const bool outer = std::exchange(sStoppingForOutputOpened, ask == StopAsk::ForOutputOpened);
    stop();
    sStoppingForOutputOpened = outer;
}

// Whether the code that waits now is a run's own (platform/events/inputhold.h): a handler of the window whose run
// goes on (or of a window within it), not itself let in by another handler's wait. Its waits let the
// operator's input in: the run's Abort, Stop and Off act there, its exchanges' waits included.
bool RunCodeWaits()
{
    if (InsideAHandlersWait()) return false;
    const QWidget* const handler = InnermostHandlerWindow();
    if (!handler) return false;
    for (const auto& [id, run] : RegisteredRuns())
        if (run.kind == RunKind::Run && run.window && Within(handler, run.window) && GoesOn(run)
            && (!run.letsInputIn || run.letsInputIn()))
            return true;
    return false;
}

} // namespace

RunRegistration::RunRegistration(QWidget* window, RunKind kind, std::function<bool()> running,
                                 std::function<void()> stop, std::function<bool()> letsInputIn)
    : mId(++gNextRunId)
{
    // From the first run on, the program's modal loops ask whether they may open (platform/events/modalguard.h),
    // the exchange asks who owns the source (io/exchange.h), and the runs' own waits let the operator's
    // input in (platform/events/inputhold.h).
    static const bool guarded = (SetModalLoopGuard(HoldOffModalLoop), SetSourceOwnerGuard(OwnershipNow),
                                 SetRunCodeTest(RunCodeWaits), true);
    (void)guarded;
    RegisteredRuns().emplace(mId, RegisteredRun{window, kind, std::move(running), std::move(stop), false,
                                                window ? window->windowTitle() : QString(),
                                                std::move(letsInputIn)});
}

RunRegistration::~RunRegistration()
{
    if (mId) RegisteredRuns().erase(mId);
}

RunRegistration::RunRegistration(RunRegistration&& other) noexcept : mId(std::exchange(other.mId, 0)) {}

RunRegistration& RunRegistration::operator=(RunRegistration&& other) noexcept
{
    if (this != &other) {
        if (mId) RegisteredRuns().erase(mId);
        mId = std::exchange(other.mId, 0);
    }
    return *this;
}

namespace RunRegistry {

QStringList RunningCaptions()
{
    QStringList captions;
    for (const auto& [id, run] : RegisteredRuns())
        if (GoesOn(run)) captions << CaptionOf(run);
    return captions;
}

QString RunUnderWay(const QObject* asker)
{
    for (const auto& [id, run] : RegisteredRuns()) {
        if (run.kind == RunKind::TimerSteps || !run.window || Within(asker, run.window)) continue;
        if (GoesOn(run)) return CaptionOf(run);
    }
    return QString();
}

QString SourceOwnedBy(const QObject* asker)
{
    for (const auto& [id, run] : RegisteredRuns()) {
        if (run.kind != RunKind::Run || !run.window || (asker && Within(asker, run.window))) continue;
        if (GoesOn(run)) return CaptionOf(run);
    }
    return QString();
}

QString OwnRunUnderWay(const QObject* asker)
{
    for (const auto& [id, run] : RegisteredRuns()) {
        if (run.kind != RunKind::Run || !run.window || !Within(asker, run.window)) continue;
        if (GoesOn(run)) return CaptionOf(run);
    }
    return QString();
}

QString TimerStepsGoingOn(const QObject* asker)
{
    for (const auto& [id, run] : RegisteredRuns()) {
        if (run.kind != RunKind::TimerSteps || !run.window || Within(asker, run.window)) continue;
        if (GoesOn(run)) return run.caption.isEmpty() ? CaptionOf(run) : run.caption;
    }
    return QString();
}

QString RefusalText(const QString& caption, RunRefusal kind)
{
    const QString after = kind == RunRefusal::OpenWindow ? QStringLiteral("open this window")
                          : kind == RunRefusal::DoAction ? QStringLiteral("do this")
                                                         : QStringLiteral("start this one");
    return QStringLiteral("The run in \"%1\" is under way; %2 after it ends or is stopped.").arg(caption, after);
}

namespace {
void TellRefusal(const QString& run, RunRefusal kind)
{
    const QString text = RefusalText(run, kind);
    statusHost().SetStatusText(1, text);
    MsgBoxNoWait(text, vbInformation, gAppTitle);
}
} // namespace

bool RefuseWhileRunUnderWay(const QObject* asker, RunRefusal kind)
{
    const QString run = RunUnderWay(asker);
    if (run.isEmpty()) return false;
    TellRefusal(run, kind);
    return true;
}

bool RefuseOnOwnRunsWait(const QObject* asker, RunRefusal kind)
{
    if (!InsideAHandlersWait()) return false;
    const QString run = OwnRunUnderWay(asker);
    if (run.isEmpty()) return false;
    TellRefusal(run, kind);
    return true;
}

void StopRunning(bool afresh)
{
    // A stop may let events in (a command sent), and a window may come or go meanwhile: each run is
    // looked up again before it is asked.
    std::vector<int> ids;
    for (const auto& [id, run] : RegisteredRuns()) ids.push_back(id);
    for (int id : ids) AskToStop(id, afresh ? StopAsk::Afresh : StopAsk::Once);
}

bool StoppingForOutputOpened() { return sStoppingForOutputOpened; }

void StopForOutputOpened(const QObject* asker)
{
    std::vector<int> ids;
    for (const auto& [id, run] : RegisteredRuns())
        if (run.kind == RunKind::Run && run.window && !Within(asker, run.window)) ids.push_back(id);
    for (int id : ids) AskToStop(id, StopAsk::ForOutputOpened);
}

} // namespace RunRegistry
