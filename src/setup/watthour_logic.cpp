#include "setup/watthour_logic.h"

#include "core/conversions.h"

#include <QStringList>
#include <cmath>

QString ElapsedTimeText(const QString& reply, QString* label)
{
    if (label) label->clear();
    if (reply.trimmed().isEmpty()) return {};
    const QStringList fields = reply.split(QLatin1Char(','));
    // Each field a number: a field that is none is no time of the meter's (never shown as 0).
    QList<long> values;
    for (const QString& f : fields) {
        double v = 0;
        if (!IsPointNumber(f, &v) || !std::isfinite(v) || std::fabs(v) > 1e9) return {};
        values << std::lround(v);
    }
    QString head;
    for (qsizetype i = 0; i + 1 < values.size(); ++i) head += FormatNumber(values[i], QStringLiteral("00")) + QLatin1Char(':');
    if (label) *label = head;
    return head + FormatNumber(values.back(), QStringLiteral("000"));
}

std::optional<double> WattHourReading(const QString& reply)
{
    return ReplyReading(reply);
}

QString WattHourSentText(const QString& reply)
{
    if (reply.trimmed().isEmpty()) return {};
    return SourceReading::FromReply(reply, false).SentText();
}

int ReadPlotTime(const QString& text, QString* shown)
{
    double v = 0;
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

bool WattHourRunningReply(const QString& reply)
{
    return reply.contains(QLatin1String("on"), Qt::CaseInsensitive) || reply.contains(QLatin1Char('1'));
}

bool WattHourTickDue(WattHourState& s)
{
    ++s.TickCount;
    if (s.TickCount < s.PlotSpacing) return false;
    s.TickCount = 0;
    return true;
}

void StoreWattHourSample(WattHourState& s, const QList<int>& graphs)
{
    for (int g : graphs)
        s.PlotData[size_t(g)][size_t(s.PlotPos)] = s.Read[size_t(g)] ? float(s.WattHours[size_t(g)]) : kWattHourNoSample;
    if (++s.PlotPos == kWattHourPlotPoints) s.PlotPos = 0;
}

void SimulateWattHourSecond(WattHourState& s, const std::array<float, 3>& volts, const std::array<float, 3>& amps)
{
    ++s.SimSeconds;
    double sum = 0;
    for (size_t i = 0; i < 3; ++i) {
        const double inc = double(volts[i]) * double(amps[i]) / 3600 / 1000;
        s.WattHours[i] += inc;
        sum += inc;
    }
    s.WattHours[3] += sum;
    s.Read = {true, true, true, true};
}

QString SimulatedElapsedText(long seconds)
{
    const long s = seconds % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}
