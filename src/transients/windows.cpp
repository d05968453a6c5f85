#include "transients/windows.h"

#include "link/forms.h"
#include "transients/frmTrnstList.h"

#include <QPointer>

namespace {
QPointer<frmTrnstList> gTrnstList;
} // namespace

void RegisterTransientsWindows()
{
    Forms::Register(QStringLiteral("frmTrnstList"), [](const Forms::Request& r) {
        if (!gTrnstList) gTrnstList = new frmTrnstList();
        if (r.action == Forms::Action::Hide) {
            gTrnstList->hide();
            return;
        }
        if (gTrnstList->isMinimized()) gTrnstList->showNormal();
        else gTrnstList->show();
        gTrnstList->raise();
        gTrnstList->activateWindow();
    });
}
