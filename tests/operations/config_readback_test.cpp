// The configuration read-back: the word a part gives is taken into the editor's word; a word that
// no part gives, or a port that cannot be driven, leaves the word as it was and says why.
#include <corvlink.h>

#include <cstdio>

#include "config_readback.h"
#include "sim_fixture.h"
#include "text_catalogue.h"

namespace corvane {
namespace {

using corvane_tests::RecordingView;

constexpr int kPort = 0x378;
constexpr int kConfigAddress = 0x2007;
constexpr std::int32_t kEdited = 0x3F36;  // what the editor held before the click

struct ReadBackCase {
  const char* name;
  const char* options;  // sim options
  int preset;           // the part's configuration cell, or -1 for an erased part
  RunOutcome outcome;
  std::int32_t word;  // the editor's word afterwards
  const char* heading;
  const char* report;

  friend void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.name; }
};

class ReadBackTest : public corvane_tests::SimPartTest,
                     public ::testing::WithParamInterface<ReadBackCase> {
 protected:
  std::string SimOptions() const override { return GetParam().options; }
};

TEST_P(ReadBackTest, TakesOnlyAWordThatAPartGives) {
  const ReadBackCase& c = GetParam();
  if (c.preset >= 0) PresetPart({{kConfigAddress, c.preset}});
  ConfigWord word = ConfigWord::FromReadBack(MakeParity(kEdited));
  ASSERT_EQ(word.word(), kEdited);
  RecordingView view;
  std::int32_t read = -1;
  EXPECT_EQ(ReadBackConfig(kPort, 42, word, view, &read, device()), c.outcome);
  EXPECT_EQ(word.word(), c.word);
  EXPECT_EQ(view.heading, c.heading);
  EXPECT_EQ(view.report, c.report);
  EXPECT_EQ(view.detail.empty(), c.outcome == RunOutcome::kSucceeded) << view.detail;
  // Whatever came of it, the part was switched off: the trace ends with the idle lines.
  const std::string lines = corvane_tests::Slurp(trace());
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines.substr(lines.size() - 10), "W 0378 34\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBackTest,
    ::testing::Values(
        ReadBackCase{"ErasedPart", "", -1, RunOutcome::kSucceeded, 0x3FFF, "", ""},
        ReadBackCase{"ProgrammedPart", "", MakeParity(0x3FBD), RunOutcome::kSucceeded, 0x3FBD, "",
                     ""},
        // Every bit reads 0: no part drives the line.
        ReadBackCase{"NoPartAnswers", ",input=1", -1, RunOutcome::kFailed, kEdited,
                     texts::kReadErrHeading, "[Config  0000h: 応答なし]"},
        // Every bit reads 1: an empty adapter that cannot be told from an erased part.
        ReadBackCase{"InputStuckHigh", ",input=0", -1, RunOutcome::kSucceeded, 0x3FFF, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct AnswerCase {
  std::int32_t read;
  bool answered;
};

class PartAnsweredTest : public ::testing::TestWithParam<AnswerCase> {};

// Only a word with both of bits 1..0 set can come from a part.
TEST_P(PartAnsweredTest, NeedsBothBitsThePartReadsAsOne) {
  EXPECT_EQ(PartAnswered(GetParam().read), GetParam().answered) << std::hex << GetParam().read;
}

INSTANTIATE_TEST_SUITE_P(Values, PartAnsweredTest,
                         ::testing::Values(AnswerCase{0xFFFF, true}, AnswerCase{0x0003, true},
                                           AnswerCase{0xFCCB, true}, AnswerCase{0xFFFE, false},
                                           AnswerCase{0xFFFD, false}, AnswerCase{0xFCC8, false},
                                           AnswerCase{0x0000, false}));

// The word read and the bits a part reads as 1 stand in the detail, in the user's words.
TEST(ShowNoPartTest, NamesTheWordReadAndTheBitsAPartAlwaysSets) {
  for (const std::int32_t read : {0x0000, 0xFCC9, 0x12345}) {
    RecordingView view;
    ShowNoPart(view, read);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(read & 0xFFFF));
    EXPECT_EQ(view.heading, "Read Err Report");
    EXPECT_EQ(view.report, std::string("[Config  ") + hex + "h: 応答なし]");
    EXPECT_EQ(view.detail, std::string("コンフィグワードの読み出し値は ") + hex +
                               "h ですが、PIC は必ずビット 1..0 を 1 で返します: PIC が応答して"
                               "いません。アダプタのソケットに PIC を入れ、ケーブルと電源を確認"
                               "してください");
  }
}

TEST(ReadBackPortTest, APortThatCannotBeDrivenMakesNoDeviceCallAndKeepsTheWord) {
  corvane_tests::SimDevice device("sim:/nonexistent-folder/part.hex", "");
  ConfigWord word = ConfigWord::FromReadBack(MakeParity(kEdited));
  RecordingView view;
  EXPECT_EQ(ReadBackConfig(kPort, 42, word, view, nullptr, device), RunOutcome::kPortError);
  EXPECT_EQ(word.word(), kEdited);
  EXPECT_EQ(view.heading, texts::kPortErrHeading);
  EXPECT_EQ(view.report, texts::kPortSimFile);
  EXPECT_NE(view.detail.find("/nonexistent-folder"), std::string::npos) << view.detail;
}

}  // namespace
}  // namespace corvane
