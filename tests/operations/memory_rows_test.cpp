// The memory view's rows: rows of eight from address 0, the ID and configuration rows, blank
// and differing words, the listing's four digits.
#include "memory_rows.h"

#include <gtest/gtest.h>
#include <algorithm>

#include <memory>

#include "part_description.h"

namespace corvane {
namespace {

using corvlink::kPic16c715;

MemoryContents Blank() {
  MemoryContents contents;
  std::fill(contents.program.begin(), contents.program.end(), kPic16c715.word_mask);
  contents.ids.fill(kPic16c715.word_mask);
  return contents;
}

TEST(MemoryRows, RowsOfEightThenIdsThenConfig) {
  const auto rows = MemoryRows(Blank(), nullptr);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kPic16c715.program_words / kWordsPerRow + 2));
  for (std::size_t r = 0; r + 2 < rows.size(); ++r) {
    EXPECT_EQ(rows[r].address, static_cast<int>(r) * kWordsPerRow);
    ASSERT_EQ(rows[r].cells.size(), static_cast<std::size_t>(kWordsPerRow));
    EXPECT_EQ(rows[r].cells[3].address, rows[r].address + 3);
    EXPECT_TRUE(rows[r].cells[3].blank);
  }
  const MemoryRow& ids = rows[rows.size() - 2];
  EXPECT_EQ(ids.address, kPic16c715.id_address);
  EXPECT_EQ(ids.cells.size(), static_cast<std::size_t>(kPic16c715.id_count));
  const MemoryRow& config = rows.back();
  EXPECT_EQ(config.address, kPic16c715.config_address);
  ASSERT_EQ(config.cells.size(), 1u);
  EXPECT_FALSE(config.cells[0].word.has_value());  // a file without __CONFIG
  EXPECT_EQ(ListedWord(config.cells[0].word), "----");
}

TEST(MemoryRows, DifferencesMarkedOnBothSidesWords) {
  MemoryContents file = Blank();
  MemoryContents part = Blank();
  file.program[9] = 0x2805;
  part.program[9] = 0x2005;   // a bit the part lacks
  file.program[10] = 0x0000;  // the same on both
  part.program[10] = 0x0000;
  part.ids[2] = 0x0007;
  file.config = 0x3F32;
  part.config = 0x3F32;
  const auto rows = MemoryRows(file, &part);
  const MemoryCell& nine = rows[1].cells[1];
  EXPECT_EQ(nine.address, 9);
  EXPECT_TRUE(nine.differs);
  EXPECT_FALSE(nine.blank);
  EXPECT_EQ(nine.other, 0x2005);
  EXPECT_FALSE(rows[1].cells[2].differs);
  EXPECT_FALSE(rows[1].cells[2].blank);
  EXPECT_TRUE(rows[rows.size() - 2].cells[2].differs);
  EXPECT_FALSE(rows.back().cells[0].differs);
  EXPECT_EQ(DifferingWords(file, part), 2);
  // A side without a configuration word differs in nothing there.
  file.config.reset();
  EXPECT_FALSE(MemoryRows(file, &part).back().cells[0].differs);
}

TEST(MemoryRows, ImageWordsAsThePartHoldsThem) {
  auto image = std::make_unique<ProgramImage>();
  image->words.fill(kNoWord);
  image->words[0] = 0x3001;
  image->words[5] = 0x2805;
  image->idWords[1] = 0x0003;
  image->configWord = 0x3F75;
  const MemoryContents contents = ContentsOfImage(*image);
  EXPECT_EQ(contents.program[0], 0x3001);
  EXPECT_EQ(contents.program[1], kPic16c715.word_mask);  // not given: erased
  EXPECT_EQ(contents.ids[0], kPic16c715.word_mask);
  EXPECT_EQ(contents.ids[1], 0x0003);
  EXPECT_EQ(contents.config, 0x3F75);
  EXPECT_EQ(LastUsedAddress(contents), 5);
  EXPECT_EQ(LastUsedAddress(Blank()), -1);
  EXPECT_EQ(ListedWord(0x3001), "3001");
  EXPECT_EQ(ListedWord(0x00AB), "00AB");
  EXPECT_EQ(ListedAddress(kPic16c715.config_address), "2007");
}

}  // namespace
}  // namespace corvane
