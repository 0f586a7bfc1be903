#include "pacing.h"

#include <atomic>

#include "count_loop.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace corvlink {
namespace {

std::atomic<std::int32_t> waitTiming{0};

#if defined(_WIN32)
std::uint64_t TicksPerSecond() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return static_cast<std::uint64_t>(f.QuadPart);
}
#endif

}  // namespace

std::uint64_t MonotonicNs() {
#if defined(_WIN32)
  static const std::uint64_t frequency = TicksPerSecond();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  const auto ticks = static_cast<std::uint64_t>(c.QuadPart);
  // Whole seconds and the rest apart, so that the product never overflows.
  return ticks / frequency * 1000000000u + ticks % frequency * 1000000000u / frequency;
#else
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(ts.tv_nsec);
#endif
}

std::int32_t WaitTiming() { return waitTiming.load(std::memory_order_relaxed); }

std::int32_t SetWaitTiming(std::int32_t timing) {
  return waitTiming.exchange(timing > 0 ? timing : 0, std::memory_order_relaxed);
}

std::uint64_t CountStandsForNs(std::int32_t count) {
  if (count <= 0) return 0;
  const std::int32_t timing = WaitTiming();
  if (timing > 0) return CountDurationNs(count, timing);
  return static_cast<std::uint64_t>(count) * kNominalTurnNs;
}

void Pause(std::int32_t count) {
  if (!ClockWait(count, WaitTiming(), MonotonicNs)) WaitCount(count);
}

}  // namespace corvlink
