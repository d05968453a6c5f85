#pragma once
// The settings of a run that only shows that every benchmark still runs (KQZT_BENCH_ONCE in the environment,
// as the test run sets it, with --benchmark_min_time small): each case once, as briefly as it goes. Otherwise
// the settings written for the figures.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

inline bool BenchOnce() { return std::getenv("KQZT_BENCH_ONCE") != nullptr; }
inline double BenchMinTime(double seconds) { return BenchOnce() ? 1e-6 : seconds; }
inline benchmark::IterationCount BenchIterations(benchmark::IterationCount n) { return BenchOnce() ? 1 : n; }
// The cases of a family whose every case takes seconds of real time (runs, floods): all of them for the
// figures, the first alone in the test run's check.
inline void BenchArgs(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> args)
{
    for (const int64_t a : args) {
        b->Arg(a);
        if (BenchOnce()) break;
    }
}
