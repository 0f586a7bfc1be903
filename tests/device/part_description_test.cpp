// GCC 12 with -fsanitize=address warns that std::regex's own std::function moves may read an
// uninitialized member (inside libstdc++, not this file); the warning is off for this test alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/test_parts.h"
#include "part_description.h"
#include "part_list.h"

namespace corvlink {
namespace {

// The value is a signed 32-bit integer, so negative and over-wide inputs reach the check
// unnarrowed: 0x40003FFF has valid low bits but must fail for bit 30.
struct WordCase {
  std::int32_t value;
  bool fits;
};

class FitsWord : public ::testing::TestWithParam<WordCase> {};

TEST_P(FitsWord, TakesOnlyTheFourteenBitsOfAWord) {
  EXPECT_EQ(kPic16c715.fits_word(GetParam().value), GetParam().fits)
      << std::hex << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Values, FitsWord,
                         ::testing::Values(WordCase{0x0000, true}, WordCase{0x3FFF, true},
                                           WordCase{0x3F32, true}, WordCase{0x4000, false},
                                           WordCase{0xFFFF, false}, WordCase{-1, false},
                                           WordCase{INT32_MIN, false},
                                           WordCase{0x40003FFF, false}));

struct ProtectCase {
  std::int32_t config;
  bool is_protected;
};

class CodeProtected : public ::testing::TestWithParam<ProtectCase> {};

// Any one of bits 4, 5 and 8..13 at 0 protects; the oscillator and option bits never do.
TEST_P(CodeProtected, IsAnyCodeProtectBitCleared) {
  EXPECT_EQ(kPic16c715.code_protected(GetParam().config), GetParam().is_protected)
      << std::hex << GetParam().config;
}

// 0x3F22 clears only bit 4, 0x3F12 only bit 5, 0x3E32 only bit 8 and 0x1F32 only bit 13, so a mask
// missing one of these fails here.
INSTANTIATE_TEST_SUITE_P(Values, CodeProtected,
                         ::testing::Values(ProtectCase{0x3FFF, false}, ProtectCase{0x3F30, false},
                                           ProtectCase{0x3F32, false}, ProtectCase{0x3F22, true},
                                           ProtectCase{0x3F12, true}, ProtectCase{0x3E32, true},
                                           ProtectCase{0x1F32, true}, ProtectCase{0x00CF, true},
                                           ProtectCase{0x0000, true}));

// The memory map as gpasm's files give it: words at twice their address, the configuration area
// from the first ID word to the configuration word.
TEST(PartDescription, MapsTheConfigurationAreaAsTheFilesDo) {
  EXPECT_EQ(kPic16c715.last_program_address(), 2047);
  EXPECT_EQ(kPic16c715.byte_address(kPic16c715.last_program_address()), 0x0FFE);
  EXPECT_EQ(kPic16c715.byte_address(kPic16c715.id_address), 0x4000);
  EXPECT_EQ(kPic16c715.last_id_address(), 0x2003);
  EXPECT_EQ(kPic16c715.byte_address(kPic16c715.config_address), 0x400E);
  EXPECT_EQ(kPic16c715.config_area_words(), 8);
  EXPECT_EQ(kPic16c715.word_bits(), 14);
}

// A description that breaks a rule every other layer relies on is refused at compile time.
struct BrokenCase {
  // Becomes the test's name suffix, so it must be unique and hold no spaces.
  const char* name;
  void (*breaks)(PartDescription&);
};

class ConsistentTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(ConsistentTest, RefusesTheDescriptionWithOneRuleBroken) {
  EXPECT_TRUE(Consistent(kPic16c715));
  PartDescription part = kPic16c715;
  GetParam().breaks(part);
  EXPECT_FALSE(Consistent(part));
}

// With 8 IDs the last would be 0x2007, the configuration word itself; 0x2001 program words would
// end at 0x2000, the first ID word.
INSTANTIATE_TEST_SUITE_P(
    Rules, ConsistentTest,
    ::testing::Values(
        BrokenCase{"DefaultProtects", [](PartDescription& p) { p.default_config = 0x3F02; }},
        BrokenCase{"DefaultTooWide", [](PartDescription& p) { p.default_config = 0x7F32; }},
        BrokenCase{"IdsReachConfig", [](PartDescription& p) { p.id_count = 8; }},
        BrokenCase{"DataReadAsOne", [](PartDescription& p) { p.config_read_as_one_bits = 7; }},
        BrokenCase{"ProgramOverIds", [](PartDescription& p) { p.program_words = 0x2001; }},
        BrokenCase{"NoTries", [](PartDescription& p) { p.tries = 0; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvlink

// ---------------------------------------------------------------------------------------------
// Every listed part, and the tests' second description, against gputils' files for the part.
// ---------------------------------------------------------------------------------------------

namespace corvlink {
namespace {

using corvane_tests::kTestFixture16c71Shape;

// NAME -> value of every EQU of gputils' header for a part ("p16c715").
std::map<std::string, std::int32_t> HeaderConstants(const std::string& gpasm_name) {
  std::map<std::string, std::int32_t> constants;
  std::ifstream in("/usr/share/gputils/header/" + gpasm_name + ".inc");
  const std::regex equ(R"(^\s*(\w+)\s+EQU\s+H'([0-9A-Fa-f]+)')");
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, equ)) {
      constants[m[1]] = static_cast<std::int32_t>(std::stol(m[2], nullptr, 16));
    }
  }
  return constants;
}

// CODEPAGE NAME -> (START, END) of gputils' generic linker script for a part ("16c715").
std::map<std::string, std::pair<int, int>> LinkerPages(const std::string& key) {
  std::map<std::string, std::pair<int, int>> pages;
  std::ifstream in("/usr/share/gputils/lkr/" + key + "_g.lkr");
  const std::regex page(
      R"(^CODEPAGE\s+NAME=(\S+)\s+START=0x([0-9A-Fa-f]+)\s+END=0x([0-9A-Fa-f]+))");
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, page)) {
      pages[m[1]] = {static_cast<int>(std::stol(m[2], nullptr, 16)),
                     static_cast<int>(std::stol(m[3], nullptr, 16))};
    }
  }
  return pages;
}

struct JudgedPart {
  const PartDescription* part;
  std::string gputils;  // the header's name: "p16c715"
};

std::vector<JudgedPart> JudgedParts() {
  std::vector<JudgedPart> judged;
  for (const PartDescription* part : kParts) judged.push_back({part, GpasmName(*part)});
  judged.push_back({&kTestFixture16c71Shape, corvane_tests::kTestFixtureHeader});
  return judged;
}

TEST(GputilsJudge, EveryOptionValueIsTheHeadersConstant) {
  for (const JudgedPart& judged : JudgedParts()) {
    const PartDescription& part = *judged.part;
    const auto constants = HeaderConstants(judged.gputils);
    ASSERT_FALSE(constants.empty()) << judged.gputils;
    for (int i = 0; i < part.option_count; ++i) {
      const PartOption& option = part.options[i];
      for (int v = 0; v < option.value_count; ++v) {
        const OptionValue& value = option.values[v];
        SCOPED_TRACE(std::string(part.name) + " " + option.name + "=" + value.name);
        ASSERT_EQ(constants.count(value.symbol), 1u) << value.symbol;
        EXPECT_EQ((part.word_mask & ~option.mask) | value.bits, constants.at(value.symbol));
      }
    }
    // The options cover every bit that some constant of the header clears.
    std::int32_t covered = 0;
    for (int i = 0; i < part.option_count; ++i) covered |= part.options[i].mask;
    for (const auto& [name, value] : constants) {
      if (name.starts_with("_") && name.find("IDLOC") == std::string::npos &&
          name.find("CONFIG") == std::string::npos && (value & ~part.word_mask) == 0) {
        EXPECT_EQ(~value & part.word_mask & ~covered, 0) << part.name << " " << name;
      }
    }
    EXPECT_EQ(constants.at("_CONFIG1"), part.config_address) << part.name;
    for (int i = 0; i < part.id_count; ++i) {
      EXPECT_EQ(constants.at("_IDLOC" + std::to_string(i)), part.id_address + i) << part.name;
    }
  }
}

TEST(GputilsJudge, TheMemoryMapIsTheLinkerScripts) {
  for (const JudgedPart& judged : JudgedParts()) {
    const PartDescription& part = *judged.part;
    const auto pages = LinkerPages(judged.gputils.substr(1));
    ASSERT_EQ(pages.count("page"), 1u) << judged.gputils;
    EXPECT_EQ(pages.at("page"), std::make_pair(0, part.last_program_address())) << part.name;
    EXPECT_EQ(pages.at(".idlocs"), std::make_pair(part.id_address, part.last_id_address()));
    EXPECT_EQ(pages.at(".config"), std::make_pair(part.config_address, part.config_address));
  }
}

// Names as gpasm and Microchip spell them, in any case; the tests' description is in no list of
// the product's.
TEST(PartList, FindsAPartByEverySpellingOfItsName) {
  for (const char* name : {"p16c715", "16c715", "PIC16C715", "pic16c715", "P16C715"}) {
    EXPECT_EQ(FindPart(name), &kPic16c715) << name;
  }
  for (const char* name : {"", "p", "pic", "16c71", "p16c7150", "PIC16C715A"}) {
    EXPECT_EQ(FindPart(name), nullptr) << name;
  }
  EXPECT_EQ(FindPart("t16c71fixture"), nullptr);
  EXPECT_EQ(FindPart("pT16C71FIXTURE", corvane_tests::kPartsWithFixture), &kTestFixture16c71Shape);
  EXPECT_EQ(GpasmName(kPic16c715), "p16c715");
  for (const PartDescription* part : kParts) EXPECT_TRUE(Consistent(*part)) << part->name;
}

// A description made from another keeps what it does not change.
TEST(PartDescription, ADerivedDescriptionChangesOnlyWhatItSets) {
  const PartDescription& t = kTestFixture16c71Shape;
  EXPECT_EQ(t.id_address, kPic16c715.id_address);
  EXPECT_EQ(t.config_address, kPic16c715.config_address);
  EXPECT_EQ(t.word_mask, kPic16c715.word_mask);
  EXPECT_EQ(t.program_words, 1024);
  EXPECT_EQ(kPic16c715.program_words, 2048);
  EXPECT_EQ(kPic16c715.options[0].values[0].symbol, std::string("_HS_OSC"));
  EXPECT_EQ(t.FindOption("boden"), nullptr);
  EXPECT_NE(kPic16c715.FindOption("boden"), nullptr);
}

struct FrameCase {
  std::int32_t word;
  std::int32_t parity_line;  // the PIC16C715's line word
};

class FrameTest : public ::testing::TestWithParam<FrameCase> {};

// The frame is data: the PIC16C715's two parity bits below the word, the start/stop frame's word
// alone; both decode to the word.
TEST_P(FrameTest, EncodesAsTheFrameSays) {
  const FrameCase c = GetParam();
  EXPECT_EQ(kPic16c715.Encode(c.word), c.parity_line);
  EXPECT_EQ(kTestFixture16c71Shape.Encode(c.word), c.word & 0x3FFF);
  EXPECT_EQ(kPic16c715.Decode(kPic16c715.Encode(c.word)), c.word & 0x3FFF);
  EXPECT_EQ(kTestFixture16c71Shape.Decode(kTestFixture16c71Shape.Encode(c.word)), c.word & 0x3FFF);
}

INSTANTIATE_TEST_SUITE_P(Words, FrameTest,
                         ::testing::Values(FrameCase{0x0000, 0x0002}, FrameCase{0x0001, 0x0007},
                                           FrameCase{0x1234, 0x48D3}, FrameCase{0x3F32, 0xFCC8},
                                           FrameCase{0x3FFF, 0xFFFD}, FrameCase{0x4000, 0x0002}));

TEST(PartDescription, TheFramesMasksAndBlankValues) {
  EXPECT_EQ(kPic16c715.frame.clocks(), 18);
  EXPECT_EQ(kPic16c715.data_line_mask(), 0xFFFC);
  EXPECT_EQ(kPic16c715.blank, 0xFFFF);
  EXPECT_EQ(kTestFixture16c71Shape.frame.clocks(), 16);
  EXPECT_EQ(kTestFixture16c71Shape.data_line_mask(), 0x3FFF);
  EXPECT_EQ(kTestFixture16c71Shape.blank, 0x3FFF);
  // The options' code protection agrees with the protection table.
  EXPECT_EQ(kTestFixture16c71Shape.protection.ProtectedFrom(0x3FEF), 0);
  EXPECT_EQ(kTestFixture16c71Shape.protection.ProtectedFrom(0x3FFF), 1024);
}

}  // namespace
}  // namespace corvlink
