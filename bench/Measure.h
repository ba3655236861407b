#pragma once
// Clocks, medians and peak resident memory for the benchmark.

#include <chrono>
#include <vector>

namespace Vantrim::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The median of `values` (the mean of the middle two for an even count).
double median(std::vector<double> values);

// Starts a new peak: afterwards peakMemoryKiB() reports the highest resident
// memory reached from this moment on. Freed heap is handed back to the
// system first, so what an earlier step left behind does not count.
void resetPeakMemory();
// The peak resident memory of this process (VmHWM) in KiB; 0 when unknown.
long peakMemoryKiB();

} // namespace Vantrim::bench
