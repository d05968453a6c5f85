#include "compliance/report/windows.h"

#include "compliance/report/frmIEC_Report_setup.h"
#include "compliance/services/windowopeners.h"

void RegisterReportWindows()
{
    // Report Setup is modal whatever the request says.
    Forms::Register(QStringLiteral("frmIEC_Report_setup"), ModalOpener<frmIEC_Report_setup>());
}
