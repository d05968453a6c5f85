#pragma once
// The runs the windows keep going over time (transient lists, sequences, macros, tests and their sweeps,
// measurement and logging loops, downloads, calibrations). A window that has one registers how to tell
// that it goes on and how to stop it. The main window's close stops every run that goes on and lets it
// unwind (its abort and its restore go out) before the program releases the source: nothing of a run
// reaches the source after that.
#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class QWidget;

// What a window registers. A run (a test, a list, a sequence, a macro, a sweep, a calibration, a transfer)
// is one at a time: another window's start is refused at its gate while it goes on, another window's
// modal loop does not open on top of its waits (platform/events/modalguard.h), and the timers of other windows
// (the watt-hour meter, a measurement cycle, the harmonic log) skip their turns while it goes on. Timer
// steps (those timers, the display's flash) are short turns of a timer with nothing of theirs on the
// stack between two turns: a start waits at most for the turn in progress. A run owns the source while it
// goes on (io/exchange.h): what another window asks of the source is refused. A capture (a waveform
// retrieval, the interharmonics window's reading, the wave library's transfer, the Interface window while
// its opening waits) is one at a time as a run is, but owns no source: it only holds its own exchanges.
enum class RunKind { Run, TimerSteps, Capture };

// One window's run in the registry for the registration's lifetime. A window keeps it as its last
// member, so it goes before anything its functions read.
class RunRegistration {
public:
    RunRegistration() = default;
    // `window` names the run by its caption; `kind` says whether it is a run or timer steps; `running`
    // answers whether the run (or the timer) goes on; `stop` asks it to end as the window's close during
    // the run does (the abort and the restore as the run unwinds), but leaves the window open.
    // `letsInputIn` (when given) answers whether the run's waits let the operator's input in now; without
    // it, they do whenever the run goes on. A window whose opening sequence counts as its run (it holds
    // the source while it reads its settings) holds input there as every window's opening does.
    RunRegistration(QWidget* window, RunKind kind, std::function<bool()> running, std::function<void()> stop,
                    std::function<bool()> letsInputIn = {});
    ~RunRegistration();
    RunRegistration(RunRegistration&& other) noexcept;
    RunRegistration& operator=(RunRegistration&& other) noexcept;
    RunRegistration(const RunRegistration&) = delete;
    RunRegistration& operator=(const RunRegistration&) = delete;

private:
    int mId = 0;
};

namespace RunRegistry {
// The captions of the windows whose runs (or timer steps) go on.
QStringList RunningCaptions();
// The caption of a run (RunKind::Run or Capture) under way in another window than `asker`'s (the window
// `asker` stands in, or a part of it), the first registered; empty when none goes on.
QString RunUnderWay(const QObject* asker = nullptr);
// The caption of the run that owns the source (RunKind::Run), when it goes on in another window than
// `asker`'s; empty when none does. Null `asker`: any run that owns the source.
QString SourceOwnedBy(const QObject* asker);
// The caption of the run (RunKind::Run) under way in `asker`'s own window; empty when none goes on.
QString OwnRunUnderWay(const QObject* asker);
// The caption of a window other than `asker`'s whose timer steps (RunKind::TimerSteps: a measurement
// cycle, the watt-hour meter, the harmonic log, the display's flash) go on, the first registered, as the
// window had it when it registered (a turn waiting for a run shows another); empty when none does.
QString TimerStepsGoingOn(const QObject* asker = nullptr);
// What is refused while another window's run is under way: opening a window (or anything with a dialog of
// its own), another action that would ask the operator, a start.
enum class RunRefusal { OpenWindow, DoAction, Start };
// "The run in "<caption>" is under way; open this window after it ends or is stopped." and its like.
QString RefusalText(const QString& caption, RunRefusal kind);
// When a run is under way in another window than `asker`'s: says so (RefusalText) in status-bar panel 1
// and in a box that waits for nothing (information icon, the program's title), and returns true. Nothing
// that waits opens on top of the run's wait.
bool RefuseWhileRunUnderWay(const QObject* asker, RunRefusal kind);
// When `asker`'s own window has a run under way and the code runs inside a wait (a handler of the window
// chosen during one of the run's waits, as its File > Save As): says so as RefuseWhileRunUnderWay does and
// returns true. What the window does there besides the run's own steps opens nothing that waits on top of
// the run: its file and print dialogs, its windows shown modally. The run's own questions and boxes are
// no such thing, nor what its window does with no wait below.
bool RefuseOnOwnRunsWait(const QObject* asker, RunRefusal kind);
// Asks every run that goes on to stop: each once while it goes on (a run that started since the last
// call is asked now); `afresh`: every run that goes on, whatever it was asked before (the close's first
// call). Each stop runs as its own window's code (it may send the run's abort).
void StopRunning(bool afresh = false);
// The operator opened the output relay from `asker`'s window under another window's run: every run that
// owns the source and goes on in another window is asked to stop now, as its own window's code. It leaves
// nothing behind: the close still asks every run under way.
void StopForOutputOpened(const QObject* asker);
// Whether the stop running now was asked by the operator's relay Open (StopForOutputOpened), not by a close: a
// window whose start is being set up ends it before its run command and stays usable.
bool StoppingForOutputOpened();
} // namespace RunRegistry
