#include "avionics/tables/windows.h"

#include "avionics/tables/frmTestTables.h"
#include "shell/forms.h"
#include "platform/events/windowlifetime.h"

#include <QMap>
#include <QPointer>

namespace {

// A profile's window, kept while it is open: the first show runs set-up, a later one only brings it
// forward (its activation runs the checks); Hide keeps its state; closing deletes it, so the next
// opening starts afresh.
Forms::Opener TablesOpener(const TableProfile& profile)
{
    return [&profile](const Forms::Request& r) {
        static QMap<const TableProfile*, QPointer<frmTestTables>> windows;
        QPointer<frmTestTables>& window = windows[&profile];
        if (r.action == Forms::Action::Hide) {
            if (window) window->hide();
            return;
        }
        if (!window || WindowGoing(window)) {
            window = new frmTestTables(profile, r.owner);
            window->setAttribute(Qt::WA_DeleteOnClose);
        }
        if (window->isMinimized()) window->showNormal();
        else window->show();
        window->raise();
        window->activateWindow();
    };
}

} // namespace

void RegisterTablesWindows()
{
    for (const TableProfile* profile : AllTableProfiles())
        Forms::Register(QLatin1String(profile->windowName), TablesOpener(*profile));
}
