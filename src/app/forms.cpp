#include "app/forms.h"

#include "link/globals.h"
#include "link/host.h"

#include <QHash>

namespace Forms {

namespace {
QHash<QString, std::function<void()>>& Openers()
{
    static QHash<QString, std::function<void()>> openers;
    return openers;
}
QHash<QString, std::function<void()>>& Unloaders()
{
    static QHash<QString, std::function<void()>> unloaders;
    return unloaders;
}
ModelsState gModels;
ConfigState gConfig;
} // namespace

QString NotAvailableText(const QString& name)
{
    return name + QStringLiteral(": not available");
}

bool Open(const QString& name)
{
    const auto it = Openers().constFind(name);
    if (it == Openers().constEnd() || !*it) {
        host().SetStatusText(1, NotAvailableText(name));
        return false;
    }
    (*it)();
    return true;
}

void RegisterOpener(const QString& name, std::function<void()> opener)
{
    if (opener) Openers().insert(name, std::move(opener));
    else Openers().remove(name);
}

bool IsAvailable(const QString& name)
{
    return Openers().contains(name);
}

void Unload(const QString& name)
{
    const auto it = Unloaders().constFind(name);
    if (it != Unloaders().constEnd() && *it) (*it)();
}

void RegisterUnloader(const QString& name, std::function<void()> unloader)
{
    if (unloader) Unloaders().insert(name, std::move(unloader));
    else Unloaders().remove(name);
}

ModelsState& frmModels()
{
    gModels.loaded = true;
    return gModels;
}

void SelectModelButton(int modelCode)
{
    frmModels().selectedModel = modelCode;
}

ConfigState& frmConfig()
{
    if (!gConfig.loaded) {
        gConfig.loaded = true;
        for (int i = 0; i < OptionCount; ++i) gConfig.chkOption[i] = gOption[i] == 1;
    }
    return gConfig;
}

void UnloadConfig()
{
    gConfig = {};
}

void Reset()
{
    Openers().clear();
    Unloaders().clear();
    gModels = {};
    gConfig = {};
}

} // namespace Forms
