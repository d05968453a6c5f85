#include "transients/windows.h"

#include "link/forms.h"
#include "transients/frmMacro.h"
#include "transients/frmSequencer.h"
#include "transients/frmTrans.h"
#include "transients/frmTrnstList.h"

#include <QPointer>

namespace {
QPointer<frmTrnstList> gTrnstList;
QPointer<frmTrans> gTrans;
QPointer<frmSequencer> gSequencer;
} // namespace

void RegisterTransientsWindows()
{
    Forms::Register(QStringLiteral("frmMacro"), [](const Forms::Request& request) { ShowMacro(request.owner); });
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
    Forms::Register(QStringLiteral("frmSequencer"), [](const Forms::Request& r) {
        if (!gSequencer) gSequencer = new frmSequencer();
        if (r.action == Forms::Action::Hide) {
            gSequencer->hide();
            return;
        }
        if (gSequencer->isMinimized()) gSequencer->showNormal();
        else gSequencer->show();
        gSequencer->raise();
        gSequencer->activateWindow();
    });
    Forms::Register(QStringLiteral("frmTrans"), [](const Forms::Request& r) {
        if (!gTrans) gTrans = new frmTrans();
        if (r.action == Forms::Action::Hide) {
            gTrans->hide();
            return;
        }
        if (gTrans->isMinimized()) gTrans->showNormal();
        else gTrans->show();
        gTrans->raise();
        gTrans->activateWindow();
    });
}
