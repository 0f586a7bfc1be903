#include "blank_check.h"

#include <gtest/gtest.h>

#include "face.h"
#include "sim_fixture.h"

namespace corvane {
namespace {

using corvane_tests::RecordingView;
using corvane_tests::Slurp;

class BlankCheckTest : public corvane_tests::SimPartTest {};

TEST_F(BlankCheckTest, SetUpShowsTheTitleAndTheBarAtZero) {
  RecordingView view;
  BlankCheck check(view, 0x378, 0, device());
  EXPECT_EQ(view.report, "ブランクチェック");
  EXPECT_EQ(view.progress, std::vector<int>{0});
  EXPECT_EQ(Slurp(trace()), "");  // no device call before the start
}

struct Case {
  const char* name;
  std::map<int, int> part;  // preset cells
  const char* report;
  RunOutcome outcome;
  int last_progress;
  bool reads_config;
};

class BlankCheckOutcome : public BlankCheckTest, public ::testing::WithParamInterface<Case> {};

TEST_P(BlankCheckOutcome, ReportsTheFirstWordThatIsNotErased) {
  const Case& c = GetParam();
  PresetPart(c.part);
  RecordingView view;
  BlankCheck check(view, 0x378, 0, device());
  EXPECT_EQ(check.StartCheck(), c.outcome);
  EXPECT_EQ(view.report, c.report);
  EXPECT_EQ(view.progress.back(), c.last_progress);
  EXPECT_FALSE(view.Enabled(RunControl::kStart));
  const std::string lines = Slurp(trace());
  EXPECT_EQ(lines.substr(lines.size() - 10), "W 0378 34\n");
  // Load Configuration (command 0: six zero bits) appears only when the configuration word is read.
  const std::string load_configuration =
      "W 0378 0A\nP 0\nW 0378 08\nP 0\nW 0378 0A\nP 0\nW 0378 08\nP 0\nW 0378 0A\nP 0\nW 0378 08\n"
      "P 0\nW 0378 0A\nP 0\nW 0378 08\nP 0\nW 0378 0A\nP 0\nW 0378 08\nP 0\nW 0378 0A\nP 0\nW 0378 "
      "08\nP 0\nW 0378 0C\n";
  EXPECT_EQ(lines.find(load_configuration) != std::string::npos, c.reads_config);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, BlankCheckOutcome,
    ::testing::Values(
        Case{"Erased",
             {},
             "ブランクチェック Ｏｋ",
             RunOutcome::kSucceeded,
             corvlink::kPic16c715.last_program_address(),
             true},
        Case{"WordZero", {{0, 0x1234}}, "Err [0000 h] - [1234 h]", RunOutcome::kFailed, 0, false},
        Case{"WordLater",
             {{0x7FF, 0xFFFE}},
             "Err [07FF h] - [FFFE h]",
             RunOutcome::kFailed,
             2046,
             false},
        // Data bits all 1 but parity bits 0: a program word counts only with all 16 bits set.
        Case{"ParityBitsOfAWord",
             {{9, 0xFFFC}},
             "Err [0009 h] - [FFFC h]",
             RunOutcome::kFailed,
             8,
             false},
        // The configuration word's parity bits do not count (and the part reads them as 1).
        Case{"ConfigParityBits",
             {{0x2007, 0xFFFC}},
             "ブランクチェック Ｏｋ",
             RunOutcome::kSucceeded,
             corvlink::kPic16c715.last_program_address(),
             true},
        Case{"ConfigDataBit",
             {{0x2007, 0xFFF0}},
             "Err [Config] -- [FFF3 h]",
             RunOutcome::kFailed,
             corvlink::kPic16c715.last_program_address(),
             true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlankCheckTest, APortThatCannotBeDrivenMakesNoDeviceCall) {
  SetPortSetting("parallel");
  RecordingView view;
  BlankCheck check(view, 0x378, 0, device());
  EXPECT_EQ(check.StartCheck(), RunOutcome::kPortError);
  EXPECT_EQ(view.report, "[CORVLINK_PORT 異常]");
  EXPECT_NE(view.detail.find("\"parallel\""), std::string::npos);
  EXPECT_EQ(Slurp(trace()), "");
}

// Beside the encoded word of the report, the verdict in words and the part's 14 bits as a listing
// shows them, in the detail language in force.
TEST(BlankCheckListing, AWordThatIsNotErasedShowsItsFourteenBitsBesideTheReport) {
  const struct {
    std::map<int, int> part;
    Language language;
    const char* report;
    const char* detail;
  } cases[] = {
      {{{0x10, MakeParity(0x2805)}},
       Language::kEnglish,
       "Err [0010 h] - [A016 h]",
       "not blank: as listed: word 0010: the part's 2805"},
      {{{0x2007, MakeParity(0x3FFD)}},
       Language::kEnglish,
       "Err [Config] -- [FFF7 h]",
       "not blank: as listed: the part's __CONFIG 3FFD"},
      {{{0x10, MakeParity(0x2805)}},
       Language::kJapanese,
       "Err [0010 h] - [A016 h]",
       "ブランクではありません: リスト表記: ワード 0010: PIC 2805"},
      {{{0x2007, MakeParity(0x3FFD)}},
       Language::kJapanese,
       "Err [Config] -- [FFF7 h]",
       "ブランクではありません: リスト表記: PIC の __CONFIG 3FFD"},
  };
  for (const auto& c : cases) {
    corvane_tests::TestPart part;  // a part of its own for each case
    corvane_tests::Spit(part.part(), corvane_tests::HexOfWords(c.part));
    texts::SetDetailLanguage(c.language);
    RecordingView view;
    BlankCheck check(view, 0x378, 0, part.device());
    EXPECT_EQ(check.StartCheck(), RunOutcome::kFailed);
    texts::SetDetailLanguage(Language::kEnglish);
    EXPECT_EQ(view.report, c.report);
    EXPECT_EQ(view.detail, c.detail);
  }
}

}  // namespace
}  // namespace corvane
