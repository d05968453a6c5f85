#include "io/sourcereading.h"

namespace {
// Whether an unreadable reply's reason says itself what came ("the source sent more than one reply"), rather
// than the bound it broke ("more than 65536 bytes without a line feed").
bool SaysWhatCame(const QString& reason) { return reason.startsWith(QLatin1String("the source sent")); }
} // namespace

SourceReading SourceReading::Of(float value, const QString& query)
{
    SourceReading r;
    r.mState = State::Taken;
    r.mValue = value;
    r.mExact = double(value);
    r.mReply = QString::number(double(value));
    r.mQuery = query;
    return r;
}

SourceReading SourceReading::FromReply(const QString& reply, bool lost, const QString& query)
{
    SourceReading r;
    r.mReply = reply;
    r.mQuery = query;
    if (lost) {
        r.mState = State::NoReply;
    } else if (reply.trimmed().isEmpty()) {
        r.mState = State::Empty;
    } else if (const std::optional<double> v = ReplyReading(reply)) {
        r.mState = State::Taken;
        r.mExact = *v;
        r.mValue = float(*v);
    } else {
        r.mState = State::NotNumber;
    }
    return r;
}

SourceReading SourceReading::FromReply(const QString& reply, const LinkLoss& loss, const QString& query)
{
    SourceReading r = FromReply(reply, loss.Lost(), query);
    r.mLoss = loss;
    if (loss.kind == LinkLoss::Kind::Unreadable) {
        r.mState = State::TooLong;
        r.mReply = loss.reason;   // what is wrong with it, in words: the reply itself is not kept
    }
    return r;
}

std::optional<float> SourceReading::Value() const
{
    if (!Taken()) return std::nullopt;
    return mValue;
}

std::optional<double> SourceReading::Exact() const
{
    if (!Taken()) return std::nullopt;
    return mExact;
}

SourceReading SourceReading::LeadingReading() const
{
    if (mState != State::NotNumber) return *this;
    const std::optional<double> v = ReplyLeadingReading(mReply);
    if (!v) return *this;
    SourceReading r = *this;
    r.mState = State::Taken;
    r.mExact = *v;
    r.mValue = float(*v);
    return r;
}

std::optional<int> SourceReading::Whole() const
{
    if (!Taken()) return std::nullopt;
    return ReplyWholeReading(mReply);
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
    case State::TooLong:
        if (SaysWhatCame(mReply)) return QStringLiteral("the reply%1, which is no reading (%2)").arg(to, mReply);
        return QStringLiteral("the reply%1, which is too long to be a reading (%2)").arg(to, mReply);
    }
    return {};
}

QString SourceReading::SentText() const
{
    if (mState == State::TooLong)
        return SaysWhatCame(mReply) ? mReply : QStringLiteral("the source sent %1, too long to be a reading").arg(mReply);
    if (mState != State::NotNumber) return {};
    // Quoted cut to its bound whatever the cause: a number out of range can be as long as any text.
    const QString meaning = ReplyNoReadingMeaning(mReply);
    if (!meaning.isEmpty()) return QStringLiteral("the source sent %1, %2").arg(QuotedReply(mReply), meaning);
    return QStringLiteral("the source sent \"%1\", not a number").arg(QuotedReply(mReply));
}

QString SourceReading::Quoted() const
{
    return HasReplyText() ? QuotedReply(mReply) : QString();
}

QString SourceReading::Quoted(qsizetype length) const
{
    return HasReplyText() ? mReply.trimmed().left(length) : QString();
}

QString SourceReading::NoReadingMeaning() const
{
    return mState == State::NotNumber ? ReplyNoReadingMeaning(mReply) : QString();
}

QString SourceReading::AsWritten() const
{
    return Taken() ? mReply.trimmed() : QString();
}
