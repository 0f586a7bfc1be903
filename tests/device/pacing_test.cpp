// What a wait count lasts: the counts' durations under a TimingCount, the deadline spin against a
// clock of the test's, and the setting that WriterTimingSet changes.
#include "pacing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace corvlink {
namespace {

struct DurationCase {
  std::int32_t count;
  std::int32_t timing;
  std::uint64_t ns;
};

class CountDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(CountDuration, IsTheCountsShareOf100Microseconds) {
  EXPECT_EQ(CountDurationNs(GetParam().count, GetParam().timing), GetParam().ns);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountDuration,
    ::testing::Values(DurationCase{10000, 10000, 100000},  // the pulse of a TimingCount
                      DurationCase{1000, 10000, 10000},    // its bit wait
                      DurationCase{343924, 343924, 100000}, DurationCase{34392, 343924, 9999},
                      DurationCase{1, 3, 33333},  // truncated, never rounded up
                      DurationCase{0, 10000, 0}, DurationCase{-5, 10000, 0},
                      DurationCase{100, 0, 0}, DurationCase{100, -1, 0},
                      // the largest count: no overflow on the way
                      DurationCase{2147483647, 1, 214748364700000ull}));

// A clock that moves on by `step` at every reading, and remembers the readings.
struct SteppingClock {
  std::uint64_t t;
  std::uint64_t step;
  std::vector<std::uint64_t> readings;

  std::uint64_t operator()() {
    readings.push_back(t);
    t += step;
    return readings.back();
  }
};

TEST(ClockWait, SpinsFromTheClockAtItsCallToTheDeadlineAndNoFurther) {
  SteppingClock clock{5000, 3000, {}};
  // 1000 counts of a TimingCount of 10000: 10 us from the first reading, 5000 ns.
  EXPECT_TRUE(ClockWait(1000, 10000, std::ref(clock)));
  ASSERT_FALSE(clock.readings.empty());
  EXPECT_EQ(clock.readings.front(), 5000u);
  EXPECT_GE(clock.readings.back(), 15000u);         // reached the deadline
  EXPECT_LT(clock.readings.back(), 15000u + 3000);  // and stopped at the first reading past it
  EXPECT_EQ(clock.readings.size(), 5u);             // 5000, 8000, 11000, 14000, 17000
}

TEST(ClockWait, AClockAlreadyPastTheDeadlineEndsAtTheNextReading) {
  SteppingClock clock{0, 1000000, {}};  // one reading jumps 1 ms: a preempted spin
  EXPECT_TRUE(ClockWait(10000, 10000, std::ref(clock)));
  EXPECT_EQ(clock.readings.size(), 2u);
}

// A clock that reads `step` apart, but once `jump` at the reading after `at`.
struct JumpingClock {
  std::uint64_t t, step, at, jump;
  std::uint64_t operator()() {
    const std::uint64_t reading = t;
    t += reading == at ? jump : step;
    return reading;
  }
};

struct Noted {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> stalls;
  void Note(std::uint64_t at, std::uint64_t length) { stalls.emplace_back(at, length); }
};

TEST(ClockWait, TellsItsStallsWithTheirMomentAndLength) {
  // Readings 1 us apart, but 35 us from 20 us to 55 us; a 100 us wait.
  JumpingClock clock{0, 1000, 20000, 35000};
  Noted noted;
  EXPECT_TRUE(ClockWait(10000, 10000, std::ref(clock), &noted));
  ASSERT_EQ(noted.stalls.size(), 1u);
  EXPECT_EQ(noted.stalls[0].first, 20000u);
  EXPECT_EQ(noted.stalls[0].second, 35000u);
}

TEST(ClockWait, AGapOfTheStallThresholdOrLessIsNoStall) {
  JumpingClock clock{0, 1000, 20000, StallWatch::kStallNs};
  Noted noted;
  EXPECT_TRUE(ClockWait(10000, 10000, std::ref(clock), &noted));
  EXPECT_TRUE(noted.stalls.empty());
}

TEST(ClockWait, CountsOfZeroOrLessWaitNothingAndReadNoClock) {
  for (std::int32_t count : {0, -1, -2147483647 - 1}) {
    SteppingClock clock{0, 1, {}};
    EXPECT_TRUE(ClockWait(count, 10000, std::ref(clock))) << count;
    EXPECT_TRUE(clock.readings.empty()) << count;
  }
}

TEST(ClockWait, WithoutATimingCountLeavesTheWaitToTheCountingLoop) {
  for (std::int32_t timing : {0, -10000}) {
    SteppingClock clock{0, 1, {}};
    EXPECT_FALSE(ClockWait(1000, timing, std::ref(clock))) << timing;
    EXPECT_TRUE(clock.readings.empty()) << timing;
  }
}

TEST(PacingTiming, StartsWithTheCountingLoopAndAnswersWithTheSettingItReplaces) {
  Pacing pacing;
  EXPECT_EQ(pacing.timing(), 0);
  EXPECT_EQ(pacing.SetTiming(10000), 0);
  EXPECT_EQ(pacing.timing(), 10000);
  EXPECT_EQ(pacing.SetTiming(343924), 10000);
  EXPECT_EQ(pacing.SetTiming(-3), 343924);  // 0 or less: the counting loop again
  EXPECT_EQ(pacing.timing(), 0);
}

TEST(CountStandsFor, TheNominalTurnUntilATimingCountIsSetThenItsShare) {
  Pacing pacing;
  EXPECT_EQ(pacing.CountStandsForNs(10000), 10000 * kNominalTurnNs);
  pacing.SetTiming(1000);
  EXPECT_EQ(pacing.CountStandsForNs(1000), 100000u);
  EXPECT_EQ(pacing.CountStandsForNs(100), 10000u);
  EXPECT_EQ(pacing.CountStandsForNs(-1), 0u);
  // A backend made without a pacing counts at the nominal turn, whatever another was told.
  EXPECT_EQ(CountStandsForNs(nullptr, 1000), 1000 * kNominalTurnNs);
  EXPECT_EQ(CountStandsForNs(&pacing, 1000), 100000u);
}

TEST(MonotonicClock, NeverGoesBack) {
  std::uint64_t last = MonotonicNs();
  for (int i = 0; i < 10000; ++i) {
    const std::uint64_t now = MonotonicNs();
    ASSERT_GE(now, last);
    last = now;
  }
}

}  // namespace
}  // namespace corvlink
