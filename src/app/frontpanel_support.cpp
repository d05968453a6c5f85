#include "app/frontpanel_support.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "core/host.h"
#include "link/predicates.h"
#include "io/waits.h"
#include "platform/events/clock.h"

#include <QApplication>

void CheckedReport(const QString& errorText)
{
    if (errorText.isEmpty()) {
        host().SetStatusText(1, QStringLiteral("Ready"));
    } else {
        QApplication::beep();
        host().SetStatusText(1, errorText);
    }
}

bool PollUntilComplete(const std::function<bool()>& complete, double limitMs)
{
    const qint64 start = Clock::NowMs();
    for (;;) {
        DoEvents();
        if (complete()) return true;
        if (double(Clock::NowMs() - start) >= limitMs) return false;
        WaitUntil([] { return false; }, 20);   // do not spin on a source that answers at once
    }
}
