#include "calibration/windows.h"

#include "calibration/frmCalOutputuQS2.h"
#include "calibration/frmMcuqs.h"
#include "calibration/frmOcis.h"
#include "link/forms.h"

void RegisterCalibrationWindows()
{
    Forms::Register(QStringLiteral("frmCalOutputuQS2"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        ShowCalOutputuQS2(r.owner);
    });
    Forms::Register(QStringLiteral("frmOcis"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        ShowOcis(r.owner);
    });
    Forms::Register(QStringLiteral("frmMcuqs"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        ShowMcuqs(r.owner);
    });
}
