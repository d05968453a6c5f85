#pragma once
// The calling thread's CPU time, for the benchmarks that report the user-interface thread's share.
#include <ctime>

inline double BenchThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
