#include "compliance/fluc/windows.h"

#include "compliance/fluc/frmFlucTest.h"
#include "shell/forms.h"

void RegisterFlucWindows()
{
    // The voltage fluctuation and frequency variation windows are modeless, one of each.
    Forms::Register(QStringLiteral("frmNewIEC414"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        ShowFlucTestWindow(FlucVoltage, r.owner);
    });
    Forms::Register(QStringLiteral("frmNewIEC428"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        ShowFlucTestWindow(FlucFrequency, r.owner);
    });
}
