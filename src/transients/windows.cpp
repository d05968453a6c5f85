#include "transients/windows.h"

#include "shell/forms.h"
#include "transients/frmMacro.h"
#include "transients/frmSequencer.h"
#include "transients/frmTrans.h"
#include "transients/frmTrnstList.h"
#include "platform/events/windowlifetime.h"

#include <QPointer>

namespace {
// One modeless window of its kind, made on first use (also by Hide, which keeps it hidden); showing it
// restores it when minimised and brings it forward.
template <typename W> Forms::Opener SingleWindowOpener()
{
    return [](const Forms::Request& r) {
        static QPointer<W> window;
        if (!window || WindowGoing(window)) window = new W();
        if (r.action == Forms::Action::Hide) {
            window->hide();
            return;
        }
        if (window->isMinimized()) window->showNormal();
        else window->show();
        window->raise();
        window->activateWindow();
    };
}
} // namespace

void RegisterTransientsWindows()
{
    Forms::Register(QStringLiteral("frmMacro"), [](const Forms::Request& request) { ShowMacro(request.owner); });
    Forms::Register(QStringLiteral("frmTrnstList"), SingleWindowOpener<frmTrnstList>());
    Forms::Register(QStringLiteral("frmSequencer"), SingleWindowOpener<frmSequencer>());
    Forms::Register(QStringLiteral("frmTrans"), SingleWindowOpener<frmTrans>());
}
