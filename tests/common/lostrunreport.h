#pragma once
// The report of a run whose source was lost in the middle (the fake source closed the connection at a
// query), as a reader reads its text: the result names the loss as every report names it ("NONE, Source
// lost: <cause>"), the report's aborted line carries the end time, and that time is the run's end: within
// EndLatenessRealMs of the loss, not the moment the operator answered the box that named it.
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

class FakeSource;

// The wall-clock moment (the reports' times) of `clockMs` on the program's clock (Clock::NowMs time, as
// the fake source stamps its log). The clock's speed must not have changed since.
QDateTime WallTimeOfClock(qint64 clockMs);

// When the source took the `count`-th line that contains `text` (any case; 0: the last such line), on the
// wall clock; invalid when it has no such line.
QDateTime WhenSourceTook(FakeSource& source, const QString& text, int count = 1);

// How late (real ms) a run's end may come after the loss it ends on: a second of the test clock, or on a
// machine that holds the program back (a sped-up clock counts its real delays many times over) a quarter
// of a second stretched by the test time factor, whichever is longer.
qint64 EndLatenessRealMs();

// Answers the message boxes as the rigs answer them (No to a Yes/No question, else OK), and holds the first
// box that names a closed connection `holdRealMs` real milliseconds (0: EndLatenessRealMs and 1.1 s more)
// before it is answered: a report that took its end time when the box was answered shows a later second.
// The count of boxes held, for the caller to see that one was.
std::shared_ptr<int> HoldTheLostSourceBox(int holdRealMs = 0);

// What the report of the run must show.
struct LostRunReport {
    QString family;          // names the report in the messages
    QString text;            // its text, as a reader reads it (a document's words, a printed page's text)
    QString query;           // the query the closed connection took (its result names it)
    QString abortedLabel;    // the label the report's aborted line begins with ("Time test aborted    =")
    // How the report writes a time; unset: the aborted line's time is the word "NONE".
    std::function<QString(const QDateTime&)> timeText;
    // The query is the program's error check: the command it followed, which the result names instead.
    QString checked = {};
};
// The result names the closed connection at the query as LostLinkResult words it; no line of the report
// says the test completed or passed; the aborted line holds the end time, a second of the report's within
// EndLatenessRealMs after `lossAt` (and not before it).
void ExpectReportOfALostRun(const LostRunReport& report, const QDateTime& lossAt);
