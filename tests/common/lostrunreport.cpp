#include "common/lostrunreport.h"

#include "common/timescale.h"

#include "fakesource/fakesource.h"
#include "io/lostlink.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

QDateTime WallTimeOfClock(qint64 clockMs)
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.addMSecs(-Clock::ToRealMs(double(Clock::NowMs() - clockMs)));
}

QDateTime WhenSourceTook(FakeSource& source, const QString& text, int count)
{
    int seen = 0;
    QDateTime last;
    for (const FakeLogEntry& e : source.Log()) {
        if (!e.text().contains(text, Qt::CaseInsensitive)) continue;
        last = WallTimeOfClock(e.timeMs);
        if (++seen == count) return last;
    }
    return count == 0 ? last : QDateTime();
}

qint64 EndLatenessRealMs() { return std::max<qint64>(Clock::ToRealMs(1000.0), ScaledMs(qint64(250))); }

std::shared_ptr<int> HoldTheLostSourceBox(int holdRealMs)
{
    if (holdRealMs <= 0) holdRealMs = int(EndLatenessRealMs()) + 1100;
    auto held = std::make_shared<int>(0);
    SetMsgBoxResponder([held, holdRealMs](const MsgBoxRequest& r) {
        if (*held == 0 && r.prompt.contains(QLatin1String("connection to the source was closed"), Qt::CaseInsensitive)) {
            ++*held;
            QThread::msleep(ulong(holdRealMs));
        }
        MsgBoxAnswer a;
        a.button = (r.style & 7) == vbYesNo ? vbNo : vbOK;
        return a;
    });
    return held;
}

void ExpectReportOfALostRun(const LostRunReport& report, const QDateTime& lossAt)
{
    SCOPED_TRACE(report.family.toStdString());
    ASSERT_TRUE(lossAt.isValid()) << "the source never took the query the connection closed at";
    // The text as one line of words (a value that wraps reads whole), the printed ligatures as letters.
    const QString text = QString(report.text).replace(QChar(0xFB01), QStringLiteral("fi")).replace(QChar(0xFB02), QStringLiteral("fl")).simplified();
    LinkLoss loss = LinkLoss::Closed(report.query);
    loss.checked = report.checked;
    const QString result = LostLinkResult(loss);
    EXPECT_TRUE(text.contains(result)) << "no result \"" << result.toStdString() << "\" in: " << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("Time test completed"), Qt::CaseInsensitive)) << text.toStdString();
    static const QRegularExpression verdict(QStringLiteral("\\bPASS\\b"));
    EXPECT_FALSE(text.contains(verdict)) << text.toStdString();

    // The aborted line, and the end time on it.
    const QString label = QRegularExpression::escape(report.abortedLabel.simplified()) + QStringLiteral("\\s*");
    QStringList times;
    if (!report.timeText) {
        times << QStringLiteral("NONE");
    } else {
        // The report's second of a moment from the loss to EndLatenessRealMs after it (a moment just before
        // the loss is the log's stamp against the program's, and is let pass).
        const qint64 after = EndLatenessRealMs();
        const QDateTime first = lossAt.addMSecs(-100);
        const QDateTime last = lossAt.addMSecs(after);
        for (QDateTime t = first; t <= last.addMSecs(999); t = t.addMSecs(1000)) {
            const QDateTime second = t.addMSecs(-t.time().msec());
            if (second <= last && second.addMSecs(1000) > first) times << report.timeText(second);
        }
    }
    bool found = false;
    for (const QString& time : std::as_const(times))
        found = found || text.contains(QRegularExpression(label + QRegularExpression::escape(time)));
    const QRegularExpression anyLine(label + QStringLiteral(".{0,40}"));
    EXPECT_TRUE(found) << "the aborted line should read \"" << report.abortedLabel.toStdString() << "\" and one of \""
                       << times.join(QStringLiteral("\", \"")).toStdString() << "\"; the report reads \""
                       << anyLine.match(text).captured(0).toStdString() << "\"";
}
