// The figures of the measured pulses: count, shortest, median, longest and 99th percentile.
#include "pulse_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace corvlink {
namespace {

using Figure = PulseLog::Figure;

// One row: the widths to add and the five figures that must come out; with no widths every figure
// is 0.
struct LogCase {
  const char* name;
  std::vector<std::uint64_t> widths;  // in the order measured
  std::uint64_t count, shortest, median, longest, p99;
};

class PulseLogFigures : public ::testing::TestWithParam<LogCase> {};

TEST_P(PulseLogFigures, AreTakenFromTheWidthsInAnyOrder) {
  const LogCase& c = GetParam();
  PulseLog log;
  for (std::uint64_t w : c.widths) log.Add(w);
  EXPECT_EQ(log.Get(Figure::kCount), c.count);
  EXPECT_EQ(log.Get(Figure::kShortest), c.shortest);
  EXPECT_EQ(log.Get(Figure::kMedian), c.median);
  EXPECT_EQ(log.Get(Figure::kLongest), c.longest);
  EXPECT_EQ(log.Get(Figure::kP99), c.p99);
}

// Gives n, n-1 and so on down to 1, so the figures cannot come out right without ordering the
// widths.
std::vector<std::uint64_t> OneToN(std::uint64_t n) {
  std::vector<std::uint64_t> v;
  // The counter is unsigned, so the loop has to end at 1: a test for i >= 0 would always hold. For
  // n = 0 the result is empty.
  for (std::uint64_t i = n; i >= 1; --i) v.push_back(i);  // measured longest first
  return v;
}

// The median is the lower middle: 1, 2, 3, 4 gives 2. For p99 the rank is rounded up: 0.99 x 4 =
// 3.96 gives the 4th width, and 0.99 x 1001 = 990.99 the 991st.
INSTANTIATE_TEST_SUITE_P(
    Cases, PulseLogFigures,
    ::testing::Values(LogCase{"None", {}, 0, 0, 0, 0, 0},
                      LogCase{"One", {100070}, 1, 100070, 100070, 100070, 100070},
                      LogCase{"OddCount", {300, 100, 200}, 3, 100, 200, 300, 300},
                      LogCase{"EvenCountTakesTheLowerMiddle", {4, 1, 3, 2}, 4, 1, 2, 4, 4},
                      // nearest rank: the 99th of 100, the 990th of 1000, the 991st of 1001
                      LogCase{"Hundred", OneToN(100), 100, 1, 50, 100, 99},
                      LogCase{"Thousand", OneToN(1000), 1000, 1, 500, 1000, 990},
                      LogCase{"ThousandAndOne", OneToN(1001), 1001, 1, 501, 1001, 991}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PulseLog, ClearForgetsThePulsesSoFar) {
  PulseLog log;
  log.Add(5);
  log.Add(7);
  EXPECT_EQ(log.size(), 2u);
  log.Clear();
  EXPECT_EQ(log.Get(Figure::kCount), 0u);
  EXPECT_EQ(log.Get(Figure::kLongest), 0u);
  log.Add(9);
  // Were the 5 from before Clear still held, the shortest would be 5.
  EXPECT_EQ(log.Get(Figure::kShortest), 9u);
}

}  // namespace
}  // namespace corvlink
