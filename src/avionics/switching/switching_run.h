#pragma once
// The run of the switching-transient window: the nominal values, the phases' list modes and the trigger,
// then each grid row built, sent and run in the source's list system and polled until it ends. Abort,
// Off and a close request end the row being polled and skip the rows not yet started; a source error
// after a row, a poll without reply or a row that never ends does the same with its own report. No
// window is needed: the window shows what the run reports through TransientRunView.
#include "avionics/switching/switching_logic.h"

#include "link/runerrors.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class TransientRunView {
public:
    virtual ~TransientRunView() = default;
    virtual void ShowStatus(const QString& text) = 0;
    virtual void EnableStart(bool enabled) = 0;
    virtual void EnableAbort(bool enabled) = 0;
    // gOutputOn changed without the On/Off buttons (the indicator only).
    virtual void ShowOutputIndicator() = 0;
};

// What one Start needs to know, taken when it starts.
struct TransientRunPlan {
    bool dc = false;
    bool threePhase = false;
    std::array<bool, 3> ticked{};
    float voltage = 0;        // the nominal boxes as numbers
    float frequency = 0;
    QString repeatText = QStringLiteral("1");
    bool retrigger = true;
    bool table2 = false;
    bool hvt = false;
    int rows = 0;
};

// The results a Start ends with, and its end texts: switching_logic.h.

// The poll's timing: a pause before each status query and the query's reply time-out.
inline constexpr float kPollPauseSeconds = 0.5f;
inline constexpr int kPollTimeoutSeconds = 2;

class SwitchingRunner {
public:
    explicit SwitchingRunner(TransientRunView& view) : mView(view) {}

    // Start's programming and loop over the rows; `buildRow` builds row r (1-based) for the run. Returns
    // the test result. The caller has checked the phases and the relay.
    QString RunRows(const TransientRunPlan& plan, const std::function<TransientRow(int row)>& buildRow);
    // The rows' lists on the source, then the run (with a source) or the delay (in simulation). True when
    // the row went to its end with no abort or failure meanwhile.
    bool SendAndRunRow(const TransientRow& row, const TransientRunPlan& plan);
    // RunTransient: ":init", then polls until the list is no longer busy or an abort is requested. True
    // when the source said the list ended.
    bool RunTransient(const TransientRow& row, const QString& repeatText);
    // "abort" and the read after it, at a row's end or for the operator (Abort, or Off during a run). While
    // the run goes on, the read covers the units it commanded and what it finds is the run's; an error
    // requests an abort of the rest.
    // `abortSent`: the operator's Off sent the abort already, with the relay's Open; only its check is made.
    void AbortTransient(bool abortSent = false);
    // Abort, Off during a run, or a close: the row being polled ends, the rows not started are skipped.
    void RequestAbort() { mAbortRequested = true; }
    // The operator opened the relay (the window's own Off, or the main window's Open) during the run: as
    // RequestAbort, and a row being set up is not started (nothing started with the output open); a Start
    // that had started no row yet ends saying so.
    void OutputOpened()
    {
        mAbortRequested = true;
        mRelayOpened = true;
    }

    // From Start's programming to the last row's abort; not while the boxes of a failure are shown at the end.
    bool Running() const { return mRunning; }
    // The rows the last Start completed, from row 1 on (the rows after the first one not completed are skipped).
    int CompletedRows() const { return mCompletedRows; }
    bool AbortRequested() const { return mAbortRequested; }
    // When the last Start ended, for its report: when its end was decided (a failure, a refusal, a lost
    // source), else when its rows were over; before the boxes of a failure.
    const QDateTime& EndedAt() const { return mEndedAt; }

private:
    // The run's commands, in order.
    void SendForRun(const QStringList& commands);
    // A failure ends the run (the outcome keeps the first): the rows not started are skipped, and `text` is
    // shown in a box at the run's end.
    void EndWith(const QString& text);

    TransientRunView& mView;
    bool mRunning = false;
    bool mAbortRequested = false;
    bool mRelayOpened = false;   // the operator opened the relay during the present Start (OutputOpened)
    bool mRowStarted = false;    // the present Start sent a row's ":init"
    int mCompletedRows = 0;
    RunOutcome mOutcome;     // how the run ends: its first failure, refusal or lost source, or a Stop
    QStringList mEndBoxes;   // the boxes of a failure, shown once the run's commands have gone out
    QDateTime mEndedAt;
};

// The report's line for a run that completed the first `completed` of its `rows` rows: "Not completed: row
// 5." or "Not completed: rows 3 to 5."; empty when every row completed.
QString SwitchingNotCompletedText(int completed, int rows);
