#include "link/runerrors.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "io/readpass.h"

#include <algorithm>
#include <vector>

struct RunOutcome::State {
    End end = End::Completed;
    bool stopped = false;
    RunErrors read;      // the read that ended the run
    QString failure;     // what lost the source
    QString failed;      // the run's own failure
    // Between Begin and Finish: the event nesting of the run's own path, the further units it commanded,
    // and what its queued reads found since its last read.
    bool running = false;
    int nesting = 0;
    QList<int> units;
    RunErrors found;
};

namespace {

using RunState = RunOutcome::State;

// The exchange asks the runs of the commands it sends and of the checks it queues.
[[maybe_unused]] const bool kRunHooksSet = (SetExchangeRunHooks({&NoteRunCommand, &RunCheckSink}), true);

// The runs in progress, the innermost last.
std::vector<std::weak_ptr<RunState>>& Runs()
{
    static std::vector<std::weak_ptr<RunState>> runs;
    return runs;
}

void PruneRuns()
{
    auto& runs = Runs();
    std::erase_if(runs, [](const std::weak_ptr<RunState>& w) {
        const auto s = w.lock();
        return !s || !s->running;
    });
}

// The innermost run whose own path the code running now is on.
std::shared_ptr<RunState> CurrentRun()
{
    const int nesting = EventNesting();
    const auto& runs = Runs();
    for (auto it = runs.rbegin(); it != runs.rend(); ++it)
        if (const auto s = it->lock(); s && s->running && s->nesting == nesting) return s;
    return nullptr;
}

// A read that only empties the queue is under way: what a queued read of it finds is dropped.
bool sDiscarding = false;
// The run whose outcome reads its queues now (RunOutcome::ReadErrors): its queued checks are its own,
// wherever it reads from.
std::shared_ptr<RunState> sReadingRun;

// "Phase B: " for unit 1: the label of a further unit's entries.
QString RunUnitLabel(int unit)
{
    return QStringLiteral("Phase ") + QLatin1Char(char('A' + qBound(0, unit, 2))) + QStringLiteral(": ");
}

// The entries of one unit's read as a run names them: the text of GetSourceErrors, and a flag without a
// named entry as an entry of its own.
QString RunUnitText(const ErrorQueueRead& read)
{
    if (!read.unnamed.isEmpty()) return UnnamedErrorEntry(read.flag, read.unnamed) + QStringLiteral("\r\n") + read.text;
    return read.text;
}

// One unit's read (or a checked send's `text`) as a run takes it: a further unit's entries led by its phase.
RunErrors UnitRead(int unit, const QString& text)
{
    RunErrors read;
    if (unit != 0) {
        // The lost check's line stays as it is.
        for (const QString& line : SourceErrorEntries(text))
            read.text += (ErrorCheckLost(line) ? QString() : RunUnitLabel(unit)) + line + QStringLiteral("\r\n");
    } else {
        read.text = text;
    }
    if (ErrorCheckLost(text)) read.state = RunErrors::State::CheckLost;
    else if (!read.text.isEmpty()) read.state = RunErrors::State::Refused;
    return read;
}

bool EndedState(const RunState& s) { return s.end != RunOutcome::End::Completed; }

void LoseInto(RunState& s, const QString& failure)
{
    if (s.failure.isEmpty()) s.failure = failure.isEmpty() ? QStringLiteral("the source did not reply") : failure;
    if (!EndedState(s)) s.end = RunOutcome::End::LinkLost;
}

bool TakeInto(RunState& s, const RunErrors& read)
{
    if (read.IsClear()) return false;
    if (read.IsLost()) {
        LoseInto(s, read.LostCause());
        if (s.end == RunOutcome::End::LinkLost && s.read.IsClear()) s.read = read;
        return true;
    }
    if (!EndedState(s)) {
        s.end = RunOutcome::End::Refused;
        s.read = read;
    }
    return true;
}

QList<int> UnitsOf(const RunState& s)
{
    QList<int> units{0};
    for (int unit : s.units)
        if (!units.contains(unit)) units << unit;
    std::sort(units.begin(), units.end());
    return units;
}

} // namespace

QList<int> SourceUnitOffsets()
{
    if (!bIsMultiController(gModelIndex)) return {0};
    if (IsSplitPhase(gModelIndex)) return {0, 2};
    return {0, 1, 2};
}

int QueueUnitOf(int offset) { return gInterfaceType == InterfaceNiGpib ? offset : 0; }

QStringList RunErrors::Entries() const
{
    QStringList entries;
    for (const QString& entry : SourceErrorEntries(text))
        if (!ErrorCheckLost(entry)) entries << entry;
    return entries;
}

QString RunErrors::Named() const { return Entries().join(QStringLiteral("; ")); }

QString RunErrors::LostCause() const { return LostCheckCause(text); }

QString UnnamedErrorEntry(const QString& esrReply, const QString& errReply)
{
    return QStringLiteral("an error flagged by \"*esr?\" (") + esrReply.trimmed()
           + QStringLiteral(") that \"SYST:ERR?\" did not name (it replied \"") + errReply.trimmed() + QStringLiteral("\")");
}

RunErrors ReadRunErrors(const QList<int>& units)
{
    RunErrors read;
    // A read pass that lost the source asks it nothing more: the check is not made, which is no "clear".
    if (ReadPass::LinkLost()) {
        read.state = RunErrors::State::CheckLost;
        read.text = QString::fromLatin1(kErrorCheckLost) + QLatin1Char('"') + ReadPass::LostQuery() + QStringLiteral("\"\r\n");
        return read;
    }
    for (int unit : units) {
        const ErrorQueueRead one = ReadSourceErrorQueue(unit);
        RunErrors unitRead = UnitRead(unit, RunUnitText(one));
        unitRead.deferred = one.deferred;
        read += unitRead;
        if (read.IsLost()) return read;
    }
    return read;
}

