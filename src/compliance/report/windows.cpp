#include "compliance/report/windows.h"

#include "compliance/report/frmIEC_Report_setup.h"
#include "shell/forms.h"
#include "shell/help.h"

void RegisterReportWindows()
{
    // Report Setup is modal whatever the request says, and opens centred on its owner (the window that
    // asked for it where that does not own it).
    Forms::Register(QStringLiteral("frmIEC_Report_setup"), [](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) return;
        frmIEC_Report_setup w(r.owner);
        CenterOnOwner(&w, r.placeOver());
        w.exec();
    });
}
