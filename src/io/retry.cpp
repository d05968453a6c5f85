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

namespace {
// The exchange's last report in status-bar panel 1 (a lost reply, a lost pass).
QString sExchangeReport;
} // namespace

void ShowExchangeReport(const QString& text)
{
    sExchangeReport = text;
    host().SetStatusText(1, text);
}

void ReadyOverExchangeReport()
{
    if (!sExchangeReport.isEmpty() && host().StatusText(1) == sExchangeReport) host().SetStatusText(1, QStringLiteral("Ready"));
    sExchangeReport.clear();
}

void ReportExchangeError(const ProgramError& error)
{
    ShowExchangeReport(error.Description());
    host().ReDrawMainGUI();
    DoEvents();
}

void ReportErrorWithSource(const ProgramError& error)
{
    host().SetStatusText(1, error.Source() + QStringLiteral(": ") + error.Description());
}
