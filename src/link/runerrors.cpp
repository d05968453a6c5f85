#include "link/runerrors.h"

#include "link/exchange.h"
#include "link/globals.h"
#include "link/predicates.h"

namespace {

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

} // namespace

QList<int> SourceUnitOffsets()
{
    if (!bIsMultiController(gModelIndex)) return {0};
    if (IsSplitPhase(gModelIndex)) return {0, 2};
    return {0, 1, 2};
}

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

RunErrors ReadRunErrors(const QList<int>& units, bool labelUnits)
{
    RunErrors read;
    const bool several = units.size() > 1 || labelUnits;
    for (int unit : units) {
        const ErrorQueueRead one = ReadSourceErrorQueue(unit);
        const QString text = RunUnitText(one);
        if (several && unit != 0) {
            // Each entry of a further unit is led by its phase; the lost check's line stays as it is.
            for (const QString& line : SourceErrorEntries(text))
                read.text += (ErrorCheckLost(line) ? QString() : RunUnitLabel(unit)) + line + QStringLiteral("\r\n");
        } else {
            read.text += text;
        }
        if (ErrorCheckLost(text)) {
            read.state = RunErrors::State::CheckLost;
            return read;
        }
    }
    if (!read.text.isEmpty()) read.state = RunErrors::State::Refused;
    return read;
}

RunErrors& operator+=(RunErrors& read, const RunErrors& more)
{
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
    RunErrors read = ReadRunErrors(units);
    if (read.IsLost()) {
        // Only the lost check is kept: the entries read before it were not the run's.
        read.text = read.text.mid(read.text.indexOf(QLatin1String(kErrorCheckLost)));
        return read;
    }
    return {};
}

QString RunSendCommand(int offset, const QString& command)
{
    ErrorQueueRead check;
    const QString result = SendCommandRead(offset, command, &check);
    if (result.isEmpty() && !check.unnamed.isEmpty()) return RunUnitText(check);
    return result;
}

void RunOutcome::Begin() { *this = RunOutcome(); }

bool RunOutcome::Take(const RunErrors& read)
{
    if (read.IsClear()) return false;
    if (read.IsLost()) {
        LoseLink(read.LostCause());
        if (mEnd == End::LinkLost && mRead.IsClear()) mRead = read;
        return true;
    }
    if (!Ended()) {
        mEnd = End::Refused;
        mRead = read;
    }
    return true;
}

void RunOutcome::LoseLink(const QString& failure)
{
    if (mFailure.isEmpty()) mFailure = failure.isEmpty() ? QStringLiteral("the source did not reply") : failure;
    if (!Ended()) mEnd = End::LinkLost;
}

RunOutcome::End RunOutcome::Ending() const
{
    if (Ended()) return mEnd;
    return mStopped ? End::Stopped : End::Completed;
}

QString RunOutcome::Say(const RunEndWords& words) const
{
    switch (Ending()) {
    case End::Refused: return words.refused ? words.refused(mRead) : QString();
    case End::LinkLost: return words.lost ? words.lost(mFailure) : QString();
    case End::Stopped: return words.stopped ? words.stopped() : QString();
    case End::Completed: break;
    }
    return words.completed ? words.completed() : QString();
}
