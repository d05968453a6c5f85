#include "fakesource/sentat.h"

#include "io/busmonitor.h"
#include "core/globals.h"
#include "platform/events/clock.h"

SentAt::SentAt() : mWasLogging(gLogCommands)
{
    gLogCommands = true;
    mWatch = QObject::connect(&BusMonitor::Instance(), &BusMonitor::LineAdded, [this](int, const QString& line) {
        if (!line.startsWith(QLatin1String("<-- "))) mSent.append({line.trimmed(), Clock::NowMs()});
    });
}

SentAt::~SentAt()
{
    QObject::disconnect(mWatch);
    gLogCommands = mWasLogging;
}

qint64 SentAt::First(const QString& start) const
{
    for (const Sent& s : mSent)
        if (s.line.startsWith(start, Qt::CaseInsensitive)) return s.ms;
    return -1;
}

qint64 SentAt::FirstAfter(const QString& after, const QString& start) const
{
    bool seen = false;
    for (const Sent& s : mSent) {
        if (seen && s.line.startsWith(start, Qt::CaseInsensitive)) return s.ms;
        seen = seen || s.line.startsWith(after, Qt::CaseInsensitive);
    }
    return -1;
}

qint64 SentAt::Last(const QString& start) const
{
    for (auto it = mSent.crbegin(); it != mSent.crend(); ++it)
        if (it->line.startsWith(start, Qt::CaseInsensitive)) return it->ms;
    return -1;
}

QList<qint64> SentAt::All(const QString& start) const
{
    QList<qint64> times;
    for (const Sent& s : mSent)
        if (s.line.startsWith(start, Qt::CaseInsensitive)) times << s.ms;
    return times;
}
