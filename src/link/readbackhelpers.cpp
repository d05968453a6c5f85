#include "link/readbackhelpers.h"

#include "core/conversions.h"
#include "core/globals.h"
#include "core/host.h"
#include "io/readpass.h"
#include "link/reading.h"

namespace readback {

namespace {
NotTakenReplies* gNotTakenInnermost = nullptr;
} // namespace

NotTakenReplies::NotTakenReplies()
    : mOuter(gNotTakenInnermost)
{
    gNotTakenInnermost = this;
}

NotTakenReplies::~NotTakenReplies() { gNotTakenInnermost = mOuter; }

void NotTakenReplies::Note(const QString& cause)
{
    host().SetStatusText(1, QStringLiteral("Not taken: ") + cause + QLatin1Char('.'));
    for (NotTakenReplies* n = gNotTakenInnermost; n; n = n->mOuter) {
        if (n->mCount++ == 0) n->mFirst = cause;
    }
}

QString NotTakenReplies::Closing(const QString& done) const
{
    if (mCount == 0) return done;
    QString text = done + (done.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) + QStringLiteral("Not taken: ") + mFirst;
    if (mCount > 1) text += QStringLiteral(" (and %1 more)").arg(mCount - 1);
    return text + QLatin1Char('.');
}

std::optional<double> ReadingOf(const SourceReading& r)
{
    if (r.state() == SourceReading::State::NotNumber) NotTakenReplies::Note(r.Cause());
    return r.Exact();
}

std::optional<int> WholeReadingOf(const SourceReading& r)
{
    if (!ReadingOf(r)) return std::nullopt;
    const std::optional<int> whole = r.Whole();
    if (!whole) NotTakenReplies::Note(r.Cause());
    return whole;
}

bool SourceSettingsRead() { return gSettingsNotRead.isEmpty(); }

void BeginSettingsRead() { gSettingsNotRead.clear(); }

QString SettingsNotReadText()
{
    if (gSettingsNotRead.isEmpty()) return {};
    constexpr qsizetype kNamed = 3;
    QStringList named;
    for (const QString& query : gSettingsNotRead.mid(0, kNamed)) named << QStringLiteral("\"%1\"").arg(query.trimmed());
    QString text = QStringLiteral("Settings not read: ") + named.join(QStringLiteral(", "));
    if (gSettingsNotRead.size() > kNamed) text += QStringLiteral(" and %1 more").arg(gSettingsNotRead.size() - kNamed);
    return text + QLatin1Char('.');
}

QueryAnswer Answer(const QString& query, int offset)
{
    QueryAnswer answer = AskSource(offset, query, kQueryTimeoutS);
    // The pass has lost the source: the exchange skipped the query, which came back blank.
    if (answer.Came() && ReadPass::Skipping())
        answer = QueryAnswer::NotAnswered(LinkLoss::Silent(query, QStringLiteral("not sent: the read-back had lost the source")));
    // Lost (not refused: a setting refused under another window's run keeps what was read before).
    if (answer.Lost() && !gSettingsNotRead.contains(query)) gSettingsNotRead << query;
    return answer;
}

bool CameOrNamed(const AnswerOutcome& answer)
{
    if (answer.Came()) return true;
    NotTakenReplies::Note(answer.Cause());
    return false;
}

bool NotReadNamed(const SourceReading& r)
{
    if (r.Taken() || r.state() == SourceReading::State::Empty) return false;
    NotTakenReplies::Note(r.Cause());
    return true;
}

} // namespace readback
