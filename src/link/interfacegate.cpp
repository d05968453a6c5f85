#include "link/interfacegate.h"

#include "io/transports.h"
#include "shell/runregistry.h"

#include <QStringList>

namespace {
// The Interface window's caption: a registration of its own is no other run.
constexpr const char* kInterfaceWindowCaption = "Interface Configuration";
} // namespace

QString RunUnderWayCaption()
{
    for (const QString& caption : RunRegistry::RunningCaptions())
        if (caption != QLatin1String(kInterfaceWindowCaption)) return caption;
    return {};
}

QString InterfaceTrafficRefusal()
{
    const QString reason = QString::fromLatin1(kConnectionBusyReason);
    if (!ConnectionChangeFree()) return reason;
    const QString run = RunUnderWayCaption();
    if (!run.isEmpty()) return reason + QStringLiteral(" (\"") + run + QStringLiteral("\" is running)");
    return {};
}
