#pragma once
// The operator's stop of a run (its Abort or Stop, or the window's close) given while one of the run's queries
// is on the wire, as the source saw it: the stop given once the source has that query and the exchange waits
// for its reply, and the check that the run's stop command was the next line the source got, within that
// query's time.
#include "common/timescale.h"
#include "fakesource/fakesource.h"
#include "io/exchange.h"
#include "platform/events/clock.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

class StopInQuery {
public:
    static bool IsErrorRead(const QString& query)
    {
        const QString q = query.trimmed();
        return q.compare(QLatin1String("*esr?"), Qt::CaseInsensitive) == 0 ||
               q.compare(QLatin1String("SYST:ERR?"), Qt::CaseInsensitive) == 0;
    }

    StopInQuery(FakeSource& source, QObject* context, std::function<void()> stop) : mSource(source), mStop(std::move(stop))
    {
        mPress.setInterval(1);
        QObject::connect(&mPress, &QTimer::timeout, context, [this] {
            const QString waiting = ExchangeWaitingQuery();
            const QStringList got = mSource.Lines();
            // A query of the run the source got once it was slow (not the program's own error read, whose
            // two-second bound a late reply on a loaded machine can pass before any stop is given).
            if (waiting.isEmpty() || IsErrorRead(waiting) || got.size() <= mLinesAtArm || got.last() != waiting) return;
            mPress.stop();
            linesAtStop = got.size();
            stoppedAt = Clock::NowMs();
            mStop();
        });
    }
    StopInQuery(const StopInQuery&) = delete;
    StopInQuery& operator=(const StopInQuery&) = delete;

    // From now on the source replies as `late` says, and the stop is given at the next query on the wire.
    void Arm(const FakeFaults& late)
    {
        if (linesAtStop >= 0 || mPress.isActive()) return;
        mSource.SetFaults(late);
        mLinesAtArm = mSource.Lines().size();
        mPress.start();
    }
    // `stopLine` the next line after the query, within `replyDelayMs` and a loaded machine's slack. The latency
    // (clock ms) comes back.
    qint64 ExpectStopNext(const QString& stopLine, int replyDelayMs) const
    {
        const QStringList lines = mSource.Lines();
        const QString all = lines.join(QLatin1String(" | "));
        EXPECT_GE(linesAtStop, 1) << qPrintable(all);
        if (linesAtStop < 1) return -1;
        EXPECT_EQ(lines.value(linesAtStop), stopLine) << qPrintable(all);
        const qint64 latency = mSource.Log().value(linesAtStop).timeMs - stoppedAt;
        EXPECT_LE(latency, replyDelayMs + ScaledMs(1000)) << latency;
        return latency;
    }

    qsizetype linesAtStop = -1;   // the lines the source had when the stop was given
    qint64 stoppedAt = 0;         // and the clock then

private:
    FakeSource& mSource;
    std::function<void()> mStop;
    QTimer mPress;
    qsizetype mLinesAtArm = 0;
};
