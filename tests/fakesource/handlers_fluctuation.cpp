// The list transient run of the voltage fluctuation and frequency variation tests: ":init" starts the
// programmed list, and with "listTiming" set "*OPC?" then answers "0" for the list's length on the
// shared clock (the dwell points' sum times the list count).
//
// Values the tests set (FakeSource::SetValue):
//   "listTiming"   "1": an initiate in voltage or frequency list mode makes the source busy for the list
//   "listRunMs"    set by the initiate: the list's length in clock ms (read by tests)
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"
#include "platform/events/clock.h"

#include <QStringList>
#include <algorithm>

namespace {

bool ListMode(const QString& mode) { return mode.trimmed().startsWith(QLatin1String("LIST"), Qt::CaseInsensitive); }

// The list's length: every dwell point, times the list count.
qint64 ListRunMs(const FakeSource& src)
{
    double seconds = 0;
    for (const QString& p : src.Value(QStringLiteral("LIST:DWEL")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        seconds += p.toDouble();
    const double count = src.Value(QStringLiteral("LIST:COUN"), QStringLiteral("1")).toDouble();
    return qint64(seconds * std::max(1.0, count) * 1000.0 + 0.5);
}

} // namespace

void InitiateListRun(FakeSource& src)
{
    {
        src.SetValue(QStringLiteral("initiated"), QStringLiteral("1"));
        const qint64 busy = src.Value(QStringLiteral("trigBusyMs"), QStringLiteral("0")).toLongLong();
        if (busy > 0) src.SetValue(QStringLiteral("trigBusyUntil"), QString::number(Clock::NowMs() + busy));
        if (src.Value(QStringLiteral("listTiming")) != QLatin1String("1")) return;
        if (!ListMode(src.Value(QStringLiteral("VOLT:MODE"))) && !ListMode(src.Value(QStringLiteral("FREQ:MODE")))
            && !ListMode(src.Value(QStringLiteral("FREQ:SLEW:MODE"))))
            return;
        const qint64 run = ListRunMs(src);
        src.SetValue(QStringLiteral("listRunMs"), QString::number(run));
        src.SetValue(QStringLiteral("opcBusyUntil"), QString::number(Clock::NowMs() + run));
    }
}

void RegisterFluctuationHandlers(FakeSource& s)
{
    s.Register(QStringLiteral("INITiate[:IMMediate]"), [](FakeSource& src, const ScpiCommand&) { InitiateListRun(src); });
}
