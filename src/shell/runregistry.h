#pragma once
// The runs the windows keep going over time (transient lists, sequences, macros, tests and their sweeps,
// measurement and logging loops, downloads, calibrations). A window that has one registers how to tell
// that it goes on and how to stop it. The main window's close stops every run that goes on and lets it
// unwind (its abort and its restore go out) before the program releases the source: nothing of a run
// reaches the source after that.
#include <QStringList>
#include <functional>

class QWidget;

// One window's run in the registry for the registration's lifetime. A window keeps it as its last
// member, so it goes before anything its functions read.
class RunRegistration {
public:
    RunRegistration() = default;
    // `window` names the run by its caption; `running` answers whether the run goes on; `stop` asks it to
    // end as the window's close during the run does (the abort and the restore as the run unwinds), but
    // leaves the window open.
    RunRegistration(QWidget* window, std::function<bool()> running, std::function<void()> stop);
    ~RunRegistration();
    RunRegistration(RunRegistration&& other) noexcept;
    RunRegistration& operator=(RunRegistration&& other) noexcept;
    RunRegistration(const RunRegistration&) = delete;
    RunRegistration& operator=(const RunRegistration&) = delete;

private:
    int mId = 0;
};

namespace RunRegistry {
// The captions of the windows whose runs go on.
QStringList RunningCaptions();
// Asks every run that goes on to stop: each once while it goes on (a run that started since the last
// call is asked now).
void StopRunning();
} // namespace RunRegistry
