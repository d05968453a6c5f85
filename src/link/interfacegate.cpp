#include "link/interfacegate.h"

#include "io/transports.h"
#include "shell/runregistry.h"

#include <QStringList>

QString InterfaceTrafficRefusal()
{
    const QString reason = QString::fromLatin1(kConnectionBusyReason);
    if (!ConnectionChangeFree()) return reason;
    // A run's timer steps (the watt-hour meter, a measurement cycle) hold nothing between two turns.
    const QString run = RunRegistry::RunUnderWay();
    if (!run.isEmpty()) return reason + QStringLiteral(" (\"") + run + QStringLiteral("\" is running)");
    return {};
}
