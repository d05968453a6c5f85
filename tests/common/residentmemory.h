#pragma once
// The resident memory of the calling process, for bounds on what a reader or the way back keeps (tests and
// benchmarks alike; header-only, so a benchmark needs no test library for it).
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

// In kilobytes, from /proc/self/status (0 when it cannot be read).
inline qint64 ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}
