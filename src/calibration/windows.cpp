#include "calibration/windows.h"

#include "calibration/frmCalCheck.h"
#include "calibration/frmCalOutputuQS2.h"
#include "calibration/frmMcuqs.h"
#include "calibration/frmOcis.h"
#include "calibration/frmRNewuQ.h"
#include "calibration/frmRuqs.h"
#include "calibration/frmHighFreqCal.h"
#include "shell/forms.h"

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
    Forms::Register(QStringLiteral("frmRuqs"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        ShowRuqs(r.owner);
    });
    Forms::Register(QStringLiteral("frmRNewuQ"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        ShowRNewuQ(r.owner);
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
