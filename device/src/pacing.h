// How long a wait count lasts.
//
// A count means turns of the counting loop (internal/count_loop.h): a program's TimingCount is
// the number of turns that stand for 100 us, and a tenth of it a bit wait. Until a program says
// what its TimingCount stands for, every wait runs that loop for its count, as it always has.
// Once a program calls WriterTimingSet(timing), a wait of n turns is a spin on the monotonic clock
// to a deadline n x 100 us / timing after the moment it was called, so a pulse lasts what it is
// meant to last whatever the loop's speed at that moment (another core, another clock frequency,
// other cache traffic than during the calibration).
#pragma once

#include <atomic>
#include <cstdint>

#include "stall_watch.h"

namespace corvlink {

// The monotonic clock in nanoseconds from an arbitrary origin: CLOCK_MONOTONIC on Linux,
// QueryPerformanceCounter on Windows.
std::uint64_t MonotonicNs();

// What `count` turns stand for when `timing` turns are 100 us (timing > 0); 0 for a count of 0
// or less.
constexpr std::uint64_t CountDurationNs(std::int32_t count, std::int32_t timing) {
  if (count <= 0 || timing <= 0) return 0;
  return static_cast<std::uint64_t>(count) * 100000u / static_cast<std::uint64_t>(timing);
}

// The length of a nominal turn of the counting loop where no program has given its TimingCount:
// about a turn on a current PC, which calibrates near 10000 turns per 100 us.
inline constexpr std::uint64_t kNominalTurnNs = 10;

// The clock-based wait apart from the clock, so that its deadline logic can be checked against a
// clock of a test's: when `timing` is set (> 0) and `count` is above 0, reads `now()` once for the
// start and spins until it reads start + CountDurationNs(count, timing) or later, and returns
// true. Returns false without reading the clock when `timing` is not set (the caller runs the
// counting loop), and true without reading it for a count of 0 or less (nothing to wait). Two
// successive readings more than StallWatch::kStallNs apart are a stall, told to `stalls` (anything
// with StallWatch's Note) if given.
template <typename Now, typename Stalls = StallWatch>
bool ClockWait(std::int32_t count, std::int32_t timing, Now&& now, Stalls* stalls = nullptr) {
  if (timing <= 0) return false;
  if (count <= 0) return true;
  std::uint64_t reading = now();
  const std::uint64_t deadline = reading + CountDurationNs(count, timing);
  while (reading < deadline) {
    const std::uint64_t previous = reading;
    reading = now();
    if (stalls != nullptr && reading - previous > StallWatch::kStallNs) {
      stalls->Note(previous, reading - previous);
    }
  }
  return true;
}

// What the wait counts of one context stand for (context.h): the TimingCount a program told, and
// the stalls its clock-based waits have seen. The setting may be told from any thread; the waits
// read it as they begin.
class Pacing {
 public:
  Pacing() = default;
  Pacing(const Pacing&) = delete;
  Pacing& operator=(const Pacing&) = delete;

  // The TimingCount that stands for 100 us, once a program has told it; 0 while the counting loop
  // is in force (the default). SetTiming takes any value, 0 or less meaning the counting loop, and
  // returns the setting it replaces.
  std::int32_t timing() const { return timing_.load(std::memory_order_relaxed); }
  std::int32_t SetTiming(std::int32_t timing);

  // What `count` turns stand for: as CountDurationNs once a TimingCount is set, else at the
  // nominal turn. The simulated part's account of time when its waits take none.
  std::uint64_t CountStandsForNs(std::int32_t count) const;

  // The wait of a backend whose waits take real time: under the counting loop, `count` turns of
  // it; once a TimingCount is set, a spin on the monotonic clock for what the count stands for.
  // A count of 0 or less returns at once without reading the clock.
  void Pause(std::int32_t count);

  // Before a span of `count` turns that must not be stretched (a programming cycle): under the
  // clock-based waits, spins until the moment the stall watch finds clear of the stalls it has
  // seen recur (stall_watch.h); under the counting loop, or for a count of 0 or less, returns at
  // once. No port is touched.
  void AwaitQuietSpan(std::int32_t count);

  // The stalls the clock-based waits have seen, for a test to look at or clear.
  void ClearStalls();
  std::uint64_t QuietStartFor(std::uint64_t start, std::uint64_t span);

 private:
  class StallsLock;
  class StallBuffer;

  std::atomic<std::int32_t> timing_{0};
  // The stall notes: the waits write them (a few hundred a second at most), the start of each
  // programming cycle reads them. A flag guards them (the Windows build's threads have no
  // std::mutex); it is held for microseconds, never in the middle of a wait.
  std::atomic_flag stalls_busy_ = ATOMIC_FLAG_INIT;
  StallWatch stalls_;
};

// For a backend made without a context's pacing (`pacing` null, as in the tests of one backend):
// the counting loop, as for a program that never told its TimingCount.
void Pause(Pacing* pacing, std::int32_t count);
std::uint64_t CountStandsForNs(const Pacing* pacing, std::int32_t count);

}  // namespace corvlink
