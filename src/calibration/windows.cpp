#include "calibration/windows.h"

#include "calibration/frmCalOutputuQS2.h"
#include "link/forms.h"

void RegisterCalibrationWindows()
{
    Forms::Register(QStringLiteral("frmCalOutputuQS2"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        ShowCalOutputuQS2(r.owner);
    });
}
