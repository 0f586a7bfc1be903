#include "calibration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace corvane {
namespace {

TEST(Calibration, TimingCountIsTheCounterOver5000Truncated) {
  EXPECT_EQ(TimingCountFromCounter(0), 0);
  EXPECT_EQ(TimingCountFromCounter(4999), 0);
  EXPECT_EQ(TimingCountFromCounter(5000), 1);
  EXPECT_EQ(TimingCountFromCounter(9999), 1);
  EXPECT_EQ(TimingCountFromCounter(4294967295u), 858993);
}

TEST(Calibration, SleepsASecondThenCountsForHalfASecondAndStopsTheThread) {
  std::vector<int> sleeps;
  std::uint32_t counted = 0;
  const std::int32_t timing = CalibrateTiming([&](int ms) {
    sleeps.push_back(ms);
    // The real pauses are not needed here; give the counting thread a moment during the second.
    if (sleeps.size() == 2) {
      while (calibrationCounter.load() < 50000) std::this_thread::yield();
      counted = calibrationCounter.load();
    }
  });
  EXPECT_EQ(sleeps, (std::vector<int>{1000, 500}));
  EXPECT_GE(timing, static_cast<std::int32_t>(counted / 5000));
  EXPECT_GE(timing, 10);
  EXPECT_EQ(calibrationRunning.load(), 0u);
  // The thread ends within a turn of its loop once the flag is cleared.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::uint32_t after = calibrationCounter.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(calibrationCounter.load(), after);
}

}  // namespace
}  // namespace corvane
