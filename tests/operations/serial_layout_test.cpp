// Where a batch's serial goes: the option's layouts, the words that carry a serial, and the file's
// words that a RETLW table may take.
#include "serial_layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <vector>

namespace corvane {
namespace {

struct LayoutCase {
  const char* text;
  bool valid;
  SerialLayout::Kind kind = SerialLayout::Kind::kIds;
  int address = 0;
  int count = 0;
};

class SerialLayoutParse : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SerialLayoutParse, TakesIdsOrATableInsideTheProgramMemory) {
  const LayoutCase& c = GetParam();
  const SerialLayoutChoice choice = ParseSerialLayout(c.text);
  ASSERT_EQ(choice.layout.has_value(), c.valid) << c.text << ": " << choice.error;
  if (!c.valid) {
    EXPECT_NE(choice.error.find("--serial-into"), std::string::npos) << choice.error;
    return;
  }
  EXPECT_EQ(choice.layout->kind, c.kind);
  EXPECT_EQ(choice.layout->address, c.address);
  EXPECT_EQ(choice.layout->count, c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SerialLayoutParse,
    ::testing::Values(LayoutCase{"ids", true},
                      LayoutCase{"retlw:0x400:2", true, SerialLayout::Kind::kRetlw, 0x400, 2},
                      LayoutCase{"retlw:1024:3", true, SerialLayout::Kind::kRetlw, 1024, 3},
                      LayoutCase{"retlw:0x7FF:1", true, SerialLayout::Kind::kRetlw, 0x7FF, 1},
                      LayoutCase{"retlw:0:6", true, SerialLayout::Kind::kRetlw, 0, 6},
                      LayoutCase{"", false}, LayoutCase{"IDS", false}, LayoutCase{"id", false},
                      LayoutCase{"retlw:", false}, LayoutCase{"retlw:0x400", false},
                      LayoutCase{"retlw:0x400:", false}, LayoutCase{"retlw:0x400:0", false},
                      LayoutCase{"retlw:0x400:7", false}, LayoutCase{"retlw:0x7FF:2", false},
                      LayoutCase{"retlw:0x800:1", false}, LayoutCase{"retlw:-1:2", false},
                      LayoutCase{"retlw:0x400:2:1", false}, LayoutCase{"retlw:0x40g:2", false},
                      LayoutCase{"retlw: 0x400:2", false}));

struct NumberCase {
  const char* text;
  std::optional<std::uint64_t> value;
};

class SerialNumberParse : public ::testing::TestWithParam<NumberCase> {};

TEST_P(SerialNumberParse, IsDecimalOrHexAfter0x) {
  EXPECT_EQ(ParseSerialNumber(GetParam().text), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SerialNumberParse,
    ::testing::Values(NumberCase{"1", 1}, NumberCase{"0", 0}, NumberCase{"0x10", 16},
                      NumberCase{"0X1f", 31}, NumberCase{"010", 10},  // decimal, not octal
                      NumberCase{"", std::nullopt}, NumberCase{"-1", std::nullopt},
                      NumberCase{"+1", std::nullopt}, NumberCase{"0x", std::nullopt},
                      NumberCase{"1a", std::nullopt}, NumberCase{" 1", std::nullopt},
                      NumberCase{"0x-1", std::nullopt},
                      NumberCase{"18446744073709551616", std::nullopt}));

// The serial read back from its words as firmware would: the ID words' low nibbles (the rest in
// the form 11 1111 1000 bbbb), or the table's literals in the layout's byte order. Any other bit
// is a fault.
std::uint64_t SerialOf(const SerialLayout& layout,
                       const std::vector<std::pair<int, std::int32_t>>& words) {
  std::uint64_t serial = 0;
  int shift = 0;
  for (const auto& [address, word] : words) {
    if (layout.kind == SerialLayout::Kind::kIds) {
      EXPECT_EQ(word & ~0xF, 0x3F80) << std::hex << address;
      serial = (serial << 4) | static_cast<std::uint64_t>(word & 0xF);
    } else {
      EXPECT_EQ(word & 0x3F00, 0x3400) << std::hex << address;  // RETLW k
      if (layout.lsb_first) {
        serial |= static_cast<std::uint64_t>(word & 0xFF) << shift;
        shift += 8;
      } else {
        serial = (serial << 8) | static_cast<std::uint64_t>(word & 0xFF);
      }
    }
  }
  return serial;
}

TEST(SerialWords, TheIdWordsCarryFourBitsEachMostSignificantFirst) {
  const SerialLayout ids;
  const auto words = SerialWords(ids, 0x1A2F);
  const std::vector<std::pair<int, std::int32_t>> expected = {
      {0x2000, 0x3F81}, {0x2001, 0x3F8A}, {0x2002, 0x3F82}, {0x2003, 0x3F8F}};
  EXPECT_EQ(words, expected);
  EXPECT_EQ(ids.Largest(), 0xFFFFu);
  for (std::uint64_t serial : {0x0000ull, 0x0001ull, 0x8000ull, 0xFFFFull, 0x1234ull}) {
    EXPECT_EQ(SerialOf(ids, SerialWords(ids, serial)), serial);
  }
}

TEST(SerialWords, ARetlwTableHoldsTheBytesFromItsAddressInEitherOrder) {
  const SerialLayout table = *ParseSerialLayout("retlw:0x100:3").layout;
  const std::vector<std::pair<int, std::int32_t>> expected = {
      {0x100, 0x3412}, {0x101, 0x3434}, {0x102, 0x3456}};
  EXPECT_EQ(SerialWords(table, 0x123456), expected);
  SerialLayout lsb = table;
  lsb.lsb_first = true;
  const std::vector<std::pair<int, std::int32_t>> lsb_expected = {
      {0x100, 0x3456}, {0x101, 0x3434}, {0x102, 0x3412}};
  EXPECT_EQ(SerialWords(lsb, 0x123456), lsb_expected);
  for (int count = 1; count <= 2 * SerialLayout::kMostRetlwWords; ++count) {
    SerialLayout layout = table;
    layout.count = (count + 1) / 2;
    layout.lsb_first = count % 2 == 0;
    EXPECT_EQ(layout.Largest(), (std::uint64_t{1} << (8 * layout.count)) - 1);
    for (std::uint64_t serial :
         {std::uint64_t{0}, std::uint64_t{1}, layout.Largest(), layout.Largest() / 3}) {
      const auto words = SerialWords(layout, serial);
      ASSERT_EQ(words.size(), static_cast<std::size_t>(layout.count));
      EXPECT_EQ(words.front().first, 0x100);
      EXPECT_EQ(words.back().first, 0x100 + layout.count - 1);
      EXPECT_EQ(SerialOf(layout, words), serial) << count;
      EXPECT_EQ(words.size(), static_cast<std::size_t>(layout.count));
    }
  }
}

TEST(SerialWords, SerialsShowTheLayoutsWidth) {
  EXPECT_EQ(FormatSerial(SerialLayout{}, 0xC), "0x000C");
  EXPECT_EQ(FormatSerial(*ParseSerialLayout("retlw:0:1").layout, 0x5), "0x0005");
  EXPECT_EQ(FormatSerial(*ParseSerialLayout("retlw:0:3").layout, 0x5), "0x000005");
  EXPECT_EQ(ParseSerialLayout("retlw:1024:2").layout->Name(), "retlw:0x0400:2");
}

ProgramImage ImageOf(const std::map<int, std::int32_t>& words) {
  ProgramImage image{};
  image.words.fill(kNoWord);
  for (const auto& [address, word] : words) image.words[static_cast<std::size_t>(address)] = word;
  return image;
}

TEST(LayoutConflict, ATableMayBeEmptyOrHoldRetlwPlaceholders) {
  const SerialLayout table = *ParseSerialLayout("retlw:0x400:2").layout;
  EXPECT_EQ(LayoutConflict(table, ImageOf({{0, 0x2805}})), "");
  EXPECT_EQ(LayoutConflict(table, ImageOf({{0x400, 0x3400}, {0x401, 0x3400}})), "");
  EXPECT_EQ(LayoutConflict(table, ImageOf({{0x3FF, 0x2805}, {0x400, 0x37FF}, {0x402, 0x0008}})),
            "");
  EXPECT_EQ(LayoutConflict(SerialLayout{}, ImageOf({{0x400, 0x2805}})), "");
}

TEST(LayoutConflict, AnyOtherWordInTheTableIsNamed) {
  const SerialLayout table = *ParseSerialLayout("retlw:0x400:3").layout;
  for (const auto& [address, word] : std::vector<std::pair<int, std::int32_t>>{
           {0x400, 0x2805}, {0x401, 0x0000}, {0x402, 0x3000}, {0x402, 0x3800}}) {
    const std::string why = LayoutConflict(table, ImageOf({{address, word}}));
    char named[16];
    std::snprintf(named, sizeof named, "0x%04X", static_cast<unsigned>(address));
    EXPECT_NE(why.find(named), std::string::npos) << why;
  }
  // The first of several.
  const std::string why = LayoutConflict(table, ImageOf({{0x401, 0x0001}, {0x402, 0x0002}}));
  EXPECT_NE(why.find("0x0401"), std::string::npos) << why;
  EXPECT_EQ(why.find("0x0402"), std::string::npos) << why;
}

}  // namespace
}  // namespace corvane
