#include "compliance/windows.h"

#include "compliance/frmFlucTest.h"
#include "compliance/frmIEC11.h"
#include "compliance/frmIEC_Report_setup.h"
#include "link/forms.h"

void RegisterComplianceWindows()
{
    // Report Setup is modal whatever the request says.
    Forms::Register(QStringLiteral("frmIEC_Report_setup"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        frmIEC_Report_setup w(r.owner);
        w.exec();
    });
    // The IEC 61000-4-11 window is modal too; it keeps nothing between openings.
    Forms::Register(QStringLiteral("frmIEC11"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        frmIEC11 w(r.owner);
        w.exec();
    });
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
