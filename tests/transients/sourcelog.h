#pragma once
// The commands and queries a fake source received, without the error checks the exchange adds.
#include "fakesource/fakesource.h"

#include <QStringList>

inline QStringList SourceCommands(const FakeSource& src)
{
    QStringList out;
    for (const QString& l : src.Lines())
        if (!l.startsWith(QLatin1String("*esr"), Qt::CaseInsensitive) && !l.startsWith(QLatin1String("SYST:ERR"), Qt::CaseInsensitive))
            out << l.trimmed();
    return out;
}
