#pragma once
// The timeline of a step table that a test-table window runs in download batches: where a batch ends and
// which step runs at a given time. Plain computations.
//
// The arrays belong to the window and share their bounds (index k = step k in run order; the spare
// entries after the last step are 0):
//   durations   dwell of step k in seconds
//   extensions  at the first step of a linked group, the number of further steps in the group; else 0
//   repeats     at the first step of a group, how often the group runs; 1 at its other steps
//   ends        at the first step of each batch, the time from the test start to the end of that batch
// A batch is up to 20 plain steps (each with its own repeat count), or on its own a linked group or a
// step with 100 or more repeats (a "single" batch). A step whose dwell is not above 0 ends the steps:
// a batch that would begin there is empty (its end is below its start).
#include <cstdint>
#include <span>

// The last index of the batch that begins at `start`, looking no further than `last` (a linked group
// is not cut by it). `single` says whether the batch is a group or a step of 100 repeats or more.
// Returns start - 1 (an empty batch) when the dwell at `start` is not above 0.
int32_t StepRunEnd(int32_t start, int32_t last, std::span<const float> durations,
                   std::span<const int32_t> extensions, std::span<const int32_t> repeats, bool& single);

// The last entry above 0 among values[index - 1] down to values[0]: its value, with its index in
// `found`. 0 when there is none (found unchanged), or when index is 0 or less (found = 0).
float LastPositiveBefore(std::span<const float> values, int32_t index, int32_t& found);

// The step that runs `elapsed` seconds after the test start, searching from the batch that begins at
// `current` (updated to the batch where the search stopped). Both ends of a step's window count (the
// end of step k returns k). Past the end of the test, or at an empty batch, the last batch's end is
// returned. Every pass moves on by at least one batch, so the search always ends.
int32_t FindStepAtTime(int32_t& current, int32_t last, float elapsed, std::span<const float> durations,
                       std::span<const int32_t> extensions, std::span<const int32_t> repeats,
                       std::span<const float> ends);
