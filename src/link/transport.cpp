#include "link/transport.h"

#include "link/streamtransport.h"

bool OwedReplyWhole(const QByteArray& data, bool block)
{
    if (block) {
        const qint64 size = DefiniteBlockSize(data);
        if (size > 0) return data.size() >= size;
        if (size == 0) return false;
    }
    return data.contains('\n');
}

SettledReply Transport::SettleOwedReply()
{
    if (!mOwed) return {};
    OwedReply owed = std::move(*mOwed);
    mOwed.reset();
    SettledReply settled;
    settled.owed = true;
    settled.query = owed.query;
    settled.came = OwedReplyWhole(owed.received, owed.block) || AwaitOwedReply(owed);
    settled.reply = owed.received;
    if (!settled.came) settled.deviceCleared = ClearOwedReply();
    return settled;
}

void Transport::AddToOwedReply(const QByteArray& bytes)
{
    // Beyond the bound of a raw reply nothing more is kept: such a reply is not waited for whole.
    if (mOwed && mOwed->received.size() < kMaxRawReply) mOwed->received += bytes;
}
