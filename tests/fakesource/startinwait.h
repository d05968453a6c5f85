#pragma once
// A window's Start clicked while another window's query waits for its reply: how a timer's or an
// operator's start meets a step of the exchange on the stack. The test asks the query itself ("*idn?",
// answered `lateMs` of the clock late) and the click comes from a timer inside its wait; the run must
// start only once the reply has come, and then run as the source answers.
#include "fakesource/fakelink.h"

#include <QString>
#include <functional>

// The query that waits.
inline constexpr const char* kWaitingQuery = "*idn?";

struct StartInWait {
    bool clickedInWait = false;   // the click came while the query waited (a step on the stack)
    QString shownAtClick;         // what the window showed right after the click
    QString reply;                // the waiting query's reply
    bool lost = false;            // the waiting query got no reply
    bool ended = false;           // the run ended within the bound (`ended` answered true)
    QString firstLine;            // the first line the source took after the waiting query
    bool firstLineAfterReply = false;   // ... taken after the waiting query's reply had left
    QString firstQuery;           // the first query among the lines after the waiting query
};

// Asks the waiting query with `click` clicked from inside its wait, `shown` read right after the click;
// then waits (at most `boundMs` of the clock) until `ended` answers true, and reads the source's log.
StartInWait StartWhileAQueryWaits(FakeLink& link, const std::function<void()>& click,
                                  const std::function<QString()>& shown, const std::function<bool()>& ended,
                                  double boundMs, int lateMs = 300);
// What went otherwise than a start that waits goes (empty when all went so): the click came inside the
// wait, the window showed `waiting`, the waiting query got its reply, the run ended within its bound, and
// its first line (a query among them) came after that reply.
QString StartInWaitProblems(const StartInWait& s, const QString& waiting);

// A checked send with something asked from inside its pacing wait: a timer runs `inside` once a step is on
// the stack and no query waits (the wait between the command's write and its error check), as a handler run
// there does, or a window opened from the menu there.
struct InsidePacing {
    bool ranInWait = false;   // `inside` ran inside the send's step
    QString result;           // what the send returned
    QStringList between;      // the lines the source took after the command and before its check ("*esr?")
    bool checked = false;     // the check came after the command
};
InsidePacing SendWithPacingVisit(FakeLink& link, const QString& command, const std::function<void()>& inside);
