// A look at a program file before a run: its configuration and ID words, why it does not load,
// and whether a second look sees the same program.
#include "file_look.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "sim_fixture.h"

namespace corvane {
namespace {

using corvane_tests::HexOfWords;
using corvane_tests::Spit;

class FileLookTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const auto path = folder_.path() / name;
    Spit(path, text);
    return path.string();
  }
  corvane_tests::TempFolder folder_{"filelook"};
};

TEST_F(FileLookTest, TellsTheConfigurationAndIdWordsAFileGives) {
  const struct {
    std::map<int, int> words;
    std::optional<std::int32_t> config;
    bool ids;
  } cases[] = {
      {{{0, 0x2805}}, std::nullopt, false},
      {{{0, 0x2805}, {0x2007, 0x3F75}}, 0x3F75, false},
      {{{0, 0x2805}, {0x2001, 0x0002}}, std::nullopt, true},
      // A configuration word wider than the part's 14 bits is none the part can hold.
      {{{0, 0x2805}, {0x2007, 0xFFFF}}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const FileLook look = LookAtFile(Write("p.hex", HexOfWords(c.words)));
    EXPECT_TRUE(look.loaded);
    EXPECT_EQ(look.config_word, c.config);
    EXPECT_EQ(look.has_ids, c.ids);
    EXPECT_EQ(look.error, "");
  }
}

TEST_F(FileLookTest, AFileThatDoesNotLoadSaysWhyAndNoFileSaysNothing) {
  std::map<int, int> words;
  words[corvlink::kPic16c715.program_words] = 1;  // beyond the part
  const FileLook bad = LookAtFile(Write("big.hex", HexOfWords(words)));
  EXPECT_FALSE(bad.loaded);
  EXPECT_EQ(bad.error, "[データが多すぎます 2]");
  for (const std::string& path :
       {std::string(), (folder_.path() / "none.hex").string(), folder_.path().string()}) {
    const FileLook none = LookAtFile(path);
    EXPECT_FALSE(none.loaded) << path;
    EXPECT_EQ(none.error, "") << path;
  }
  // A FIFO is never opened: a look that did would wait for a writer for ever.
  const auto fifo = folder_.path() / "fifo.hex";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(LookAtFile(fifo.string()).loaded);
}

TEST_F(FileLookTest, ASecondLookSeesWhetherTheProgramChanged) {
  const std::string path = Write("p.hex", HexOfWords({{0, 0x2805}, {0x2007, 0x3F75}}));
  const FileLook first = LookAtFile(path);
  EXPECT_TRUE(SameProgram(first, LookAtFile(path)));
  const std::map<int, int> changes[] = {
      {{0, 0x2806}, {0x2007, 0x3F75}},
      {{0, 0x2805}, {0x2007, 0x3F74}},
      {{0, 0x2805}},
      {{0, 0x2805}, {1, 0x3FFF}, {0x2007, 0x3F75}},
      {{0, 0x2805}, {0x2000, 0x0001}, {0x2007, 0x3F75}},
  };
  for (const auto& words : changes) {
    Write("p.hex", HexOfWords(words));
    EXPECT_FALSE(SameProgram(first, LookAtFile(path))) << words.size();
  }
  Write("p.hex", ":0");
  EXPECT_FALSE(SameProgram(LookAtFile(path), LookAtFile(path)));
}

}  // namespace
}  // namespace corvane
