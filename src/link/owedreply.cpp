#include "link/owedreply.h"

#include "link/busmonitor.h"
#include "link/exchange.h"
#include "link/globals.h"
#include "link/readpass.h"
#include "link/transports.h"
#include "link/waits.h"

namespace {
// How much of a late block the bus monitor shows.
constexpr qsizetype kLateBlockShown = 32;
} // namespace

QString LateReplyText(const QString& query, const QByteArray& reply, bool block)
{
    QByteArray shown = reply;
    while (shown.endsWith('\n') || shown.endsWith('\r')) shown.chop(1);
    QString text = QStringLiteral("late reply to \"") + query.trimmed() + QStringLiteral("\", dropped: ");
    if (block && shown.size() > kLateBlockShown)
        return text + QString::fromLatin1(shown.left(kLateBlockShown)) + QStringLiteral("... (%1 bytes)").arg(reply.size());
    return text + QString::fromLatin1(shown);
}

QString MissingReplyText(const QString& query, bool deviceCleared)
{
    return QStringLiteral("no late reply to \"") + query.trimmed() +
           (deviceCleared ? QStringLiteral("\" came: device clear sent") : QStringLiteral("\" came: input emptied"));
}

void ResynchroniseReplies(Transport& transport)
{
    if (!transport.Owed()) return;
    const bool block = transport.Owed()->block;
    const SettledReply settled = transport.SettleOwedReply();
    if (settled.came) LogBusResponse(LateReplyText(settled.query, settled.reply, block));
    else if (settled.deviceCleared) LogBusCommand(QLatin1Char('(') + MissingReplyText(settled.query, true) + QLatin1Char(')'));
    else LogBusResponse(MissingReplyText(settled.query, false));
}

FetchedBlock FetchBlock(int offset, const BlockFetch& fetch)
{
    FetchedBlock out;
    if (ReadPass::Skipping()) return out;
    Transport* const transport = SourceTransport(offset);
    if (!transport) return out;
    // A handler run inside another exchange step's wait: the fetch would be queued behind it, or read
    // another query's reply.
    if (gExchangeBusy || ExchangeLocks.QueryBusy || ExchangeLocks.SendBusy || ExchangeLocks.SendNoCheckBusy) return out;
    {
        // Commands issued meanwhile wait behind the settling, as behind a query.
        const ExchangeHold hold;
        ResynchroniseReplies(*transport);
    }
    transport->PrepareBlockRead();
    if (fetch.prepared) fetch.prepared(*transport);
    SendCommandNoCheck(offset, fetch.query);
    if (transport->LastWriteFailed()) {
        out.writeFailed = true;
        return out;
    }
    if (fetch.settleSeconds > 0) WaitSeconds(fetch.settleSeconds);
    BlockRead read = fetch.read;
    read.query = fetch.query;
    out.data = transport->ReadBlock(read, &out.complete);
    return out;
}
