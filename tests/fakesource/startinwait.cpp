#include "fakesource/startinwait.h"

#include "io/exchange.h"
#include "io/rawreply.h"
#include "platform/events/clock.h"

#include <QStringList>
#include <QTimer>

StartInWait StartWhileAQueryWaits(FakeLink& link, const std::function<void()>& click,
                                  const std::function<QString()>& shown, int lateMs, double settleMs)
{
    StartInWait r;
    FakeFaults late;
    late.lateAt = QLatin1String(kWaitingQuery);
    late.lateAtMs = lateMs;
    late.lateRepeat = 1;
    link.WaitForWritten();
    link.Source().SetFaults(late);
    link.Source().ClearLog();
    const QString waiting = QLatin1String(kWaitingQuery);
    bool clicked = false;
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (clicked || ExchangeWaitingQuery().compare(waiting, Qt::CaseInsensitive) != 0) return;
        clicked = true;
        r.clickedInWait = ExchangeInUse();
        click();
        r.shownAtClick = shown();
    });
    poke.start(1);
    r.reply = QueryCommand(0, waiting, 2, &r.lost);
    poke.stop();
    WaitUntil([] { return false; }, settleMs);
    link.WaitForWritten();
    const QStringList lines = link.Source().Lines();
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size() && at < 0; ++i)
        if (lines[i].trimmed().compare(waiting, Qt::CaseInsensitive) == 0) at = i;
    if (at >= 0) r.after = lines.mid(at + 1);
    return r;
}

QString StartInWaitProblems(const StartInWait& s)
{
    QStringList problems;
    const QString refusal = QStringLiteral("Not started: the exchange with the source is in use.");
    if (!s.clickedInWait) problems << QStringLiteral("the click came with no step on the stack");
    if (s.shownAtClick != refusal) problems << QStringLiteral("the window showed \"%1\"").arg(s.shownAtClick);
    if (s.lost || s.reply.isEmpty()) problems << QStringLiteral("the waiting query got no reply");
    if (!s.after.isEmpty()) problems << QStringLiteral("the source took \"%1\" after it").arg(s.after.join(QStringLiteral(" | ")));
    return problems.join(QStringLiteral("; "));
}

InsidePacing SendWithPacingVisit(FakeLink& link, const QString& command, const std::function<void()>& inside)
{
    InsidePacing r;
    link.WaitForWritten();
    link.Source().ClearLog();
    bool visited = false;
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (visited || !ExchangeInUse() || !ExchangeWaitingQuery().isEmpty()) return;
        visited = true;
        r.ranInWait = true;
        inside();
    });
    poke.start(1);
    r.result = SendCommand(0, command);
    poke.stop();
    link.WaitForWritten();
    const QStringList lines = link.Source().Lines();
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size() && at < 0; ++i)
        if (lines[i].trimmed().compare(command, Qt::CaseInsensitive) == 0) at = i;
    for (qsizetype i = at + 1; at >= 0 && i < lines.size(); ++i) {
        if (lines[i].trimmed().compare(QStringLiteral("*esr?"), Qt::CaseInsensitive) == 0) {
            r.checked = true;
            break;
        }
        r.between << lines[i];
    }
    return r;
}
