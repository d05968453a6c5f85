#pragma once
// A window's own relay Off during a run, as the source saw it: the boxes answered (Yes to the Off's question,
// OK to the others), what the source had received at each, and the check that the run's "abort" and "outp 0"
// were the next lines after the confirmation (or after the one query whose step was under way), within one
// query's time, before any other box.
#include "common/timescale.h"
#include "fakesource/fakesource.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <QList>
#include <QStringList>
#include <functional>

#include <gtest/gtest.h>

class OffBoxes {
public:
    // `afterBox` runs after each box but the question (a test ends a fault there).
    explicit OffBoxes(FakeSource& source, std::function<void()> afterBox = {}) : mSource(source)
    {
        SetMsgBoxResponder([this, afterBox = std::move(afterBox)](const MsgBoxRequest& r) {
            MsgBoxAnswer a;
            if ((r.style & 7) == vbYesNo) {
                Confirmed();
                a.button = vbYes;
            } else {
                linesAtBoxes << mSource.Lines().size();
                if (afterBox) afterBox();
            }
            return a;
        });
    }
    ~OffBoxes() { SetMsgBoxResponder({}); }
    OffBoxes(const OffBoxes&) = delete;
    OffBoxes& operator=(const OffBoxes&) = delete;

    // The operator's confirmation, for a window whose Off asks no question: the test calls it as it clicks.
    void Confirmed()
    {
        linesAtYes = mSource.Lines().size();
        yesAtMs = Clock::NowMs();
    }

    // The run's "abort" and "outp 0" (or `off`) the next lines after the Yes, within `replyDelayMs` (the query on
    // the wire) and a loaded machine's slack; every later box after them. The latency (clock ms) comes back.
    qint64 ExpectOffFirst(int replyDelayMs, const QStringList& off = {QStringLiteral("abort"), QStringLiteral("outp 0")}) const
    {
        const QStringList lines = mSource.Lines();
        const QString all = lines.join(QLatin1String(" | "));
        EXPECT_GE(linesAtYes, 0) << qPrintable(all);
        if (linesAtYes < 0) return -1;
        // A query whose step had begun at the Yes (its pause before the write) ends first: the one query's time.
        const qsizetype first = linesAtYes + (lines.value(linesAtYes).trimmed().endsWith(QLatin1Char('?')) ? 1 : 0);
        EXPECT_EQ(lines.mid(first, off.size()), off) << qPrintable(all);
        const qsizetype last = first + off.size() - 1;
        const qint64 latency = mSource.Log().value(last).timeMs - yesAtMs;
        EXPECT_LE(latency, replyDelayMs + ScaledMs(1000)) << latency;
        for (const qsizetype atBox : linesAtBoxes) EXPECT_GT(atBox, last) << qPrintable(all);
        return latency;
    }

    qsizetype linesAtYes = -1;        // the lines the source had when the question was answered Yes
    qint64 yesAtMs = 0;               // and the clock then
    QList<qsizetype> linesAtBoxes;    // the lines it had at each later box

private:
    FakeSource& mSource;
};
