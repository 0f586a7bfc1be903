// The counting loop that gives a timing count its meaning.
//
// The program's start-up calibration counts how many turns of this loop a spare thread makes in
// 500 ms, and WaitCount pauses by running the same loop for a given number of turns. Both compile
// this one function, so a count always stands for the duration that the calibration measured.
// Each turn is one relaxed load of the running flag and one relaxed store of the counter; anything
// more would slow the loop and change every count.
#pragma once

#include <atomic>
#include <cstdint>

namespace corvlink {

// Runs while `running` reads 1 and fewer than `limit` turns are done; returns the turns made.
inline std::uint32_t CountTurns(const std::atomic<std::uint32_t>& running,
                                std::atomic<std::uint32_t>& counter, std::uint32_t limit) {
  std::uint32_t turns = 0;
  while (turns != limit && running.load(std::memory_order_relaxed) == 1) {
    ++turns;
    counter.store(turns, std::memory_order_relaxed);
  }
  return turns;
}

// Pauses for `count` turns of the counting loop; a count of 0 or less returns at once.
inline void WaitCount(std::int32_t count) {
  if (count <= 0) return;
  // Process-wide words, so the stores are real memory traffic like the calibration's.
  static std::atomic<std::uint32_t> running{1};
  static std::atomic<std::uint32_t> counter{0};
  CountTurns(running, counter, static_cast<std::uint32_t>(count));
}

}  // namespace corvlink
