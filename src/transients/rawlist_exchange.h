#pragma once
// The raw list controller's exchanges with the source: sending a command sequence and reading the
// lists and the list count back. Commands go with SendCommandNoCheck and queries with QueryCommand
// (address offset 0, 2 s); in simulation nothing is sent and every query reads empty.
#include "link/runerrors.h"
#include "transients/rawlist_logic.h"

// Sends the commands in order; as `run`'s commands when given (nullptr outside a run).
void SendListCommands(const QStringList& commands, RunOutcome* run = nullptr);
// One list from the source into the table: ":points?" and, when above 0, the points; the count (row 0)
// becomes the number of points stored, 0 when the source has none (the points then stay as they were).
void ReadSourceList(ListData& data, int list, const RawListContext& ctx);
// Every list that applies, in the order that keeps each slew and function query right after the
// voltage query that selected its phase.
void ReadSourceLists(ListData& data, const RawListContext& ctx);
// The text for the repeat box from "list:coun?" ("1" without a reply).
QString ReadRepeatCount();
// The download: the checks, then the lists and list modes. Returns "" when sent, else the refusal's two
// lines (nothing sent). `clearSync` as DownloadCommands; `run` as SendListCommands.
QString DownloadLists(const ListData& data, const RawListSettings& settings, const RawListContext& ctx,
                      bool* clearSync = nullptr, RunOutcome* run = nullptr);
// Sets the waveform display window's "Trans. Sync." box (its click handler runs, also while that window
// is not shown). Without that window, the synchronisation flag alone takes the value.
void SetTransSyncBox(int value);

#include <functional>

// A run of the downloaded lists (the window's Run command): trigger output to list mode, default points,
// trigger set-up, the download with its checks, the error check, the initiate and the poll of
// "trig:stat?" until "IDLE", a stop request or a poll the source leaves unanswered (the source lost: said in
// the status and a warning, never as a completed run), then the stop sequence. The window supplies the hooks and
// keeps the runner as long as it lives; closing the window while a run polls calls RequestStop and
// closes once Run has returned.
class RawListRunner {
public:
    struct Hooks {
        std::function<void(bool running)> setRunning;        // Start/"&Run" disabled and Stop/"St&op" enabled while true
        std::function<void(const QString&)> status;          // the status bar's text
        std::function<void(const QString&)> warning;         // a message box with the warning icon
        std::function<void()> outputChanged;                 // UpdateOutputIndicator after gOutputOn changed
        std::function<void()> clearTransSync;                // the waveform window's "Trans. Sync." box cleared
    };
    explicit RawListRunner(Hooks hooks);

    // Runs; returns when the run has ended (or did not start). `returnSteady`: "Return to Steady State".
    void Run(const ListData& data, const RawListSettings& settings, const RawListContext& ctx, bool returnSteady);
    // Stop: the poll ends at its next pass.
    void RequestStop()
    {
        mStopRequested = true;
        if (mRunning) mOutcome.Stop();
    }
    bool IsRunning() const { return mRunning; }
    // Whether the run holds the source: while it runs, until its stop and restore have gone out (the boxes
    // of its end then hold nothing).
    bool HoldsSource() const { return mRunning && !mReleased; }

private:
    // The start and the poll; false when the source left a poll unanswered: the run's lost source.
    bool Poll(const ListData& data);
    // The stop sequence; `answered` false skips the error read of a source that stopped answering.
    void Stop(const RawListContext& ctx, bool returnSteady, bool answered);
    // The run's end as its outcome decides it: the status and the box (`started`: the lists were started).
    void ShowEnd(bool started);
    Hooks mHooks;
    bool mStopRequested = false;
    bool mRunning = false;
    bool mReleased = false;  // the run's stop and restore have gone out
    RunOutcome mOutcome;     // the source's refusal of the run, or its lost check
    QStringList mWarnings;   // the run's boxes, shown once its stop and restore have gone out
    // A box of the run: kept for its end while it runs, shown at once otherwise.
    void Warn(const QString& text);
};
