#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "part_description.h"

namespace corvlink {
namespace {

struct WordCase {
  std::int32_t value;
  bool fits;
};

class FitsWord : public ::testing::TestWithParam<WordCase> {};

TEST_P(FitsWord, TakesOnlyTheFourteenBitsOfAWord) {
  EXPECT_EQ(kPic16c715.fits_word(GetParam().value), GetParam().fits) << std::hex << GetParam().value;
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
