#include "link/retry.h"

#include "link/globals.h"
#include "link/host.h"
#include "link/waits.h"
#include "platform/clock.h"

bool TakeRetryOnce()
{
    if (!gRetryOnce) return false;
    gRetryOnce = false;
    Delay(200);
    return true;
}

void ReportExchangeError(const ProgramError& error)
{
    host().SetStatusText(1, error.Description());
    host().ReDrawMainGUI();
    DoEvents();
}

void ReportErrorWithSource(const ProgramError& error)
{
    host().SetStatusText(1, error.Source() + QStringLiteral(": ") + error.Description());
}