namespace {

RunErrors ReadRunUnits(RunState& s)
{
    // What the run's queued reads found stands first; a source lost there is asked nothing more.
    RunErrors read = std::exchange(s.found, RunErrors{});
    if (!read.IsLost()) read += ReadRunErrors(UnitsOf(s));
    return read;
}

} // namespace

RunErrors ReadRunErrors()
{
    const std::shared_ptr<RunState> run = CurrentRun();
    return run ? ReadRunUnits(*run) : ReadRunErrors(QList<int>{0});
}

RunErrors& operator+=(RunErrors& read, const RunErrors& more)
{
    read.deferred = read.deferred || more.deferred;
    if (read.IsLost()) return read;
    read.text += more.text;
    if (more.IsLost()) read.state = RunErrors::State::CheckLost;
    else if (!read.text.isEmpty()) read.state = RunErrors::State::Refused;
    return read;
}

RunErrors DiscardRunErrors(const QList<int>& units)
{
    // In simulation there is no queue (nor a line on the bus monitor for one).
    if (!SourceConnected()) return {};
    const bool discarding = std::exchange(sDiscarding, true);
    RunErrors read = ReadRunErrors(units);
    sDiscarding = discarding;
    if (read.IsLost()) {
        // Only the lost check is kept: the entries read before it were not the run's.
        read.text = read.text.mid(read.text.indexOf(QLatin1String(kErrorCheckLost)));
        return read;
    }
    return {};
}

RunErrors DiscardRunErrors()
{
    QList<int> units;
    for (int offset : SourceUnitOffsets())
        if (!units.contains(QueueUnitOf(offset))) units << QueueUnitOf(offset);
    return DiscardRunErrors(units);
}

RunErrors RunSendCommand(int offset, const QString& command)
{
    ErrorQueueRead check;
    const QString result = SendCommandRead(offset, command, &check);
    const bool unnamed = result.isEmpty() && !check.unnamed.isEmpty();
    RunErrors read = UnitRead(QueueUnitOf(offset), unnamed ? RunUnitText(check) : result);
    read.deferred = check.deferred;
    return read;
}

void NoteRunCommand(int offset)
{
    const int unit = QueueUnitOf(offset);
    if (unit == 0) return;
    const int nesting = EventNesting();
    for (const std::weak_ptr<RunState>& w : Runs()) {
        const auto s = w.lock();
        if (s && s->running && s->nesting == nesting && !s->units.contains(unit)) s->units << unit;
    }
}

std::function<bool(const ErrorQueueRead&)> RunCheckSink(int offset)
{
    // The run empties the queue: what the read finds is dropped, shown nowhere.
    if (sDiscarding) return [](const ErrorQueueRead&) { return true; };
    const std::shared_ptr<RunState> run = sReadingRun && sReadingRun->running ? sReadingRun : CurrentRun();
    if (!run) return {};
    const int unit = QueueUnitOf(offset);
    return [weak = std::weak_ptr<RunState>(run), unit](const ErrorQueueRead& r) {
        const auto s = weak.lock();
        // The run is over: its caller's status bar takes it, as any queued check's.
        if (!s || !s->running) return false;
        const RunErrors read = UnitRead(unit, RunUnitText(r));
        s->found += read;
        TakeInto(*s, read);
        return true;
    };
}

RunOutcome::RunOutcome() : mState(std::make_shared<State>()) {}

void RunOutcome::Begin()
{
    mState->running = false;
    mState = std::make_shared<State>();
    mState->running = true;
    mState->nesting = EventNesting();
    PruneRuns();
    Runs().push_back(mState);
}

void RunOutcome::Finish()
{
    mState->running = false;
    PruneRuns();
}

bool RunOutcome::Running() const { return mState->running; }

QList<int> RunOutcome::Units() const { return UnitsOf(*mState); }

bool RunOutcome::Take(const RunErrors& read) { return TakeInto(*mState, read); }

RunErrors RunOutcome::ReadErrors()
{
    const std::shared_ptr<RunState> reading = std::exchange(sReadingRun, mState);
    RunErrors read = ReadRunUnits(*mState);
    sReadingRun = reading;
    return read;
}

void RunOutcome::LoseLink(const QString& failure) { LoseInto(*mState, failure); }

void RunOutcome::Fail(const QString& failure)
{
    if (mState->failed.isEmpty()) mState->failed = failure;
    if (!Ended()) mState->end = End::Failed;
}

void RunOutcome::Stop() { mState->stopped = true; }

bool RunOutcome::StopAsked() const { return mState->stopped; }

RunOutcome::End RunOutcome::Ending() const { return EndSoFar(); }

RunOutcome::End RunOutcome::EndSoFar() const
{
    if (EndedState(*mState)) return mState->end;
    return mState->stopped ? End::Stopped : End::Completed;
}

bool RunOutcome::Ended() const { return EndedState(*mState); }

bool RunOutcome::LinkLost() const { return !mState->failure.isEmpty(); }

const RunErrors& RunOutcome::Read() const { return mState->read; }

const QString& RunOutcome::LinkFailure() const { return mState->failure; }

const QString& RunOutcome::Failure() const { return mState->failed; }

QString RunOutcome::Say(const RunEndWords& words) const
{
    switch (Ending()) {
    case End::Refused: return words.refused ? words.refused(mState->read) : QString();
    case End::LinkLost: return words.lost ? words.lost(mState->failure) : QString();
    case End::Failed: return words.failed ? words.failed(mState->failed) : QString();
    case End::Stopped: return words.stopped ? words.stopped() : QString();
    case End::Completed: break;
    }
    return words.completed ? words.completed() : QString();
}
