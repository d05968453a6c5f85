#include "link/reading.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "io/retry.h"
#include "io/transports.h"

SourceReading QueryReading(int offset, const QString& query, int timeoutSeconds)
{
    return AskSource(offset, query, timeoutSeconds).Reading();
}

SourceReading ReadingPass::Ask(int offset, const QString& query, int timeoutSeconds, bool repeat)
{
    return Answer(offset, query, timeoutSeconds, repeat).Reading();
}

QueryAnswer ReadingPass::Answer(int offset, const QString& query, int timeoutSeconds, bool repeat)
{
    if (Lost()) return QueryAnswer::NotAnswered(LinkLoss::Silent(query, QStringLiteral("not sent: ") + mLost));
    QueryAnswer answer = AskSource(offset, query, timeoutSeconds);
    Note(answer.Loss());
    // An empty reply is asked once more; one too long to be a reading is not (it would come again).
    if (repeat && answer.NothingCame() && !Lost() && answer.Loss().kind != LinkLoss::Kind::Unreadable) {
        answer = AskSource(offset, query, timeoutSeconds);
        Note(answer.Loss());
    }
    if (answer.Reading().Taken()) mTookAny = true;
    return answer;
}

void ReadingPass::Send(int offset, const QString& command)
{
    if (!Lost()) SendCommandNoCheck(offset, command);
}

QString ReadingPass::LostStatus() const
{
    if (!Lost()) return {};
    return QStringLiteral("Source lost: ") + mLost + QStringLiteral(". ") + QLatin1String(kWayBackText);
}

ReadingPass::~ReadingPass()
{
    if (mWhole && mAnswered) ReadyOverExchangeReport();
}

void ReadingPass::Note(const LinkLoss& loss)
{
    if (!loss.Lost()) {
        mAnswered = true;
        return;
    }
    mWhole = false;
    if (loss.kind == LinkLoss::Kind::Closed || SourceConnectionClosed()) {
        mLost = LostLinkCause(LinkLoss::Closed(loss.query));
        return;
    }
    // The link out of step: every later query would wait for it again.
    if (loss.kind == LinkLoss::Kind::OutOfStep) {
        mLost = LostLinkCause(loss);
        return;
    }
    if (mAnswered || loss.kind != LinkLoss::Kind::Silent) return;
    if (!mFirstUnanswered.Lost()) {
        mFirstUnanswered = loss;
        return;
    }
    // The pass's first two queries were both written and got no reply.
    mLost = QStringLiteral("no reply from the source to \"%1\" nor to \"%2\"").arg(mFirstUnanswered.query, loss.query);
}
