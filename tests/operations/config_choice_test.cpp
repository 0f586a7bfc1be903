// Which configuration word the editor keeps after a read-back, and which one a verify compares,
// when the program file holds a word of its own; the options two words differ in.
#include "config_choice.h"

#include <gtest/gtest.h>

#include <corvlink.h>

#include "part_description.h"

namespace corvane {
namespace {

using corvlink::kPic16c715;

// The word as ConfigRead gives it from a part that holds `word`.
std::int32_t Read(std::int32_t word) { return MakeParity(word); }

TEST(DifferingOptionsTest, NamesEachOptionThatDiffersWithBothValues) {
  const struct {
    std::int32_t a;
    std::int32_t b;
    const char* expected;
  } cases[] = {
      {0x3F75, 0x3F75, ""},
      // The file's XT, power-up timer, watchdog, brown-out reset; an erased part's word.
      {0x3F75, kPic16c715.word_mask, "osc XT/RC, pwrt on/off, parity off/on"},
      {kPic16c715.default_config, kPic16c715.default_config | 0x4, "wdt off/on"},
      {kPic16c715.default_config, kPic16c715.default_config & ~kPic16c715.code_protect_bits,
       "code-protect off/on"},
      // Bits no option covers are no option.
      {kPic16c715.default_config, kPic16c715.default_config & ~(1 << 4), "code-protect off/on"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DifferingOptions(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
  }
}

TEST(JudgeReadBackTest, ErasedPartNeverReplacesTheFilesWord) {
  const struct {
    std::int32_t read;
    std::optional<std::int32_t> file;
    ReadBackKind expected;
  } cases[] = {
      {0xFFFF, 0x3F75, ReadBackKind::kErased},
      {0xFFFF, std::nullopt, ReadBackKind::kErased},
      // Parity bits as the part reads them do not make an erased word another one.
      {0xFFFC | kPic16c715.config_read_as_one_bits, 0x3F75, ReadBackKind::kErased},
      {Read(0x3F75), 0x3F75, ReadBackKind::kSameAsFile},
      {Read(0x3F74), 0x3F75, ReadBackKind::kDiffersFromFile},
      // A protected part holding the file's options is not the file's word.
      {Read(0x3F75 & ~kPic16c715.code_protect_bits), 0x3F75, ReadBackKind::kDiffersFromFile},
      {Read(kPic16c715.default_config), std::nullopt, ReadBackKind::kNoFileWord},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JudgeReadBack(c.read, c.file), c.expected) << std::hex << c.read;
  }
}

TEST(ChooseVerifyWordTest, LastWrittenThenFileThenEditor) {
  const VerifyWord last = ChooseVerifyWord(0x3F74, 0x3F75, kPic16c715.default_config);
  EXPECT_EQ(last.word, 0x3F74);
  EXPECT_EQ(last.source, VerifyWordSource::kLastWritten);
  const VerifyWord file = ChooseVerifyWord(std::nullopt, 0x3F75, kPic16c715.default_config);
  EXPECT_EQ(file.word, 0x3F75);
  EXPECT_EQ(file.source, VerifyWordSource::kFile);
  const VerifyWord editor = ChooseVerifyWord(std::nullopt, std::nullopt, 0x3F36);
  EXPECT_EQ(editor.word, 0x3F36);
  EXPECT_EQ(editor.source, VerifyWordSource::kEditor);
}

// A file replaced between the dialog's first look and the run's load at Start never gives its new
// program with the old word, nor a protecting word nobody was asked about.
TEST(DecideStartWordTest, TheWordComesFromTheLoadAtStartAndNeverUnasked) {
  constexpr std::int32_t kProtecting = 0x3F75 & ~corvlink::kPic16c715.code_protect_bits;
  const struct {
    bool from_file;
    std::optional<std::int32_t> first;
    std::optional<std::int32_t> loaded;
    std::int32_t dialog;
    std::optional<std::int32_t> word;
    StartWordVerdict verdict;
  } cases[] = {
      {true, 0x3F75, 0x3F75, 0x3F75, 0x3F75, StartWordVerdict::kAsShown},
      {true, 0x3F75, 0x3F72, 0x3F75, 0x3F72, StartWordVerdict::kFileWordChanged},
      {true, 0x3F75, std::nullopt, 0x3F75, std::nullopt, StartWordVerdict::kFileWordGone},
      {true, 0x3F75, kProtecting, 0x3F75, std::nullopt, StartWordVerdict::kNowProtects},
      // A protecting word the user said yes to, unchanged.
      {true, kProtecting, kProtecting, 0x3F75, kProtecting, StartWordVerdict::kAsShown},
      {false, std::nullopt, std::nullopt, 0x3F32, 0x3F32, StartWordVerdict::kAsShown},
      {false, 0x3F75, 0x3F75, 0x3F71, 0x3F71, StartWordVerdict::kAsShown},
      {false, std::nullopt, 0x3F75, 0x3F32, std::nullopt, StartWordVerdict::kOtherThanFile},
      {false, 0x3F75, 0x3F72, 0x3F71, std::nullopt, StartWordVerdict::kOtherThanFile},
      {false, 0x3F75, 0x3F71, 0x3F71, 0x3F71, StartWordVerdict::kFileWordChanged},
  };
  for (const auto& c : cases) {
    const StartWord decided = DecideStartWord(c.from_file, c.first, c.loaded, c.dialog);
    EXPECT_EQ(decided.word, c.word) << c.from_file << " " << c.loaded.value_or(-1);
    EXPECT_EQ(decided.verdict, c.verdict) << c.from_file << " " << c.loaded.value_or(-1);
  }
}

}  // namespace
}  // namespace corvane
