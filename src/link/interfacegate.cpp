#include "link/interfacegate.h"

#include "core/globals.h"
#include "io/exchange.h"
#include "io/transports.h"
#include "io/wirestep.h"


namespace {
// The Interface window while it exists.
const QObject* sInterfaceWindow = nullptr;
} // namespace

void SetInterfaceWindow(const QObject* window) { sInterfaceWindow = window; }

void ForgetInterfaceWindow(const QObject* window)
{
    if (sInterfaceWindow == window) sInterfaceWindow = nullptr;
}

QString InterfaceTrafficRefusal()
{
    const QString reason = QString::fromLatin1(kConnectionBusyReason);
    if (!ConnectionChangeFree()) return reason;
    // A run's timer steps (the watt-hour meter, a measurement cycle) hold nothing between two turns.
    const QString run = RunHoldingStarts(sInterfaceWindow);
    if (!run.isEmpty()) return reason + QStringLiteral(" (\"") + run + QStringLiteral("\" is running)");
    return {};
}
