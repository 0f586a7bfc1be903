/*
 * Makes a wait last either a number of counting-loop turns or, once a TimingCount is set, a
 * stretch of the monotonic clock. A clock-based wait collects the long gaps between its readings
 * in a local buffer, which passes them to the shared stall watch under a spin lock when the wait
 * ends. AwaitQuietSpan later asks that watch for a start moment and spins until it comes.
 */
#include "pacing.h"

#include "count_loop.h"

#if defined(_WIN32)
#include "windows_api.h"
#else
#include <time.h>
#endif

namespace corvlink {

class Pacing::StallsLock final {
 public:
  explicit StallsLock(std::atomic_flag& busy) : busy_(busy) {
    // Acquire pairs with the release in the destructor, so a thread that gets the flag sees the
    // notes its previous holder wrote.
    while (busy_.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~StallsLock() { busy_.clear(std::memory_order_release); }
  StallsLock(const StallsLock&) = delete;
  StallsLock& operator=(const StallsLock&) = delete;

 private:
  std::atomic_flag& busy_;
};

// Takes the notes of a wait as it spins, and hands them to the watch once it ends, so that the
// lock is never taken in the middle of a wait.
class Pacing::StallBuffer final {
 public:
  explicit StallBuffer(Pacing& pacing) : pacing_(pacing) {}
  ~StallBuffer() {
    if (n_ == 0) return;
    const StallsLock lock(pacing_.stalls_busy_);
    for (std::size_t i = 0; i < n_; ++i) pacing_.stalls_.Note(at_[i], length_[i]);
  }
  StallBuffer(const StallBuffer&) = delete;
  StallBuffer& operator=(const StallBuffer&) = delete;

  void Note(std::uint64_t at, std::uint64_t length) {
    // Once 64 stalls are held, later ones of the same wait are dropped, so noting never allocates
    // or writes past the arrays.
    if (n_ == kSize) return;
    at_[n_] = at;
    length_[n_] = length;
    ++n_;
  }

 private:
  static constexpr std::size_t kSize = 64;
  Pacing& pacing_;
  std::uint64_t at_[kSize];
  std::uint64_t length_[kSize];
  std::size_t n_ = 0;
};

namespace {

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
  // At 10,000,000 ticks a second, 25,000,000 ticks split into 2 whole seconds and 5,000,000 ticks
  // left over: 2,000,000,000 + 500,000,000 ns.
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

std::int32_t Pacing::SetTiming(std::int32_t timing) {
  return timing_.exchange(timing > 0 ? timing : 0, std::memory_order_relaxed);
}

std::uint64_t Pacing::CountStandsForNs(std::int32_t count) const {
  if (count <= 0) return 0;
  const std::int32_t t = timing();
  if (t > 0) return CountDurationNs(count, t);
  return static_cast<std::uint64_t>(count) * kNominalTurnNs;
}

void Pacing::Pause(std::int32_t count) {
  // Read once, so a SetTiming from another thread in the middle of this wait changes only later
  // waits.
  const std::int32_t t = timing();
  if (t <= 0) {
    WaitCount(count);
    return;
  }
  StallBuffer seen(*this);
  ClockWait(count, t, MonotonicNs, &seen);
}

void Pacing::AwaitQuietSpan(std::int32_t count) {
  const std::int32_t t = timing();
  if (t <= 0 || count <= 0) return;
  const std::uint64_t now = MonotonicNs();
  // QuietStartFor gives the lock back before the spin below begins, so other waits can hand over
  // their stalls meanwhile.
  const std::uint64_t start = QuietStartFor(now, CountDurationNs(count, t));
  while (MonotonicNs() < start) {
  }
}

void Pacing::ClearStalls() {
  const StallsLock lock(stalls_busy_);
  stalls_.Clear();
}

std::uint64_t Pacing::QuietStartFor(std::uint64_t start, std::uint64_t span) {
  const StallsLock lock(stalls_busy_);
  return stalls_.QuietStart(start, span);
}

void Pause(Pacing* pacing, std::int32_t count) {
  if (pacing != nullptr) {
    pacing->Pause(count);
  } else {
    WaitCount(count);
  }
}

std::uint64_t CountStandsForNs(const Pacing* pacing, std::int32_t count) {
  if (pacing != nullptr) return pacing->CountStandsForNs(count);
  return count <= 0 ? 0 : static_cast<std::uint64_t>(count) * kNominalTurnNs;
}

}  // namespace corvlink
