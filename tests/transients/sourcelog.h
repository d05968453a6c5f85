#pragma once
// The commands and queries a fake source received, without the error checks the exchange adds (with
// them when `withoutErrorChecks` is false).
#include "fakesource/fakesource.h"
#include "common/timescale.h"

#include <QStringList>

inline QStringList SourceCommands(const FakeSource& src, bool withoutErrorChecks = true)
{
    QStringList out;
    for (const QString& l : src.Lines())
        if (!withoutErrorChecks ||
            (!l.startsWith(QLatin1String("*esr"), Qt::CaseInsensitive) && !l.startsWith(QLatin1String("SYST:ERR"), Qt::CaseInsensitive)))
            out << l.trimmed();
    return out;
}

#include <QCoreApplication>
#include <QElapsedTimer>

// The same once the log has stopped growing for 100 ms (at most 2 s): commands still on their way land.
inline QStringList SettledSourceCommands(const FakeSource& src, bool withoutErrorChecks = true)
{
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    qsizetype seen = src.Lines().size();
    while (quiet.elapsed() < ScaledMs(100) && total.elapsed() < ScaledMs(2000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const qsizetype now = src.Lines().size();
        if (now != seen) {
            seen = now;
            quiet.restart();
        }
    }
    return SourceCommands(src, withoutErrorChecks);
}
