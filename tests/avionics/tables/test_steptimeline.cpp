#include "avionics/tables/steptimeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The example table: durations 1, 2, 3, 0.5; repeats 1, 2, 1, 100; upper bound 23.
struct Table {
    std::vector<float> dur = std::vector<float>(24, 0.0f);
    std::vector<int32_t> ext = std::vector<int32_t>(24, 0);
    std::vector<int32_t> rep = std::vector<int32_t>(24, 1);
    std::vector<float> ends = std::vector<float>(24, 0.0f);
    Table()
    {
        dur[0] = 1; dur[1] = 2; dur[2] = 3; dur[3] = 0.5f;
        rep[1] = 2; rep[3] = 100;
    }
    // What a window's step execution does: batches of up to 20 steps and their end times.
    void FillEnds()
    {
        float total = 0;
        for (int32_t start = 0; start <= 23;) {
            bool single = false;
            const int32_t e = StepRunEnd(start, start + 19, dur, ext, rep, single);
            if (e < start) break;
            float time = 0;
            for (int32_t k = start; k <= e; ++k) time += dur[size_t(k)] * float(single ? rep[size_t(start)] : rep[size_t(k)]);
            total += time;
            ends[size_t(start)] = total;
            start = e + 1;
        }
    }
    int32_t Find(int32_t& current, float elapsed) { return FindStepAtTime(current, 23, elapsed, dur, ext, rep, ends); }
};

} // namespace

TEST(StepRunEnd, ExampleBatches)
{
    Table t;
    bool single = true;
    EXPECT_EQ(StepRunEnd(0, 19, t.dur, t.ext, t.rep, single), 2);
    EXPECT_FALSE(single);
    EXPECT_EQ(StepRunEnd(3, 22, t.dur, t.ext, t.rep, single), 3);
    EXPECT_TRUE(single);
    EXPECT_EQ(StepRunEnd(4, 23, t.dur, t.ext, t.rep, single), 3);   // empty batch
    t.FillEnds();
    EXPECT_FLOAT_EQ(t.ends[0], 8.0f);
    EXPECT_FLOAT_EQ(t.ends[3], 58.0f);
    for (size_t i = 0; i < t.ends.size(); ++i) {
        if (i != 0 && i != 3) {
            EXPECT_EQ(t.ends[i], 0.0f) << i;
        }
    }
}

TEST(StepRunEnd, TwentyPlainStepsAndLimits)
{
    std::vector<float> dur(40, 1.0f);
    std::vector<int32_t> ext(40, 0), rep(40, 1);
    bool single = true;
    EXPECT_EQ(StepRunEnd(0, 19, dur, ext, rep, single), 19);
    EXPECT_FALSE(single);
    EXPECT_EQ(StepRunEnd(30, 49, dur, ext, rep, single), 39);   // held at the array's end
    dur[0] = 0;
    EXPECT_EQ(StepRunEnd(0, 19, dur, ext, rep, single), 0);     // a first step without dwell
    ext[5] = 100;                                               // a group running past the array
    EXPECT_EQ(StepRunEnd(5, 24, dur, ext, rep, single), 39);
    EXPECT_TRUE(single);
}

TEST(FindStepAtTime, ExampleTimes)
{
    Table t;
    t.FillEnds();
    struct Case { float elapsed; int32_t step; int32_t current; };
    const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {1.01f, 1, 0}, {8, 2, 0}, {8.2f, 3, 3}, {60, 3, 3}};
    for (const auto& c : cases) {
        int32_t current = 0;
        EXPECT_EQ(t.Find(current, c.elapsed), c.step) << c.elapsed;
        EXPECT_EQ(current, c.current) << c.elapsed;
    }
    for (float e : {8.0f, 20.0f, 57.9f, 58.0f}) {
        int32_t current = 3;
        EXPECT_EQ(t.Find(current, e), 3) << e;
    }
}

TEST(LastPositiveBefore, Cases)
{
    const std::vector<float> v{0, 0, 7, 0, 0, 0};
    int32_t found = 99;
    EXPECT_EQ(LastPositiveBefore(v, 0, found), 0.0f);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(LastPositiveBefore(v, 5, found), 7.0f);
    EXPECT_EQ(found, 2);
    const std::vector<float> zeros(6, 0.0f);
    found = 42;
    EXPECT_EQ(LastPositiveBefore(zeros, 5, found), 0.0f);
    EXPECT_EQ(found, 42);
    EXPECT_EQ(LastPositiveBefore(v, 100, found), 7.0f);   // an index beyond the array
}

TEST(FindStepAtTime, LinkedGroupIsWalkedAsOftenAsItRepeats)
{
    Table t;
    t.dur = std::vector<float>(24, 0.0f);
    t.dur[0] = 1; t.dur[1] = 1; t.dur[2] = 1; t.dur[3] = 2; t.dur[4] = 3;
    t.rep = std::vector<int32_t>(24, 1);
    t.ext[2] = 2; t.rep[2] = 3;
    bool single = false;
    EXPECT_EQ(StepRunEnd(0, 19, t.dur, t.ext, t.rep, single), 1);
    EXPECT_EQ(StepRunEnd(2, 21, t.dur, t.ext, t.rep, single), 4);
    EXPECT_TRUE(single);
    t.FillEnds();
    EXPECT_FLOAT_EQ(t.ends[2], 2.0f + 3 * 6.0f);
    // Group passes start at 2, 8, 14: steps 2 (1 s), 3 (2 s), 4 (3 s).
    struct Case { float elapsed; int32_t step; };
    for (const Case& c : {Case{2.5f, 2}, Case{4.0f, 3}, Case{5.5f, 4}, Case{8.5f, 2}, Case{16.5f, 3}, Case{19.5f, 4}}) {
        int32_t current = 0;
        EXPECT_EQ(t.Find(current, c.elapsed), c.step) << c.elapsed;
    }
}

TEST(FindStepAtTime, NeverSpinsOnEmptyOrDegenerateBatches)
{
    // A dwell of 0 in the middle ends the steps: the search stops at the empty batch.
    Table t;
    t.dur[1] = 0;
    int32_t current = 0;
    EXPECT_EQ(t.Find(current, 100.0f), 0);   // ends are all 0: empty batch at step 1 ends the search
    // No steps at all.
    Table none;
    none.dur = std::vector<float>(24, 0.0f);
    current = 0;
    EXPECT_EQ(none.Find(current, 5.0f), 0);
    // A negative dwell and a start beyond the last index.
    Table neg;
    neg.dur[2] = -3;
    current = 0;
    EXPECT_EQ(neg.Find(current, 50.0f), 1);
    current = 30;
    EXPECT_EQ(neg.Find(current, 1.0f), 30);
    // A huge repeat count of a group without length, and of a real step, end at once.
    Table big;
    big.ext[0] = 1; big.rep[0] = 2000000000; big.dur[0] = 0.0f; big.dur[1] = 0.0f;
    current = 0;
    EXPECT_LE(big.Find(current, 1.0f), 1);
    Table many;
    many.dur = std::vector<float>(24, 0.0f);
    many.dur[0] = 0.5f; many.rep[0] = 2000000000;
    many.FillEnds();
    current = 0;
    EXPECT_EQ(many.Find(current, 1e6f), 0);
    current = 0;
    EXPECT_EQ(many.Find(current, 2e9f), 0);   // past the end
}
