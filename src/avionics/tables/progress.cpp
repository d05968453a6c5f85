#include "avionics/tables/progress.h"

#include "avionics/tables/steptiming.h"
#include "core/conversions.h"
#include "core/roundhalfeven.h"
#include "avionics/tables/steptimeline.h"
#include "platform/events/clock.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kActiveStep = QStringLiteral("Active step: ");
const QString kCompleteTest = QStringLiteral("Complete test: ");

float At(const std::vector<float>& a, int32_t i) { return i >= 0 && size_t(i) < a.size() ? a[size_t(i)] : 0.0f; }

} // namespace

TestProgress::TestProgress(ProgressView& view, RunTimeline& timeline, QObject* parent)
    : QObject(parent), mView(view), mTimeline(timeline)
{
}

void TestProgress::UpdateTestProgress(int32_t first, int32_t last)
{
    (void)last;
    RunTimeline& t = mTimeline;
    if (t.shownStepRow == -1) mResetPending = true;
    mPreviousChunkDuration = mChunkDuration;

    // The running point, searched from the chunk at `first` (which may move on to a later chunk).
    const int32_t upper = int32_t(t.pointDwell.size()) - 1;
    const int32_t point = FindStepAtTime(first, upper, t.runElapsed, t.pointDwell, t.pointLink, t.pointLoop,
                                         t.chunkEndTime);
    mCurrentRow = int32_t(std::clamp<qint64>(qint64(point) + t.runFirstRow, INT32_MIN, INT32_MAX));

    int32_t before = 0;
    mChunkDuration = At(t.chunkEndTime, first) - LastPositiveBefore(t.chunkEndTime, first, before);
    if (mChunkDuration != mPreviousChunkDuration && t.shownStepRow != -1) mResetPending = true;

    if (t.shownStepRow != mCurrentRow && mCurrentRow >= std::numeric_limits<int16_t>::min()
        && mCurrentRow <= std::numeric_limits<int16_t>::max()) {
        t.shownStepRow = int16_t(mCurrentRow);
        mView.SelectStepRow(mCurrentRow);
    }

    if (mView.BarMax(ProgressBar::Step) != mStepMaximum || mResetPending) {
        mResetPending = false;
        mStepMaximum = RoundHalfEven(mChunkDuration);
        mView.SetBarValue(ProgressBar::Step, 0);
        if (mStepMaximum < 1) {
            mView.SetBarCaption(ProgressBar::Step, ProgressText(kActiveStep, 1, 1));
        } else {
            mView.SetBarMax(ProgressBar::Step, mStepMaximum);
            mView.SetBarCaption(ProgressBar::Step, ProgressText(kActiveStep, mView.BarValue(ProgressBar::Step),
                                                                mView.BarMax(ProgressBar::Step)));
        }
        mView.ProcessEvents();
    }

    // The bars and the status text move once a second: on every fifth tick.
    if (mTickCounter < 4) {
        ++mTickCounter;
        return;
    }
    mTickCounter = 0;

    if (mView.BarMax(ProgressBar::Test) > mView.BarValue(ProgressBar::Test))
        mView.SetBarValue(ProgressBar::Test, mView.BarValue(ProgressBar::Test) + 1);
    mView.SetBarCaption(ProgressBar::Test, ProgressText(kCompleteTest, mView.BarValue(ProgressBar::Test),
                                                        mView.BarMax(ProgressBar::Test)));

    if (mView.BarMax(ProgressBar::Step) > mView.BarValue(ProgressBar::Step)) {
        mView.SetBarValue(ProgressBar::Step, mView.BarValue(ProgressBar::Step) + 1);
        if (mView.BarValue(ProgressBar::Step) >= mView.BarMax(ProgressBar::Step)) mResetPending = true;
    }
    mView.SetBarCaption(ProgressBar::Step, ProgressText(kActiveStep, mView.BarValue(ProgressBar::Step),
                                                        mView.BarMax(ProgressBar::Step)));

    double percent = std::numeric_limits<double>::quiet_NaN();
    if (mView.Execution() == ExecutionControl::AllSteps) {
        if (t.runElapsed <= t.runTotal && t.runTotal > 0) percent = 100.0 * t.runElapsed / t.runTotal;
    } else if (t.runElapsed <= At(t.chunkEndTime, first) && mChunkDuration > 0) {
        percent = 100.0 * t.runElapsed / mChunkDuration;
    }
    if (std::isfinite(percent))
        mView.SetStatusText(QStringLiteral("Test Progress: ") + FormatDisplay(percent, QStringLiteral("0.0"))
                            + QStringLiteral("%"));
}

void TestProgress::Tick()
{
    if (mTickRefresh) mTickRefresh();
    if (mTimeline.chunkStart <= mTimeline.chunkEnd) UpdateTestProgress(mTimeline.chunkStart, mTimeline.chunkEnd);
}

void TestProgress::StartTimer()
{
    if (!mTimer) {
        mTimer = new QTimer(this);
        connect(mTimer, &QTimer::timeout, this, &TestProgress::Tick);
    }
    mTimer->start(int(std::max<qint64>(1, Clock::ToRealMs(kTickMs))));
}

void TestProgress::StopTimer()
{
    if (mTimer) mTimer->stop();
}

bool TestProgress::TimerActive() const
{
    return mTimer && mTimer->isActive();
}
