/*
 * Holds the watt-hour meter's calculations: reply texts, plot timing, the sample ring and the
 * simulation. On a tick, WattHourTickDue decides whether a sample is due and StoreWattHourSample
 * then copies the totals into the ring, both working on the WattHourState passed in.
 */
#include "setup/watthour_logic.h"

#include "core/conversions.h"

#include <QStringList>
#include <cmath>

QString ElapsedTimeText(const ReplyFields& reply, QString* label)
{
    // Cleared first so that the early returns leave no old label behind.
    if (label) label->clear();
    if (reply.Count() == 0) return {};
    // Each field a reading: a field that is none is no time of the meter's (never shown as 0).
    QList<long> values;
    for (const SourceReading& f : reply.Readings()) {
        const std::optional<double> v = f.Exact();
        // The limit keeps lround within a 32-bit long, as on Windows.
        if (!v || std::fabs(*v) > 1e9) return {};
        values << std::lround(*v);
    }
    QString head;
    // A reply "1,2,3,45" gives the head "01:02:03:" and the full text "01:02:03:045".
    for (qsizetype i = 0; i + 1 < values.size(); ++i) head += FormatNumber(values[i], QStringLiteral("00")) + QLatin1Char(':');
    if (label) *label = head;
    return head + FormatNumber(values.back(), QStringLiteral("000"));
}

std::optional<double> WattHourReading(const SourceReading& reply)
{
    return reply.Exact();
}

QString WattHourSentText(const SourceReading& reply)
{
    return reply.SentText();
}

int ReadPlotTime(const QString& text, QString* shown)
{
    double v = 0;
    // Rounding precedes the limits: 2.5 becomes 2 and returns 30, 0.4 becomes 0 and is raised to
    // 1, 200 is cut to 168.
    double hours = TryParseDouble(text, v) ? std::nearbyint(v) : 1;   // nearbyint: halves to even
    if (hours < 1) hours = 1;
    if (hours > 168) hours = 168;
    if (shown) *shown = QString::number(int(hours));
    return int(hours) * 15;
}

QList<int> WattHourPhases(int phaseMode, bool splitPhase)
{
    if (phaseMode == 0) return {0};
    return splitPhase ? QList<int>{0, 2} : QList<int>{0, 1, 2};
}

bool WattHourRunningReply(const StateReply& reply)
{
    return reply.Contains(QStringLiteral("on"), Qt::CaseInsensitive) || reply.Contains(QStringLiteral("1"));
}

bool WattHourTickDue(WattHourState& s)
{
    ++s.TickCount;
    // Testing for less-than, not equality, makes a sample due at the next tick when the spacing is
    // shortened below the present count.
    if (s.TickCount < s.PlotSpacing) return false;
    s.TickCount = 0;
    return true;
}

void StoreWattHourSample(WattHourState& s, const QList<int>& graphs)
{
    // The graphs share one slot position, so those of a tick belong in a single call; a graph left
    // out keeps its slot's old content.
    for (int g : graphs)
        s.PlotData[size_t(g)][size_t(s.PlotPos)] = s.Read[size_t(g)] ? float(s.WattHours[size_t(g)]) : kWattHourNoSample;
    if (++s.PlotPos == kWattHourPlotPoints) s.PlotPos = 0;
}

void SimulateWattHourSecond(WattHourState& s, const std::array<float, 3>& volts, const std::array<float, 3>& amps)
{
    ++s.SimSeconds;
    double sum = 0;
    for (size_t i = 0; i < 3; ++i) {
        // Watts for one second become kWh: 120 V at 10 A adds about 0.000333, or 1.2 after an
        // hour.
        const double inc = double(volts[i]) * double(amps[i]) / 3600 / 1000;
        s.WattHours[i] += inc;
        sum += inc;
    }
    s.WattHours[3] += sum;
    s.Read = {true, true, true, true};
}

QString SimulatedElapsedText(long seconds)
{
    // 90061 seconds leave 3661 after the day is taken off, shown as "01:01:01".
    const long s = seconds % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}
