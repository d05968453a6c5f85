#include "app/shutdown.h"

#include "app/frontpanel_support.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "shell/runregistry.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "platform/events/windowlifetime.h"

#include <QTimer>

namespace {

// Runs one step; a failing step is skipped.
template <typename F> void Step(F&& f)
{
    try {
        f();
    } catch (...) {
    }
}
} // namespace

QString ProtectionQuestion()
{
    return QStringLiteral("WARNING : High harmonic content waveform protection is disabled.") + kCrLf
           + QStringLiteral("This may be result in unit damage if used incorrectly.") + kCrLf
           + QStringLiteral("Would you like to turn this source protection mode back on?");
}

QString RelayQuestion()
{
    return QStringLiteral("WARNING : Output relay of the AC source is still closed.") + kCrLf
           + QStringLiteral("This may be dangerous now that the program is closing.") + kCrLf
           + QStringLiteral("Would you like to open it?");
}

QString RelayFailedMessage()
{
    return QStringLiteral("WARNING: Relay open bus operation failed.") + kCrLf + QStringLiteral("Output relay still closed.");
}

QString RelayUnknownWarning()
{
    return QStringLiteral("WARNING : The program cannot automatically detect and set output relay OPEN/CLOSED position.")
           + kCrLf + QStringLiteral("This may be dangerous now that the program is closing.") + kCrLf + kCrLf
           + QStringLiteral("After the program exits, please use the output button on the control panel of the power supply")
           + kCrLf + QStringLiteral("to manually set the output relay OPEN/CLOSED position.");
}

void RunShutdownSequence(const ShutdownLink& link, const std::function<void()>& saveSettings)
{
    gProgramClosing = true;   // nothing starts any more: the sequence is the source's last traffic
    // The close's own steps reach the source also under a run that did not stop within its bound (only they:
    // a timer's turn in their waits, or another window's follow-up, is refused as ever).
    const SourceOwnershipLifted closing(WirePurpose::CloseSteps);
    StateReply firstReply;
    bool relayAsked = false;
    const bool connected = SourceConnected();

    Step([&] {
        if (!gArbRestriction) return;
        if (MsgBox(ProtectionQuestion(), vbExclamation | vbYesNo, gAppTitle) != vbYes) return;
        gArbRestriction = false;
        if (connected) link.sendNoCheck(0, QStringLiteral("trac:lim on"));
    });
    Step([&] { saveSettings(); });
    Step([&] {
        if (gOption[OptAdv] == 1) link.sendNoCheck(0, QStringLiteral("sens:swe:tint min"));
    });
    if (connected) {
        Step([&] { firstReply = link.query(0, QStringLiteral("OUTP?"), 2).State(); });
        Step([&] {
            if (!firstReply.Is(QStringLiteral("1")) && !firstReply.Is(QStringLiteral("ON"))) return;
            relayAsked = true;
            if (MsgBox(RelayQuestion(), vbExclamation | vbYesNo, gAppTitle) != vbYes) return;
            const bool multi = bIsMultiController(gModelIndex);
            for (int unit = 0; unit < (multi ? 3 : 1); ++unit) {
                Step([&] {
                    link.sendNoCheck(unit, QStringLiteral("OUTP OFF"));
                    link.delay(200);
                    const StateReply r = link.query(unit, QStringLiteral("outp?"), 2).State();
                    const bool open = r.Is(QStringLiteral("0")) || (multi && r.Is(QStringLiteral("OFF")));
                    if (!open) MsgBox(RelayFailedMessage(), vbCritical | vbOKOnly, gAppTitle);
                });
            }
        });
        for (int unit = 0; unit < (bIsMultiController(gModelIndex) ? 3 : 1); ++unit)
            Step([&] { link.sendNoCheck(unit, QStringLiteral("*cls")); });
    }
    Step([&] {
        if (!firstReply.Is(QStringLiteral("0")) && connected && !relayAsked)
            MsgBox(RelayUnknownWarning(), vbExclamation | vbOKOnly, gAppTitle);
    });
    Step([&] {
        if (connected && link.returnToLocal) link.returnToLocal();
    });
}

namespace {

// What still keeps the program's end waiting: the runs that go on, else an exchange in progress.
QStringList StillGoingOn()
{
    QStringList going = RunRegistry::RunningCaptions();
    if (going.isEmpty() && ExchangeInUse()) going << QStringLiteral("an exchange with the source");
    return going;
}

// Whether a window's handler is on the stack below the close's poll `poll`: one whose wait the poll fires
// in, or one that opened a box and waits for the operator's answer. The close comes last: it waits for it.
bool HandlerInProgress(QObject* poll)
{
    return HandlersOnStackCount() > (HandlerWindowOf(poll) ? 1 : 0);
}

} // namespace

bool StopRunsThen(QObject* context, std::function<void(const QStringList& notStopped)> then)
{
    // From here on nothing starts: every window's gate refuses it (startgate.h).
    gProgramClosing = true;
    RunRegistry::StopRunning(true);   // every run under way, whatever earlier runs were asked
    // Asked inside a handler's wait (a run's, which lets the operator's input in), the close waits for
    // that handler to return: nothing of the close runs in the middle of its steps.
    if (StillGoingOn().isEmpty() && !InsideAHandlersWait()) {
        then({});
        return false;
    }
    const qint64 deadline = Clock::NowMs() + kRunStopBoundMs;
    auto* poll = new QTimer(context);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, context, [poll, deadline, then = std::move(then)] {
        RunRegistry::StopRunning();   // a run started meanwhile is asked too
        // A handler still on the stack (the poll fires inside its wait or its box) ends first, bounded by
        // its own time-outs and the operator's answer: the runs' bound is not its.
        if (HandlerInProgress(poll)) return;
        QStringList going = StillGoingOn();
        if (!going.isEmpty() && Clock::NowMs() < deadline) return;
        poll->stop();
        poll->deleteLater();
        const std::function<void(const QStringList&)> call = then;   // outlives the timer's connection
        call(going);
    });
    poll->start();
    return true;
}

QString RunsDidNotStopText(const QStringList& notStopped)
{
    QStringList named;
    for (const QString& n : notStopped) named << (n.startsWith(QLatin1String("an exchange")) ? n : QLatin1Char('"') + n + QLatin1Char('"'));
    return QStringLiteral("The program is closing, but %1 did not stop within %2 s.").arg(named.join(QStringLiteral(", ")))
               .arg(kRunStopBoundMs / 1000)
           + kCrLf + QStringLiteral("The source is released without waiting for it and may still be running it.");
}
