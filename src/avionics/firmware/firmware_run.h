#pragma once
// The run of a firmware-mode panel: the set-up commands, then for every ticked test the output on, the
// test command with its operation-complete request and a completion check once a second while the
// progress counts the nominal seconds. Stop requests take effect between tests; a lost completion
// reply or a test that never completes ends the run with one report. No window is needed: the panel
// shows what the run reports through FirmwareRunView.
#include "avionics/firmware/firmware_logic.h"
#include "link/runerrors.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class FirmwareRunView {
public:
    virtual ~FirmwareRunView() = default;
    virtual void ShowStatus(const QString& text) = 0;
    virtual void ShowProgress(int value, int maximum) = 0;
    // The box of `entry` is the one being run (cyan) or no longer.
    virtual void MarkRunning(int entry, bool running) = 0;
    // gOutputOn changed.
    virtual void ShowOutputState() = 0;
};

// What one run needs to know, taken when it starts.
struct FirmwareRunPlan {
    const FirmwareProfile* profile = nullptr;
    PanelConditions conditions;
    QList<bool> ticked;    // by entry
    int repeat = 1;        // DO-160 interruption test runs
};

// The texts a run ends with: firmware_logic.h.
// The completion query's reply time-out in seconds.
inline constexpr int kCompletionTimeoutSeconds = 1;
// Rounds a test is polled beyond its nominal seconds before the run gives it up: as many again, and a minute.
int OverdueRounds(int nominalSeconds);

struct FirmwareRunResult {
    QString testResult;
    QString endTime;
    QList<int> completed;   // the ticked entries whose every run went to its end, no abort asked meanwhile
    // By entry: what the source reported around the test, for the test's lines of the report.
    QMap<int, QList<FirmwareSourceNote>> sourceNotes;
};

class FirmwareRunner {
public:
    explicit FirmwareRunner(FirmwareRunView& view) : mView(view) {}

    // RunSelectedTests: the whole run. The result also goes to `testResult` when it is set (the
    // record shows "RUNNING" while the run lasts).
    FirmwareRunResult RunSelectedTests(const FirmwareRunPlan& plan, QString* testResult = nullptr);
    // AbortFirmwareTest: sends "ABORT" to the units of the selected phase (with a source connected) and
    // records the request.
    void AbortFirmwareTest(const FirmwareProfile& profile, int phase);
    // The window is closing: abort as above, and end the test being polled at the next round.
    void AbortForClose(const FirmwareProfile& profile, int phase);

    bool Running() const { return mRunning; }
    // Whether the run holds the source: while it runs, but not while it shows a box after which it sends
    // nothing more (its report of a failure, or any box once a close asked it to stop).
    bool HoldsSource() const { return mRunning && !(mInBox && (mClosing || mReported)); }
    bool AbortRequested() const { return mAbortRequested; }

private:
    // Aborted: the test ended (or never started) because an abort or a close was asked meanwhile.
    enum class TestEnd { Completed, CommandError, NoReply, Overdue, Aborted };
    enum class Check { Done, Busy, NoReply };
    TestEnd RunFirmwareTest(const QString& suffix, int seconds, bool flagged);
    Check IsTestComplete(int remaining);
    void ApplyInterruptionRule();
    void Report(const QString& text);
    // The cause of a lost error check (the check's text, or the closed connection), or empty.
    static QString LostCheck(const QString& errors);
    // When a reply was lost: at the checks before the test command went out (nothing of the test runs
    // yet), while the command ran, or once it had completed.
    enum class LostAt { BeforeCommand, Running, AfterCommand };
    // A reply the source left out (`cause`) at `at` of `command`: the abort is tried once, one box and the
    // status name the failure, and the run ends. The box names the command only where it had gone out.
    TestEnd EndOnLostReply(const QString& command, const QString& cause, LostAt at = LostAt::Running);
    // As above for an error check the source left unanswered (`read`, lost), taken as the run's.
    TestEnd EndOnLostRead(const QString& command, const RunErrors& read, LostAt at = LostAt::Running);
    // Sends "ABORT" (checked) to the units of the run; empty when it went well, else a line that says
    // the abort failed and why.
    QString AbortAfterFailure();
    // What the source reported (`read`, refused) `when` ("before the test", "after the test"): the running
    // test's lines of the report and the status line name it, and so does the test's last status; the test
    // goes on as it would.
    void NoteSourceReport(const RunErrors& read, const char* when);
    // What became of an "ABORT" sent (checked) to one unit: by the run (`run`), or by the operator (null).
    struct AbortSent {
        QString error;   // empty when the source took it
        QString lost;    // the lost check or the closed connection behind the error, when that is why
    };
    static AbortSent SendAbort(int unit, RunOutcome* run);

    FirmwareRunView& mView;
    const FirmwareProfile* mProfile = nullptr;
    FirmwareRunPlan mPlan;
    QList<int> mUnits;
    bool mRunning = false;
    bool mAbortRequested = false;
    bool mClosing = false;
    bool mReported = false;
    bool mInBox = false;     // a box of the run is open
    QString mFailedCommand;
    QString mLostCompletion; // what became of the completion query the source left unanswered
    RunOutcome mOutcome;     // how the run ends; the units it commanded
    int mEntry = -1;         // the entry of the test being run
    QMap<int, QList<FirmwareSourceNote>> mNotes;
    QList<FirmwareSourceNote> mTestNotes;   // what the source reported around the test being run
};
