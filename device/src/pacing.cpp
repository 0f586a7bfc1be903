#include "pacing.h"

#include <atomic>

#include "count_loop.h"

#if defined(_WIN32)
#include "windows_api.h"
#else
#include <time.h>
#endif

namespace corvlink {
namespace {

std::atomic<std::int32_t> waitTiming{0};

// The process's stall notes: the waits write them (a few hundred a second at most), the start of
// each programming cycle reads them. A flag guards them (the Windows build's threads have no
// std::mutex); it is held for microseconds, never in the middle of a wait.
std::atomic_flag stallsBusy = ATOMIC_FLAG_INIT;
StallWatch stalls;

class StallsLock final {
 public:
  StallsLock() {
    while (stallsBusy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~StallsLock() { stallsBusy.clear(std::memory_order_release); }
  StallsLock(const StallsLock&) = delete;
  StallsLock& operator=(const StallsLock&) = delete;
};

// Takes the notes of a wait as it spins, and hands them to the process's watch once it ends, so
// that the lock is never taken in the middle of a wait.
class StallBuffer final {
 public:
  ~StallBuffer() {
    if (n_ == 0) return;
    const StallsLock lock;
    for (std::size_t i = 0; i < n_; ++i) stalls.Note(at_[i], length_[i]);
  }
  void Note(std::uint64_t at, std::uint64_t length) {
    if (n_ == kSize) return;
    at_[n_] = at;
    length_[n_] = length;
    ++n_;
  }

 private:
  static constexpr std::size_t kSize = 64;
  std::uint64_t at_[kSize];
  std::uint64_t length_[kSize];
  std::size_t n_ = 0;
};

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
  const std::int32_t timing = WaitTiming();
  if (timing <= 0) {
    WaitCount(count);
    return;
  }
  StallBuffer seen;
  ClockWait(count, timing, MonotonicNs, &seen);
}

void AwaitQuietSpan(std::int32_t count) {
  const std::int32_t timing = WaitTiming();
  if (timing <= 0 || count <= 0) return;
  const std::uint64_t now = MonotonicNs();
  const std::uint64_t start = QuietStartFor(now, CountDurationNs(count, timing));
  while (MonotonicNs() < start) {
  }
}

void ClearStalls() {
  const StallsLock lock;
  stalls.Clear();
}

std::uint64_t QuietStartFor(std::uint64_t start, std::uint64_t span) {
  const StallsLock lock;
  return stalls.QuietStart(start, span);
}

}  // namespace corvlink
