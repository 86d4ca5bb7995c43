#pragma once

#include <benchmark/benchmark.h>

#include <ctime>

namespace bench
{
// CPU time of the calling thread in seconds (the benchmark loop's own thread).
inline double threadCpuSeconds()
{
#if defined(_WIN32)
    return (double) std::clock() / CLOCKS_PER_SEC;
#else
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
#endif
}

// Sets the counter "rtf" to CPU time over audio time as a plain ratio (0.01 is 1 % of
// one core), so it prints as a number rather than as a time; returns the ratio.
// The console shows ratios under 0.01 with an SI prefix (584u is 0.000584).
inline double reportRtf (benchmark::State& state, double cpuSeconds, double audioSecondsPerIteration)
{
    const double audio = (double) state.iterations() * audioSecondsPerIteration;
    const double rtf = audio > 0.0 ? cpuSeconds / audio : 0.0;
    state.counters["rtf"] = benchmark::Counter (rtf);
    return rtf;
}
} // namespace bench
