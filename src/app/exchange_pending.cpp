#include "app/exchange_pending.h"

#include "app/panel_exchange.h"
#include "link/globals.h"

bool WaitOperationComplete()
{
    if (gInterfaceType == InterfaceSimulation) return true;
    return panelio::QueryCommand(0, QStringLiteral("*OPC?"), 0) == QLatin1String("1");
}

void CloseSourceConnection() {}
