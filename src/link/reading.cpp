#include "link/reading.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "io/transports.h"

SourceReading SourceReading::Of(float value, const QString& query)
{
    SourceReading r;
    r.mState = State::Taken;
    r.mValue = value;
    r.mReply = QString::number(double(value));
    r.mQuery = query;
    return r;
}

SourceReading SourceReading::FromReply(const QString& reply, bool lost, const QString& query)
{
    SourceReading r;
    r.mReply = reply;
    r.mQuery = query;
    float v = 0;
    if (lost)
        r.mState = State::NoReply;
    else if (reply.trimmed().isEmpty())
        r.mState = State::Empty;
    else if (!TryReplySingle(reply, v))
        r.mState = State::NotNumber;
    else {
        r.mState = State::Taken;
        r.mValue = v;
    }
    return r;
}

SourceReading SourceReading::FromReply(const QString& reply, const LinkLoss& loss, const QString& query)
{
    if (loss.kind != LinkLoss::Kind::Unreadable) return FromReply(reply, loss.Lost(), query);
    SourceReading r;
    r.mState = State::TooLong;
    r.mReply = loss.reason;   // what is wrong with it, in words: the reply itself is not kept
    r.mQuery = query;
    return r;
}

std::optional<float> SourceReading::Value() const
{
    if (!Taken()) return std::nullopt;
    return mValue;
}

QString SourceReading::Cause() const
{
    const QString to = mQuery.trimmed().isEmpty() ? QString() : QStringLiteral(" to \"%1\"").arg(mQuery.trimmed());
    switch (mState) {
    case State::Taken: return {};
    case State::NoReply: return QStringLiteral("no reply") + to;
    case State::Empty: return QStringLiteral("an empty reply") + to;
    case State::NotNumber: {
        const QString meaning = ReplyNoReadingMeaning(mReply);
        return QStringLiteral("the reply \"%1\"%2, which is %3")
            .arg(QuotedReply(mReply), to, meaning.isEmpty() ? QStringLiteral("not a number") : meaning);
    }
    case State::TooLong: return QStringLiteral("the reply%1, which is too long to be a reading (%2)").arg(to, mReply);
    }
    return {};
}

QString SourceReading::SentText() const
{
    if (mState == State::TooLong) return QStringLiteral("the source sent %1, too long to be a reading").arg(mReply);
    if (mState != State::NotNumber) return {};
    // Quoted cut to its bound whatever the cause: a number out of range can be as long as any text.
    const QString meaning = ReplyNoReadingMeaning(mReply);
    if (!meaning.isEmpty()) return QStringLiteral("the source sent %1, %2").arg(QuotedReply(mReply), meaning);
    return QStringLiteral("the source sent \"%1\", not a number").arg(QuotedReply(mReply));
}

SourceReading QueryReading(int offset, const QString& query, int timeoutSeconds)
{
    LinkLoss loss;
    const QString reply = QueryCommand(offset, query, timeoutSeconds, &loss);
    return SourceReading::FromReply(reply, loss, query);
}

SourceReading ReadingPass::Ask(int offset, const QString& query, int timeoutSeconds, bool repeat)
{
    if (Lost()) return SourceReading::FromReply(QString(), true, query);
    LinkLoss loss;
    QString reply = QueryCommand(offset, query, timeoutSeconds, &loss);
    Note(loss);
    // An empty reply is asked once more; one too long to be a reading is not (it would come again).
    if (repeat && reply.isEmpty() && !Lost() && loss.kind != LinkLoss::Kind::Unreadable) {
        reply = QueryCommand(offset, query, timeoutSeconds, &loss);
        Note(loss);
    }
    const SourceReading r = SourceReading::FromReply(reply, loss, query);
    if (r.Taken()) mTookAny = true;
    return r;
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

void ReadingPass::Note(const LinkLoss& loss)
{
    if (!loss.Lost()) {
        mAnswered = true;
        return;
    }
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
