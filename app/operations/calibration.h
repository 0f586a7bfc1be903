// The start-up timing calibration: how many turns of the library's counting loop this machine
// makes in 100 us. Every device call gets that figure as its timing count.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace corvane {

// The two words shared with the counting thread, without a lock: each has one writer while the
// thread runs (the counter the thread, the flag the calling thread).
extern std::atomic<std::uint32_t> calibrationCounter;
extern std::atomic<std::uint32_t> calibrationRunning;

// The counting thread's routine: counts while the flag is 1. Returns 1.
int CountWhileRunning();

// The count over 500 ms turned into turns per 100 us: unsigned division by 5000, truncated.
std::int32_t TimingCountFromCounter(std::uint32_t counter);

// Sleeps 1000 ms, counts for 500 ms on a second thread, and gives the TimingCount (about 1.5 s).
// `sleep` stands in for the real sleep (milliseconds), e.g. to keep a window responsive.
std::int32_t CalibrateTiming(const std::function<void(int)>& sleep = {});

}  // namespace corvane
