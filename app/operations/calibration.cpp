#include "calibration.h"

#include <chrono>
#include <thread>

// The library's own counting loop, compiled here too so the two can never drift apart.
#include "count_loop.h"

namespace corvane {

std::atomic<std::uint32_t> calibrationCounter{0};
std::atomic<std::uint32_t> calibrationRunning{0};

int CountWhileRunning() {
  // The same loop that WaitCount spins, so a count means what was measured here.
  corvlink::CountTurns(calibrationRunning, calibrationCounter, 0xFFFFFFFFu);
  return 1;
}

std::int32_t TimingCountFromCounter(std::uint32_t counter) {
  return static_cast<std::int32_t>(counter / 5000u);
}

std::int32_t CalibrateTiming(const std::function<void(int)>& sleep) {
  const auto pause = [&](int ms) {
    if (sleep) {
      sleep(ms);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
  };
  pause(1000);
  calibrationCounter.store(0, std::memory_order_relaxed);
  calibrationRunning.store(1, std::memory_order_relaxed);
  // Nothing waits for the thread: it sees the flag cleared and ends within one turn. A thread
  // that cannot start leaves the counter at 0, and so the TimingCount.
  try {
    std::thread(CountWhileRunning).detach();
  } catch (...) {
  }
  pause(500);
  const std::int32_t timing =
      TimingCountFromCounter(calibrationCounter.load(std::memory_order_relaxed));
  calibrationRunning.store(0, std::memory_order_relaxed);
  return timing;
}

}  // namespace corvane
