#include "calibration/windows.h"

#include "calibration/frmCalCheck.h"
#include "calibration/frmCalOutputuQS2.h"
#include "calibration/frmHighFreqCal.h"
#include "link/forms.h"

void RegisterCalibrationWindows()
{
    Forms::Register(QStringLiteral("frmCalOutputuQS2"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        ShowCalOutputuQS2(r.owner);
    });
    Forms::Register(QStringLiteral("frmCalCheck"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        ShowCalCheck(r.owner);
    });
    Forms::Register(QStringLiteral("frmHighFreqCal"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        ShowHighFreqCal(r.owner);
    });
}
