#include "io/retry.h"

#include "core/globals.h"
#include "core/host.h"
#include "io/waits.h"
#include "platform/events/clock.h"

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
