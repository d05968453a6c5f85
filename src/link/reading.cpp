#include "link/reading.h"

#include "core/conversions.h"
#include "io/exchange.h"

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
    case State::NotNumber: return QStringLiteral("the reply \"%1\"%2, which is not a number").arg(mReply.trimmed(), to);
    }
    return {};
}

SourceReading QueryReading(int offset, const QString& query, int timeoutSeconds)
{
    bool lost = false;
    const QString reply = QueryCommand(offset, query, timeoutSeconds, &lost);
    return SourceReading::FromReply(reply, lost, query);
}
