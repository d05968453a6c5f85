#include "app/exchange_pending.h"

#include "link/exchange.h"
#include "link/globals.h"

bool WaitOperationComplete()
{
    if (gInterfaceType == InterfaceSimulation) return true;
    return QueryCommand(0, QStringLiteral("*OPC?"), 0) == QLatin1String("1");
}
