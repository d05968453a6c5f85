#pragma once
// A window's Start clicked while another window's query waits for its reply: how a timer's start, or one
// asked from code, meets a step of the exchange on the stack. The test asks the query itself ("*idn?",
// answered `lateMs` of the clock late) and the click comes from a timer inside its wait; the start must be
// refused at once, naming the step, and nothing of it reach the source, then or after.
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
    QStringList after;            // the lines the source took after the waiting query
};

// Asks the waiting query with `click` clicked from inside its wait, `shown` read right after the click;
// then lets `settleMs` of the clock pass and reads the source's log.
StartInWait StartWhileAQueryWaits(FakeLink& link, const std::function<void()>& click,
                                  const std::function<QString()>& shown, int lateMs = 300, double settleMs = 500);
// What went otherwise than a refused start goes (empty when all went so): the click came inside the wait,
// the window showed the refusal naming the exchange in use, the waiting query got its reply, and nothing
// reached the source after it.
QString StartInWaitProblems(const StartInWait& s);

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
