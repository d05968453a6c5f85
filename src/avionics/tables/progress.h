#pragma once
// The progress display of a test run: the active-step and whole-test bars with their captions, the
// highlighted step row and the percentage in the status bar. TestProgress keeps its own values from
// one tick to the next and drives a ProgressView (the window, or a test's recorder); it reads the run's
// timeline, which the list execution fills and updates.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QTimer;

// The step timeline of a run (point k = the k-th step row of the run). The arrays may be longer than
// the run; spare entries are 0.
struct RunTimeline {
    std::vector<float> pointDwell;        // dwell seconds of each point
    std::vector<int32_t> pointLoop;       // repeats (the first point of a Link group holds the group's)
    std::vector<int32_t> pointLink;       // at the first point of a Link group, the further points in it
    std::vector<float> chunkEndTime;      // at the first point of each chunk, when that chunk ends
    int32_t runFirstRow = 1;              // grid row of point 0
    int32_t chunkStart = 0;               // first and last point of the chunk downloaded or running
    int32_t chunkEnd = -1;
    float runElapsed = 0;                 // modelled seconds since the pass started
    float runTotal = 0;                   // the pass's total (plus the download time measured so far)
    int32_t runSeconds = 1;
    int16_t shownStepRow = -1;            // the row highlighted last; -1 none yet in this pass
};

enum class ExecutionControl { AllSteps = 0, SingleStep = 1, LoopOnStep = 2 };
enum class ProgressBar { Step, Test };

// What the progress display shows. The window implements it on its bars, labels, step grid and
// status bar.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual int BarValue(ProgressBar bar) const = 0;
    virtual int BarMax(ProgressBar bar) const = 0;
    virtual void SetBarValue(ProgressBar bar, int value) = 0;
    virtual void SetBarMax(ProgressBar bar, int max) = 0;
    // The caption beside a bar ("Active step: ...", "Complete test: ...").
    virtual void SetBarCaption(ProgressBar bar, const QString& text) = 0;
    // Selects a whole row of the step grid.
    virtual void SelectStepRow(int row) = 0;
    virtual void SetStatusText(const QString& text) = 0;
    virtual ExecutionControl Execution() const = 0;
    // Lets pending window events run once.
    virtual void ProcessEvents() {}
};

// UpdateTestProgress with the values it keeps between calls, and the 200 ms tick that calls it.
class TestProgress : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 200;

    TestProgress(ProgressView& view, RunTimeline& timeline, QObject* parent = nullptr);

    // One update for the chunk first..last. Never fails: a step that cannot be done is left out.
    void UpdateTestProgress(int32_t first, int32_t last);
    // The timer's tick: an update for the timeline's chunk when it is not empty, after the refresh.
    void Tick();
    // Called by each tick before its update: brings the timeline's running point up to date while the
    // run sleeps (a simulated run). An empty function: none.
    void SetTickRefresh(std::function<void()> refresh) { mTickRefresh = std::move(refresh); }

    // The tick timer, on the program's clock.
    void StartTimer();
    void StopTimer();
    bool TimerActive() const;

    // The values kept between calls.
    int32_t StepMaximum() const { return mStepMaximum; }
    bool ResetPending() const { return mResetPending; }
    int32_t CurrentRow() const { return mCurrentRow; }
    float ChunkDuration() const { return mChunkDuration; }

private:
    ProgressView& mView;
    RunTimeline& mTimeline;
    QTimer* mTimer = nullptr;
    std::function<void()> mTickRefresh;
    int32_t mStepMaximum = 0;
    bool mResetPending = false;
    int16_t mTickCounter = 0;
    int32_t mCurrentRow = 0;
    float mChunkDuration = 0;
    float mPreviousChunkDuration = 0;
};
