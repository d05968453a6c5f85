#include "shell/forms.h"

#include "core/globals.h"
#include "core/host.h"
#include "platform/events/windowlifetime.h"
#include "shell/runregistry.h"

#include <QHash>
#include <QWidget>

namespace Forms {
namespace {
QHash<QString, Opener>& Openers()
{
    static QHash<QString, Opener> openers;
    return openers;
}
QHash<QString, CheckBoxReader>& Readers()
{
    static QHash<QString, CheckBoxReader> readers;
    return readers;
}
QHash<QString, CheckBoxWriter>& Writers()
{
    static QHash<QString, CheckBoxWriter> writers;
    return writers;
}
} // namespace

void Register(const QString& window, Opener opener)
{
    if (opener) Openers().insert(window, std::move(opener));
    else Openers().remove(window);
}

bool Has(const QString& window) { return Openers().contains(window); }

QStringList Names()
{
    QStringList names = Openers().keys();
    names.sort();
    return names;
}

QString NotAvailableText(const QString& window) { return window + QStringLiteral(": not available"); }

bool Run(const QString& window, Action action, QWidget* owner, const QString& caption, QWidget* opener)
{
    const auto it = Openers().constFind(window);
    if (it == Openers().constEnd()) {
        host().SetStatusText(1, NotAvailableText(window));
        return false;
    }
    // A window shown modally runs a loop of its own: asked while another window's run is under way, it would
    // stand on top of that run's wait. It is refused, naming the run (the window that asks: the opener,
    // the owner, else the one whose handler runs; the program's own code opens it as asked).
    if (action == Action::ShowModal) {
        const QObject* asker = opener ? opener : owner;
        if (!asker) asker = InnermostHandlerWindow();
        if (asker && (RunRegistry::RefuseWhileRunUnderWay(asker, RunRegistry::RunRefusal::OpenWindow)
                      || RunRegistry::RefuseOnOwnRunsWait(asker, RunRegistry::RunRefusal::OpenWindow))) {
            gDialogResult = 0;   // not opened: never an earlier window's OK
            return false;
        }
    }
    const Opener run = it.value();   // a copy: the opener may re-register itself
    run(Request{action, owner, caption, opener ? opener : owner});
    return true;
}

void RegisterCheckBox(const QString& name, CheckBoxReader reader)
{
    if (reader) Readers().insert(name, std::move(reader));
    else Readers().remove(name);
}

std::optional<int> ReadCheckBox(const QString& name)
{
    const auto it = Readers().constFind(name);
    if (it == Readers().constEnd()) return std::nullopt;
    const CheckBoxReader reader = it.value();
    return reader();
}

void RegisterCheckBoxWriter(const QString& name, CheckBoxWriter writer)
{
    if (writer) Writers().insert(name, std::move(writer));
    else Writers().remove(name);
}

bool WriteCheckBox(const QString& name, int value)
{
    const auto it = Writers().constFind(name);
    if (it == Writers().constEnd()) return false;
    const CheckBoxWriter writer = it.value();
    writer(value);
    return true;
}

void Clear()
{
    Writers().clear();
    Openers().clear();
    Readers().clear();
}

} // namespace Forms
