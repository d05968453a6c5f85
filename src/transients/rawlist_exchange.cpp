#include "transients/rawlist_exchange.h"

#include "link/exchange.h"
#include "platform/leadingnumber.h"

namespace {
constexpr int kQueryTimeout = 2;
}

void SendListCommands(const QStringList& commands)
{
    for (const QString& c : commands) SendCommandNoCheck(0, c);
}

void ReadSourceList(ListData& data, int list, const RawListContext& ctx)
{
    const QString command = ListCommandText(list, ctx);
    if (command.isEmpty()) return;
    int stored = 0;
    if (LeadingNumber(QueryCommand(0, command + QStringLiteral(":points?"), kQueryTimeout)) > 0)
        stored = ParseListReply(data, list, QueryCommand(0, command + QLatin1Char('?'), kQueryTimeout));
    data.at(list, 0) = ListCell::FromInteger(stored);
}

void ReadSourceLists(ListData& data, const RawListContext& ctx)
{
    for (int list : ReadBackLists(ctx)) ReadSourceList(data, list, ctx);
}

QString ReadRepeatCount()
{
    return RepeatCountText(QueryCommand(0, QStringLiteral("list:coun?"), kQueryTimeout));
}
