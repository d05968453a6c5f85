#include "io/busmonitor.h"

#include "core/globals.h"

BusMonitor& BusMonitor::Instance()
{
    static BusMonitor monitor;
    return monitor;
}

void BusMonitor::EnsureLoaded()
{
    if (mWindowLoaded) return;
    if (mLoader) mLoader();   // the window's load step clears the list and marks it loaded
    if (!mWindowLoaded) {
        Clear();
        mWindowLoaded = true;
    }
}

void BusMonitor::AddLine(const QString& line, bool applyClearing)
{
    EnsureLoaded();
    if (applyClearing && mLines.size() > kMaxLines) Clear();
    mLines.append(line);
    Q_EMIT LineAdded(int(mLines.size()) - 1, line);
}

void BusMonitor::Clear()
{
    mLines.clear();
    Q_EMIT Cleared();
}

void BusMonitor::Reset()
{
    mLines.clear();
    mWindowLoaded = false;
    mLoader = nullptr;
}

void LogBusCommand(const QString& command, bool applyClearing)
{
    if (gLogCommands) BusMonitor::Instance().AddLine(command, applyClearing);
}

void LogBusResponse(const QString& reply)
{
    if (gLogResponses) BusMonitor::Instance().AddLine(QStringLiteral("<-- ") + reply);
}

void LogBusNote(const QString& note) { BusMonitor::Instance().AddLine(note); }

void LogDroppedInput(const QByteArray& bytes)
{
    if (bytes.isEmpty() || !gLogResponses) return;
    QString shown = QString::fromLatin1(bytes);
    shown.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    BusMonitor::Instance().AddLine(QStringLiteral("<-- reply nobody asked for, dropped: ") + shown);
}
