// Starting a programming cycle clear of the stalls that recur at fixed moments, and leaving every
// other start alone.
#include "stall_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace corvlink {
namespace {

constexpr std::uint64_t kUs = 1000;
constexpr std::uint64_t kMs = 1000 * kUs;
constexpr std::uint64_t kSpan = 232 * kUs;  // a programming cycle at TimingCount 10000

// A tick of `period` at `phase`, each stall `length` long, noted for the second before `until`.
struct Grid {
  std::uint64_t period, phase, length;
};

void NoteGrid(StallWatch& watch, const Grid& g, std::uint64_t until) {
  for (std::uint64_t t = until - kMs * 1000 + g.phase; t < until; t += g.period) {
    watch.Note(t, g.length);
  }
}

// `count` stalls of 40 us at random moments of the second before `until`, scattered by `seed`.
void NoteRandom(StallWatch& watch, std::uint64_t seed, int count, std::uint64_t until) {
  std::uint64_t x = seed;
  for (int i = 0; i < count; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    watch.Note(until - 1000 * kMs + (x >> 33) % (1000 * kMs), 40 * kUs);
  }
}

// The stall moments of the grids that a span from `start` would reach.
bool SpanMeetsAStall(const std::vector<Grid>& grids, std::uint64_t start, std::uint64_t span) {
  for (const Grid& g : grids) {
    for (std::uint64_t t = g.phase; t < start + span + g.period; t += g.period) {
      if (t < start + span && t + g.length > start) return true;
    }
  }
  return false;
}

constexpr std::uint64_t kNow = 5000 * kMs;  // an arbitrary moment of the monotonic clock

TEST(StallWatch, WithoutNotesEveryStartStands) {
  const StallWatch watch;
  for (std::uint64_t start : {kNow, kNow + 3 * kUs, std::uint64_t{0}}) {
    EXPECT_EQ(watch.QuietStart(start, kSpan), start);
  }
}

TEST(StallWatch, ASpanThatWouldMeetATickStartsAfterIt) {
  // A 250 Hz tick as a virtual machine shows it: every 4 ms at 442 us, 30 us each.
  const Grid tick{4 * kMs, 442 * kUs, 30 * kUs};
  StallWatch watch;
  NoteGrid(watch, tick, kNow);
  const std::uint64_t tick_at = kNow + 442 * kUs;  // the next one
  // Starts from 400 us before that tick to just before it: the span would reach it.
  for (std::uint64_t before : {230 * kUs, 150 * kUs, 100 * kUs, 1 * kUs}) {
    const std::uint64_t start = tick_at - before;
    ASSERT_TRUE(SpanMeetsAStall({tick}, start, kSpan)) << before;
    const std::uint64_t quiet = watch.QuietStart(start, kSpan);
    EXPECT_GT(quiet, start) << before;
    EXPECT_FALSE(SpanMeetsAStall({tick}, quiet, kSpan)) << before;
    // No later than the end of the tick's slot and its longest stall.
    EXPECT_LE(quiet, tick_at - 42 * kUs + StallWatch::kSlotNs + 30 * kUs) << before;
  }
}

TEST(StallWatch, ASpanClearOfTheTicksStartsAtOnce) {
  const Grid tick{4 * kMs, 442 * kUs, 30 * kUs};
  StallWatch watch;
  NoteGrid(watch, tick, kNow);
  for (std::uint64_t start :
       {kNow + 600 * kUs, kNow + 2 * kMs, kNow + 3900 * kUs - kSpan - 200 * kUs}) {
    ASSERT_FALSE(SpanMeetsAStall({tick}, start, kSpan));
    EXPECT_EQ(watch.QuietStart(start, kSpan), start);
  }
}

TEST(StallWatch, TwoRecurringSourcesAreBothAvoided) {
  // The tick and a 100 Hz housekeeping stall of up to 111 us.
  const std::vector<Grid> grids{{4 * kMs, 442 * kUs, 30 * kUs}, {10 * kMs, 196 * kUs, 111 * kUs}};
  StallWatch watch;
  for (const Grid& g : grids) NoteGrid(watch, g, kNow);
  int moved = 0;
  for (std::uint64_t start = kNow; start < kNow + 20 * kMs; start += 37 * kUs) {
    const std::uint64_t quiet = watch.QuietStart(start, kSpan);
    EXPECT_FALSE(SpanMeetsAStall(grids, quiet, kSpan)) << start - kNow;
    EXPECT_LE(quiet - start, StallWatch::kMaxDelayNs) << start - kNow;
    moved += quiet != start ? 1 : 0;
  }
  // A span meets one of them in about a quarter of the starts: some move, most do not.
  EXPECT_GT(moved, 0);
  EXPECT_LT(moved, 540 / 2);
}

TEST(StallWatch, StallsAtRandomMomentsMoveNoStart) {
  // Stalls at no fixed moment (other threads, a busy machine): 400 and 2000 in a second.
  for (int per_second : {400, 2000}) {
    StallWatch watch;
    NoteRandom(watch, 12345, per_second, kNow);
    for (std::uint64_t start = kNow; start < kNow + 20 * kMs; start += 53 * kUs) {
      EXPECT_EQ(watch.QuietStart(start, kSpan), start) << per_second << " " << start - kNow;
    }
  }
}

TEST(StallWatch, ATickAmongRandomStallsIsStillAvoided) {
  const Grid tick{4 * kMs, 442 * kUs, 30 * kUs};
  StallWatch watch;
  NoteRandom(watch, 99, 1000, kNow);
  NoteGrid(watch, tick, kNow);
  const std::uint64_t start = kNow + 442 * kUs - 150 * kUs;
  EXPECT_FALSE(SpanMeetsAStall({tick}, watch.QuietStart(start, kSpan), kSpan));
}

TEST(StallWatch, ATickOnASlotEdgeIsAvoidedOnBothSides) {
  // The tick's moment wanders across the edge between two slots: now 399 us, now 401 us.
  StallWatch watch;
  for (std::uint64_t t = kNow - 1000 * kMs + 399 * kUs, i = 0; t < kNow; t += 4 * kMs, ++i) {
    watch.Note(t + (i % 3 == 0 ? 2 * kUs : 0), 30 * kUs);
  }
  const std::vector<Grid> both{{4 * kMs, 399 * kUs, 30 * kUs}, {4 * kMs, 401 * kUs, 30 * kUs}};
  for (std::uint64_t before : {300 * kUs, 150 * kUs, 10 * kUs}) {
    const std::uint64_t start = kNow + 400 * kUs - before;
    EXPECT_FALSE(SpanMeetsAStall(both, watch.QuietStart(start, kSpan), kSpan)) << before;
  }
}

TEST(StallWatch, AMomentNeedsFourStallsInTheLastSecond) {
  // Three ticks at the same moment of the 20 ms cycle are not yet a pattern; four are.
  const std::uint64_t at = kNow + 10 * kMs;  // the moment a span from kNow + 9.9 ms would meet
  for (int notes : {3, 4}) {
    StallWatch watch;
    for (int i = 1; i <= notes; ++i) watch.Note(at - i * StallWatch::kCycleNs, 30 * kUs);
    const std::uint64_t start = at - 100 * kUs;
    if (notes < StallWatch::kHotSlotNotes) {
      EXPECT_EQ(watch.QuietStart(start, kSpan), start);
    } else {
      EXPECT_GT(watch.QuietStart(start, kSpan), at);
    }
  }
}

TEST(StallWatch, NotesOlderThanASecondAreForgotten) {
  const Grid tick{4 * kMs, 442 * kUs, 30 * kUs};
  StallWatch watch;
  NoteGrid(watch, tick, kNow);
  const std::uint64_t later = kNow + StallWatch::kMemoryNs + 4 * kMs + 442 * kUs - 100 * kUs;
  ASSERT_TRUE(SpanMeetsAStall({tick}, later, kSpan));
  EXPECT_EQ(watch.QuietStart(later, kSpan), later);
  watch.Clear();
  EXPECT_EQ(watch.QuietStart(kNow + 342 * kUs, kSpan), kNow + 342 * kUs);
}

TEST(StallWatch, AMachineThatStallsEverywhereGetsItsStartAsAsked) {
  // Stalls recurring at every 100 us of the 4 ms after the start: no clear moment within the
  // longest delay.
  StallWatch watch;
  for (std::uint64_t cycle = 1; cycle <= 5; ++cycle) {
    for (std::uint64_t at = 0; at < 4 * kMs; at += 100 * kUs) {
      watch.Note(kNow + at + 50 * kUs - cycle * StallWatch::kCycleNs, 20 * kUs);
    }
  }
  EXPECT_EQ(watch.QuietStart(kNow + 10 * kUs, kSpan), kNow + 10 * kUs);
  // A span that fits before the first of them starts at once.
  EXPECT_EQ(watch.QuietStart(kNow - 300 * kUs, 200 * kUs), kNow - 300 * kUs);
}

}  // namespace
}  // namespace corvlink
