// The progress display of a run: running row, step bar restarts, the once-a-second bars and the
// percentage, on the timeline a run builds.
#include "avionics/tables/progress.h"
#include "platform/events/clock.h"
#include "tablesrig.h"

namespace {

// Two Link groups of equal length (points 0-1 and 2-3, 2 s each), then an ordinary chunk of two
// points of 1.5 s (points 4-5): chunks end at 2, 4 and 7 s. Grid rows start at 3.
RunTimeline ThreeChunks()
{
    RunTimeline t;
    t.pointDwell = {1, 1, 1, 1, 1.5f, 1.5f, 0, 0};
    t.pointLoop = {1, 1, 1, 1, 1, 1, 0, 0};
    t.pointLink = {1, 0, 1, 0, 0, 0, 0, 0};
    t.chunkEndTime = {2, 0, 4, 0, 7, 0, 0, 0};
    t.runFirstRow = 3;
    t.runTotal = 7;
    t.chunkStart = 0;
    t.chunkEnd = 1;
    return t;
}

struct ProgressRig {
    FakeTablesView view;
    RunTimeline timeline = ThreeChunks();
    TestProgress progress{view, timeline};

    ProgressRig()
    {
        view.max[int(ProgressBar::Step)] = 7;
        view.max[int(ProgressBar::Test)] = 7;
    }
    void Calls(int n, float elapsed)
    {
        timeline.runElapsed = elapsed;
        for (int i = 0; i < n; ++i) progress.UpdateTestProgress(timeline.chunkStart, timeline.chunkEnd);
    }
    int Step() const { return view.value[int(ProgressBar::Step)]; }
    int StepMax() const { return view.max[int(ProgressBar::Step)]; }
};

} // namespace

TEST(TestProgress, SelectsTheRunningRowOnceAndCountsOnAcrossChunksOfEqualLength)
{
    ProgressRig rig;
    rig.Calls(1, 0.5f);
    EXPECT_EQ(rig.view.selectedRows, QList<int>{3});
    EXPECT_EQ(rig.StepMax(), 2);
    EXPECT_EQ(rig.view.caption[int(ProgressBar::Step)], QStringLiteral("Active step: 000:00:00:00 / 000:00:00:02"));
    rig.Calls(4, 1.5f);   // the fifth call moves the bars by a second
    EXPECT_EQ(rig.view.selectedRows, (QList<int>{3, 4}));
    EXPECT_EQ(rig.Step(), 1);
    EXPECT_EQ(rig.view.value[int(ProgressBar::Test)], 1);
    EXPECT_EQ(rig.view.caption[int(ProgressBar::Test)], QStringLiteral("Complete test: 000:00:00:01 / 000:00:00:07"));

    // The second group has the same length: the bar counts on.
    rig.Calls(5, 2.5f);
    EXPECT_EQ(rig.view.selectedRows.last(), 5);
    EXPECT_EQ(rig.Step(), 2);
    EXPECT_TRUE(rig.progress.ResetPending());   // it has run full
    rig.Calls(1, 3.0f);
    EXPECT_EQ(rig.Step(), 0);

    // A chunk of another length restarts the bar with its own length.
    rig.Calls(4, 3.5f);
    EXPECT_EQ(rig.Step(), 1);
    rig.Calls(1, 4.5f);
    EXPECT_EQ(rig.view.selectedRows.last(), 7);
    EXPECT_EQ(rig.Step(), 0);
    EXPECT_EQ(rig.StepMax(), 3);
    EXPECT_FLOAT_EQ(rig.progress.ChunkDuration(), 3.0f);
}

TEST(TestProgress, ASubSecondChunkShowsOneSecond)
{
    FakeTablesView view;
    RunTimeline t;
    t.pointDwell = {0.3f, 0};
    t.pointLoop = {1, 0};
    t.pointLink = {0, 0};
    t.chunkEndTime = {0.3f, 0};
    t.runFirstRow = 1;
    t.runTotal = 0.3f;
    t.chunkEnd = 0;
    view.max[0] = view.max[1] = 1;
    TestProgress progress(view, t);
    t.runElapsed = 0.1f;
    progress.UpdateTestProgress(0, 0);
    EXPECT_EQ(view.caption[int(ProgressBar::Step)], QStringLiteral("Active step: 000:00:00:01 / 000:00:00:01"));
    EXPECT_EQ(view.max[int(ProgressBar::Step)], 1);
    EXPECT_EQ(view.selectedRows, QList<int>{1});
}

TEST(TestProgress, StatusTextByExecutionChoice)
{
    ProgressRig rig;
    rig.timeline.runTotal = 40;
    rig.Calls(5, 17.0f);
    EXPECT_EQ(rig.view.status.last(), QStringLiteral("Test Progress: 42.5%"));
    rig.Calls(5, 41.0f);   // beyond the total: the text stays
    EXPECT_EQ(rig.view.status.size(), 1);

    ProgressRig single;
    single.view.execution = ExecutionControl::SingleStep;
    single.Calls(5, 1.0f);   // 1 s of the first 2 s chunk
    EXPECT_EQ(single.view.status.last(), QStringLiteral("Test Progress: 50.0%"));
}

TEST(TestProgress, TimerTicksOnTheProgramClock)
{
    Clock::SetSpeed(20);
    ProgressRig rig;
    rig.timeline.chunkStart = 1;
    rig.timeline.chunkEnd = 0;   // nothing downloaded yet: ticks do nothing
    rig.progress.StartTimer();
    const qint64 start = Clock::NowMs();
    EXPECT_FALSE(WaitUntil([&] { return false; }, 600));
    EXPECT_TRUE(rig.view.selectedRows.isEmpty());
    rig.timeline.chunkStart = 0;
    rig.timeline.chunkEnd = 1;
    rig.timeline.runElapsed = 0.5f;
    ASSERT_TRUE(WaitUntil([&] { return rig.view.value[int(ProgressBar::Test)] >= 2; }, 20000));
    // Two seconds on the bar take ten ticks of 200 ms.
    EXPECT_GE(Clock::NowMs() - start, 600 + 1800);
    rig.progress.StopTimer();
    EXPECT_FALSE(rig.progress.TimerActive());
    Clock::SetSpeed(1);
}
