// The pulse watch's judgement and texts: which pulse figures pass the bound, how a width reads,
// and the advice in both faces of the details.
#include "pulse_watch.h"

#include <gtest/gtest.h>

#include "face.h"

namespace corvane {
namespace {

PulseFigures Figures(int count, bool timed, double longest_us) {
  PulseFigures pulses;
  pulses.count = count;
  pulses.timed = timed;
  pulses.shortest_us = pulses.median_us = pulses.p99_us = count > 0 ? 100.0 : 0.0;
  pulses.longest_us = longest_us;
  return pulses;
}

TEST(PulseWatch, OnlyATimedLongestPulseAboveTheBoundIsStretched) {
  struct Case {
    PulseFigures pulses;
    int warn_us;
    std::optional<double> stretched;
  };
  const Case cases[] = {
      {Figures(28, true, 4100.0), 1000, 4100.0},
      {Figures(28, true, 1000.0), 1000, std::nullopt},  // at the bound: not above it
      {Figures(28, true, 1000.5), 1000, 1000.5},
      {Figures(28, true, 850.0), 1000, std::nullopt},
      {Figures(28, true, 850.0), 500, 850.0},            // a tighter bound
      {Figures(28, false, 4100.0), 1000, std::nullopt},  // not timed: the widths say nothing
      {Figures(0, true, 4100.0), 1000, std::nullopt},    // no pulse at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pulses.longest_us) + " us, bound " + std::to_string(c.warn_us));
    EXPECT_EQ(StretchedLongestUs(c.pulses, c.warn_us), c.stretched);
  }
}

TEST(PulseWatch, AWidthReadsInMillisecondsFromOneUp) {
  const std::pair<double, const char*> cases[] = {{100.0, "100 us"},
                                                  {850.4, "850 us"},
                                                  {1000.0, "1.0 ms"},
                                                  {4100.0, "4.1 ms"},
                                                  {28049.0, "28.0 ms"}};
  for (const auto& [us, text] : cases) EXPECT_EQ(PulseWidthText(us), text) << us;
  EXPECT_EQ(PulseStretchedNote(4100.0), "pulses stretched: longest 4.1 ms");
}

// The advice behind the flag, in the English details (the command-line tool, the English face)
// and in the Japanese face's, each with the longest pulse and the bound.
TEST(PulseWatch, TheDetailGivesTheFiguresAndTheAdviceInBothFaces) {
  struct Case {
    Language language;
    std::vector<std::string> holds;
  };
  const Case cases[] = {
      {Language::kEnglish,
       {"programming pulses stretched: the longest lasted 4.1 ms, more than the 1000 us",
        "quiet machine", "USB FTDI cable, which clocks its pulses itself"}},
      {Language::kJapanese,
       {"書き込みパルスが伸びました: 最長 4.1 ms", "1000 us を超えています", "負荷のない PC",
        "USB FTDI ケーブル"}},
  };
  for (const Case& c : cases) {
    texts::SetDetailLanguage(c.language);
    const std::string detail = PulseStretchedDetail(4100.0, 1000);
    for (const std::string& part : c.holds) {
      EXPECT_NE(detail.find(part), std::string::npos) << detail << "\nwants: " << part;
    }
  }
  texts::SetDetailLanguage(Language::kEnglish);
}

}  // namespace
}  // namespace corvane
