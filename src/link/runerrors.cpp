#include "link/runerrors.h"

#include "io/exchange.h"
#include "io/rawreply.h"
#include "io/queryanswer.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "io/readpass.h"
#include "io/transports.h"

#include <algorithm>
#include <vector>

struct RunOutcome::State {
    End end = End::Completed;
    bool stopped = false;
    RunErrors read;      // the read that ended the run
    QString failure;     // what lost the source
    LinkLoss loss;       // what lost the source, when the run was told
    QString failed;      // the run's own failure
    QDateTime endedAt;   // when the end (refused, lost, failed) was decided
    bool outputOpened = false;   // stopped by the operator's relay Open
    QString lastCommand;         // the run's last command: a check of the queues left unanswered is named by it
    // Between Begin and Finish; the further units it commanded.
    bool running = false;
    QList<int> units;
};

namespace {

using RunState = RunOutcome::State;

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
RunErrors UnitRead(int unit, const QString& text, const LinkLoss& loss = {})
{
    RunErrors read;
    read.loss = loss;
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

// The run's end is decided now (the first only).
void EndInto(RunState& s, RunOutcome::End end)
{
    if (EndedState(s)) return;
    s.end = end;
    s.endedAt = QDateTime::currentDateTime();
}

void LoseInto(RunState& s, const QString& failure)
{
    if (s.failure.isEmpty()) s.failure = failure.isEmpty() ? QStringLiteral("the source did not reply") : failure;
    EndInto(s, RunOutcome::End::LinkLost);
}

bool TakeInto(RunState& s, const RunErrors& read, const std::function<QString(const QString&)>& words)
{
    if (read.IsClear()) return false;
    if (read.IsLost()) {
        if (s.failure.isEmpty() && read.loss.Lost()) s.loss = read.loss;
        LoseInto(s, words ? words(read.LostCause()) : read.LostCause());
        if (s.end == RunOutcome::End::LinkLost && s.read.IsClear()) s.read = read;
        return true;
    }
    if (!EndedState(s)) {
        EndInto(s, RunOutcome::End::Refused);
        s.read = read;
    }
    return true;
}

// The runs begun, for the relay Open's end (those finished are dropped as the list is read).
std::vector<std::weak_ptr<RunState>>& BegunRuns()
{
    static std::vector<std::weak_ptr<RunState>> runs;
    return runs;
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
        read.loss = ReadPass::Loss();
        read.text = QString::fromLatin1(kErrorCheckLost) + LostLinkCause(read.loss) + QStringLiteral("\r\n");
        return read;
    }
    for (int unit : units) {
        const ErrorQueueRead one = ReadSourceErrorQueue(unit);
        RunErrors unitRead = UnitRead(unit, RunUnitText(one), one.loss);
        unitRead.deferred = one.deferred;
        read += unitRead;
        if (read.IsLost()) return read;
    }
    return read;
}

RunErrors& operator+=(RunErrors& read, const RunErrors& more)
{
    read.deferred = read.deferred || more.deferred;
    if (read.IsLost()) return read;
    read.text += more.text;
    if (more.IsLost()) {
        read.state = RunErrors::State::CheckLost;
        read.loss = more.loss;
    }
    else if (!read.text.isEmpty()) read.state = RunErrors::State::Refused;
    return read;
}

RunErrors DiscardRunErrors(const QList<int>& units)
{
    // In simulation there is no queue (nor a line on the bus monitor for one).
    if (!SourceConnected()) return {};
    RunErrors read = ReadRunErrors(units);
    if (read.IsLost()) {
        // Only the lost check is kept: the entries read before it were not the run's.
        read.text = QString::fromLatin1(kErrorCheckLost) + LostCheckCause(read.text) + QStringLiteral("\r\n");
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

RunOutcome::RunOutcome() : mState(std::make_shared<State>()) {}

void RunOutcome::SetLostWords(std::function<QString(const QString& cause)> words) { mLostWords = std::move(words); }

RunOutcome::Scope RunOutcome::Begin()
{
    mState->running = false;
    mState = std::make_shared<State>();
    mState->running = true;
    BegunRuns().push_back(mState);
    return Scope(mState);
}

RunOutcome::Scope::Scope(std::shared_ptr<State> state) : mState(std::move(state)), mHold(std::make_unique<RunErrorHold>()) {}

RunOutcome::Scope::Scope(Scope&& other) noexcept : mState(std::move(other.mState)), mHold(std::move(other.mHold)) {}

RunOutcome::Scope::~Scope()
{
    if (mState) mState->running = false;
}

void RunOutcome::Finish() { mState->running = false; }

bool RunOutcome::Running() const { return mState->running; }

QList<int> RunOutcome::Units() const { return UnitsOf(*mState); }

bool RunOutcome::TakeEndsRun(const RunErrors& read) { return TakeInto(*mState, read, mLostWords); }

void RunOutcome::Commanded(int offset)
{
    const int unit = QueueUnitOf(offset);
    if (mState->running && unit != 0 && !mState->units.contains(unit)) mState->units << unit;
}

RunErrors RunOutcome::Send(int offset, const QString& command)
{
    // A source the run has lost is asked nothing more: the command goes out unchecked.
    if (LinkLost()) {
        SendNoCheck(offset, command);
        return LostRead();
    }
    Commanded(offset);
    mState->lastCommand = command;
    ErrorQueueRead check;
    const QString result = SendCommandRead(offset, command, &check);
    const bool unnamed = result.isEmpty() && !check.unnamed.isEmpty();
    RunErrors read = UnitRead(QueueUnitOf(offset), unnamed ? RunUnitText(check) : result, check.loss);
    read.deferred = check.deferred;
    return read;
}

void RunOutcome::SendNoCheck(int offset, const QString& command)
{
    Commanded(offset);
    mState->lastCommand = command;
    SendCommandNoCheck(offset, command);
}

void SendNoCheckFor(RunOutcome* run, int offset, const QString& command)
{
    if (run) run->SendNoCheck(offset, command);
    else SendCommandNoCheck(offset, command);
}

QueryAnswer AskFor(RunOutcome* run, int offset, const QString& query, int timeoutSeconds)
{
    return run ? run->Ask(offset, query, timeoutSeconds) : AskSource(offset, query, timeoutSeconds);
}

LinkLoss FetchLoss(const FetchedBlock& fetched, const QString& query)
{
    if (fetched.loss.SourceLost()) return fetched.loss;
    if (!fetched.notSent.isEmpty() || fetched.writeFailed || fetched.replied || fetched.complete) return {};
    return SourceConnectionClosed() ? LinkLoss::Closed(query) : LinkLoss::Silent(query);
}

QueryAnswer RunOutcome::Ask(int offset, const QString& query, int timeoutSeconds)
{
    // Not sent: the source is lost to the run.
    if (LinkLost()) return QueryAnswer::NotAnswered(mState->loss.Lost() ? mState->loss : LinkLoss::Silent(QString()));
    QueryAnswer answer = AskSource(offset, query, timeoutSeconds);
    // The read pass the run belongs to has lost the source: the exchange skipped the query.
    if (answer.Came() && ReadPass::LinkLost() && ReadPass::Loss().Lost()) answer = QueryAnswer::NotAnswered(ReadPass::Loss());
    const LinkLoss& loss = answer.Loss();
    if (loss.SourceLost()) LoseLink(loss);
    // The link is sound, the run's reply did not come all the same (another step in progress, or a
    // reply that is no reading): the run cannot go on without it.
    else if (loss.Lost()) Fail(LostLinkStatus(loss));
    return answer;
}

RunErrors RunOutcome::ReadErrors()
{
    if (LinkLost()) return LostRead();
    RunErrors read = ReadRunErrors(UnitsOf(*mState));
    NameLostCheckAfter(mState->lastCommand, read.text, read.loss);
    return read;
}

bool RunOutcome::DiscardEndsRun(const QList<int>& units)
{
    if (LinkLost()) return true;
    return TakeEndsRun(units.isEmpty() ? DiscardRunErrors() : DiscardRunErrors(units));
}

RunErrors RunOutcome::LostRead() const
{
    RunErrors read;
    read.state = RunErrors::State::CheckLost;
    read.loss = mState->loss;
    const QString cause = mState->loss.Lost() ? LostLinkCause(mState->loss) : mState->failure;
    read.text = QString::fromLatin1(kErrorCheckLost) + cause + QStringLiteral("\r\n");
    return read;
}

void RunOutcome::LoseLink(const QString& failure) { LoseInto(*mState, failure); }

void RunOutcome::LoseLink(const LinkLoss& loss)
{
    if (!loss.Lost()) return;
    const QString cause = LostLinkCause(loss);
    LoseLink(loss, mLostWords ? mLostWords(cause) : cause);
}

void RunOutcome::LoseLink(const LinkLoss& loss, const QString& words)
{
    if (mState->failure.isEmpty()) mState->loss = loss;
    LoseInto(*mState, words);
}

void RunOutcome::Fail(const QString& failure)
{
    if (mState->failed.isEmpty()) mState->failed = failure;
    EndInto(*mState, End::Failed);
}

void RunOutcome::Stop() { mState->stopped = true; }

bool RunOutcome::StopAsked() const { return mState->stopped; }

void RunOutcome::EndRunsForOutputOpened()
{
    auto& runs = BegunRuns();
    std::erase_if(runs, [](const std::weak_ptr<RunState>& run) {
        const std::shared_ptr<RunState> s = run.lock();
        return !s || !s->running;
    });
    for (const std::weak_ptr<RunState>& run : runs) {
        const std::shared_ptr<RunState> s = run.lock();
        if (!s || EndedState(*s)) continue;
        s->stopped = true;
        s->outputOpened = true;
        EndInto(*s, End::Stopped);
    }
}

RunOutcome::End RunOutcome::Ending() const
{
    if (EndedState(*mState)) return mState->end;
    return mState->stopped ? End::Stopped : End::Completed;
}

bool RunOutcome::Ended() const { return EndedState(*mState); }

bool RunOutcome::LinkLost() const { return !mState->failure.isEmpty(); }

const RunErrors& RunOutcome::Read() const { return mState->read; }

const QString& RunOutcome::LinkFailure() const { return mState->failure; }

RunEnd RunOutcome::TheEnd() const
{
    RunEnd end;
    end.kind = Ending();
    end.read = mState->read;
    if (end.kind == End::LinkLost) {
        end.failure = mState->failure;
        end.loss = mState->loss;
    }
    if (end.kind == End::Failed) end.failure = mState->failed;
    end.outputOpened = end.kind == End::Stopped && mState->outputOpened;
    if (EndedState(*mState)) end.at = mState->endedAt;
    return end;
}

namespace {

// The cause a run's words of its lost source hold, as a clause: from the first cause LostLinkCause words,
// or the closed connection's words, to the end of its line (a sentence of the run's own may stand around
// it: "Test aborted: ERROR: <cause>."); words that hold neither without the leads of the run's sentence
// ("Test aborted: ", "ERROR: "). Without the sentence's full stop.
QString LostRunCause(const QString& failure)
{
    const QString line = failure.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    QString cause;
    const QString closed = ConnectionClosedText();
    for (qsizetype at = 0; at < line.size() && cause.isEmpty(); ++at) {
        const QStringView rest = QStringView(line).mid(at);
        if (StartsWithLostLinkCause(rest) || rest.startsWith(closed)) cause = rest.toString();
    }
    if (cause.isEmpty()) {
        cause = line;
        static const char* const kLeads[] = {"Test aborted: ", "Test ended: ", "ERROR: "};
        for (bool cut = true; cut;) {
            cut = false;
            for (const char* lead : kLeads) {
                if (!cause.startsWith(QLatin1String(lead))) continue;
                cause = cause.mid(qsizetype(qstrlen(lead)));
                cut = true;
            }
        }
        // A sentence's capital as a clause's letter ("The source did not reply ..."), an acronym as it is.
        if (cause.size() > 1 && cause.at(0).isUpper() && cause.at(1).isLower()) cause[0] = cause.at(0).toLower();
    }
    if (cause.endsWith(QLatin1Char('.'))) cause.chop(1);
    return cause;
}

} // namespace

QString LostRunStatus(const RunEnd& end)
{
    if (end.kind != RunEnd::Kind::LinkLost) return {};
    if (end.loss.Lost()) return LostLinkStatus(end.loss);
    return LostRunStatus(end.failure);
}

QString LostRunStatus(const QString& failure)
{
    if (failure.isEmpty()) return {};
    return QStringLiteral("Source lost: ") + LostRunCause(failure) + QStringLiteral(". ") + QLatin1String(kWayBackText);
}

QString LostRunResult(const RunEnd& end)
{
    if (end.kind != RunEnd::Kind::LinkLost) return {};
    if (end.loss.Lost()) return LostLinkResult(end.loss);
    return QStringLiteral("NONE, Source lost: ") + LostRunCause(end.failure);
}
