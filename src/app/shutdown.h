#pragma once
// What the program does with the source when the main window closes: offer to switch waveform protection
// back on, save the settings, restore the acquisition interval, offer to open a closed output relay, clear
// the source's status and return it to local control. Every step ignores its own failure. Before it, the
// runs of the other windows stop, so that the return to local control is the last the source receives.
#include "io/queryanswer.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

// The exchange the sequence runs over (the program's exchange procedures; tests may record instead).
struct ShutdownLink {
    std::function<void(int unitOffset, const QString& command)> sendNoCheck;
    std::function<QueryAnswer(int unitOffset, const QString& query, int timeoutClass)> query;
    std::function<void(int ms)> delay;
    std::function<void()> returnToLocal;   // by the interface in use; nothing in simulation
};

void RunShutdownSequence(const ShutdownLink& link, const std::function<void()>& saveSettings);

// The operator's texts of the sequence.
QString ProtectionQuestion();
QString RelayQuestion();
QString RelayFailedMessage();
QString RelayUnknownWarning();

// ---- Before the sequence: the runs of the other windows stop.
// The longest the program's end waits, on the program's clock, for the runs to stop.
inline constexpr qint64 kRunStopBoundMs = 30000;

class QObject;

// Marks the program's close begun (gProgramClosing: a start pending at a window's gate is dropped, and
// none starts any more), asks every run that goes on (RunRegistry) to stop, and calls `then` once none
// goes on and no exchange with the source is in progress, or once kRunStopBoundMs have passed, then with
// what did not stop (the captions of the runs, or "an exchange with the source"). The runs unwind from the
// caller's event loop (they stand below it), so the wait polls on a timer of `context` and this returns
// at once. True when `then` comes later; with nothing to wait for it has run before this returns (and
// false comes back).
bool StopRunsThen(QObject* context, std::function<void(const QStringList& notStopped)> then);

// The operator's text of runs that did not stop in time.
QString RunsDidNotStopText(const QStringList& notStopped);
