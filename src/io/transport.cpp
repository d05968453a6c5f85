#include "io/transport.h"

#include "io/streamtransport.h"

namespace {
// Every interface object and every connection gets an epoch of its own.
quint64 sNextLinkEpoch = 1;
} // namespace

bool OwedReplyWhole(const QByteArray& data, bool block)
{
    if (block) {
        const qint64 size = DefiniteBlockSize(data);
        if (size > 0) return data.size() >= size;
        if (size == 0) return false;
    }
    return data.contains('\n');
}

Transport::Transport() : mEpoch(sNextLinkEpoch++) {}

void Transport::NewLinkEpoch() { mEpoch = sNextLinkEpoch++; }
