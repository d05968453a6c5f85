#include "compliance/windows.h"

#include "compliance/fluc/windows.h"
#include "compliance/harmlimits/windows.h"
#include "compliance/iec411/windows.h"
#include "compliance/iec413/windows.h"
#include "compliance/iec427/windows.h"
#include "compliance/iec417/windows.h"
#include "compliance/iec429/windows.h"
#include "compliance/report/windows.h"

void RegisterComplianceWindows()
{
    RegisterReportWindows();
    RegisterIec411Windows();
    RegisterFlucWindows();
    RegisterHarmLimitsWindows();
    RegisterIec413Windows();
    RegisterIec427Windows();
    RegisterIec417Windows();
    RegisterIec429Windows();
}
