// corvane-cli's part: --part and the simulated part's part=NAME, and the option flags and the plan
// from the part's options table, for the PIC16C715 and for the tests' second description.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "common/test_parts.h"
#include "config_word.h"
#include "operations/sim_fixture.h"
#include "option_flags.h"
#include "part_choice.h"
#include "part_option.h"
#include "write_plan.h"

namespace corvane::cli {
namespace {

using corvane_tests::kPartsWithFixture;
using corvane_tests::kTestFixture16c71Shape;
using corvlink::kPic16c715;

std::optional<corvlink::PortSetting> Setting(const std::string& text) {
  return corvlink::ParsePortSetting(text.c_str()).setting;
}

struct ChoiceCase {
  const char* label;
  std::string part_text;
  std::string setting;
  const corvlink::PartDescription* part;  // null: refused
  std::string error_part;                 // in the refusal
};

class PartChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PartChoiceTest, ChoosesFromPartThenTheSimulatedPartThenThe715) {
  const ChoiceCase& c = GetParam();
  // The fixture is no product part, so a simulated part cannot name it: its setting is parsed
  // against the product's list (none here names it).
  const PartChoice choice = ChoosePartFrom(c.part_text, Setting(c.setting), kPartsWithFixture);
  EXPECT_EQ(choice.part, c.part) << choice.error;
  if (c.part == nullptr) {
    EXPECT_NE(choice.error.find(c.error_part), std::string::npos) << choice.error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartChoiceTest,
    ::testing::Values(ChoiceCase{"Nothing", "", "", &kPic16c715, ""},
                      ChoiceCase{"GpasmName", "p16c715", "", &kPic16c715, ""},
                      ChoiceCase{"Microchip", "PIC16C715", "sim:f.hex", &kPic16c715, ""},
                      ChoiceCase{"Bare", "16C715", "", &kPic16c715, ""},
                      ChoiceCase{"Fixture", "t16c71fixture", "sim:f.hex", &kTestFixture16c71Shape,
                                 ""},
                      ChoiceCase{"SimPart", "", "sim:f.hex,part=p16c715", &kPic16c715, ""},
                      ChoiceCase{"Unknown", "p16c71", "", nullptr, "PIC16C715, T16C71FIXTURE"},
                      ChoiceCase{"Disagree", "t16c71fixture", "sim:f.hex,part=16c715", nullptr,
                                 "the simulated part (part=) is a PIC16C715"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(EarlyOptions, FindsPartAndSimInEitherFormBeforeTheEndOfOptions) {
  const char* argv[] = {
      "corvane-cli", "--sim=p.hex,part=p16c715", "--part", "16c715", "write", "--", "--part=x"};
  const EarlyOptions early = ScanEarlyOptions(7, const_cast<char**>(argv));
  EXPECT_EQ(early.part, "16c715");
  EXPECT_EQ(early.sim, "p.hex,part=p16c715");
}

// The programs' part for one test, the PIC16C715 again at its end.
class PartInUse {
 public:
  explicit PartInUse(const corvlink::PartDescription& part) { UsePart(part); }
  ~PartInUse() { UsePart(kPic16c715); }
};

// The flags a part's table gives, and the word each sets.
std::vector<std::string> FlagNames(const std::vector<CLI::Option*>& flags) {
  std::vector<std::string> names;
  for (const CLI::Option* flag : flags) names.push_back(flag->get_name());
  return names;
}

TEST(OptionFlags, ComeFromThePartsTable) {
  {
    CLI::App app;
    WriteRequest w;
    auto* config = app.add_option("--config", w.config_text);
    EXPECT_EQ(FlagNames(DeclareOptionFlags(app, w, config)),
              (std::vector<std::string>{"--osc", "--pwrt", "--wdt", "--boden", "--parity"}));
  }
  const PartInUse fixture(kTestFixture16c71Shape);
  CLI::App app;
  WriteRequest w;
  auto* config = app.add_option("--config", w.config_text);
  EXPECT_EQ(FlagNames(DeclareOptionFlags(app, w, config)),
            (std::vector<std::string>{"--osc", "--pwrt", "--wdt"}));
  EXPECT_THROW(app.parse(std::vector<std::string>{"on", "--boden"}), CLI::ParseError);
  CLI::App again;
  WriteRequest v;
  DeclareOptionFlags(again, v, again.add_option("--config", v.config_text));
  again.parse(std::vector<std::string>{"cp=ON", "--option", "off", "--pwrt", "xt", "--osc"});
  EXPECT_EQ(v.options["osc"], "XT");
  EXPECT_EQ(v.options["pwrt"], "off");
  EXPECT_EQ(v.option_assignments, std::vector<std::string>{"cp=ON"});
}

struct WordCase {
  const char* label;
  const corvlink::PartDescription* part;
  std::map<std::string, std::string> flags;
  std::vector<std::string> assignments;
  bool code_protect;
  std::int32_t word;  // -1: refused
  std::string error;  // in the refusal
};

class PlanWordTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(PlanWordTest, FlagsAndOptionsSetTheTablesBitsOnTheDefaultWord) {
  const WordCase& c = GetParam();
  const PartInUse in_use(*c.part);
  WriteRequest request;
  request.file = "prog.hex";
  request.options = c.flags;
  request.option_assignments = c.assignments;
  request.code_protect = c.code_protect;
  auto loader = std::make_shared<HexLoader>();
  ReportText report;
  loader->LoadHexBytes(":020000000528D1\r\n:00000001FF\r\n", report);
  const PlanResult planned = MakeWritePlan(request, std::nullopt, loader);
  if (c.word < 0) {
    ASSERT_FALSE(planned.plan);
    EXPECT_NE(planned.error.find(c.error), std::string::npos) << planned.error;
    return;
  }
  ASSERT_TRUE(planned.plan) << planned.error;
  EXPECT_EQ(planned.plan->config_word, c.word);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanWordTest,
    ::testing::Values(
        // The PIC16C715: each flag sets its option's bits in the default word 0x3F32.
        WordCase{"Osc715",
                 &kPic16c715,
                 {{"osc", "rc"}},
                 {},
                 false,
                 (kPic16c715.default_config & ~0x3) | 0x3,
                 ""},
        WordCase{"PwrtOff715",
                 &kPic16c715,
                 {{"pwrt", "off"}},
                 {},
                 false,
                 0x3F3A,  // the default word with the power-up timer's bit set: off
                 ""},
        WordCase{"Assignments715",
                 &kPic16c715,
                 {},
                 {"boden=on", "PARITY=ON", "wdt=on"},
                 false,
                 0x3FF6,  // the default word with bits 2, 6 and 7 set
                 ""},
        WordCase{"Cp50Refused715", &kPic16c715, {}, {"cp=50"}, false, -1, "--code-protect"},
        WordCase{"Cp50Allowed715",
                 &kPic16c715,
                 {},
                 {"cp=50"},
                 true,
                 (kPic16c715.default_config & ~kPic16c715.code_protect_bits) | 0x2A20,
                 ""},
        WordCase{"NoSuchOption715",
                 &kPic16c715,
                 {},
                 {"fosc=HS"},
                 false,
                 -1,
                 "osc, pwrt, wdt, boden, parity, cp"},
        WordCase{
            "NoSuchValue715", &kPic16c715, {{"osc", "EC"}}, {}, false, -1, "give HS, XT, RC or LP"},
        // The second description: the power-up timer's bit has the other polarity, there is no
        // brown-out reset, and its one code-protect bit protects everything.
        WordCase{"PwrtOffFixture",
                 &kTestFixture16c71Shape,
                 {{"pwrt", "off"}},
                 {},
                 false,
                 kTestFixture16c71Shape.default_config & ~0x8,
                 ""},
        WordCase{"PwrtOnFixture",
                 &kTestFixture16c71Shape,
                 {{"pwrt", "on"}},
                 {},
                 false,
                 kTestFixture16c71Shape.default_config | 0x8,
                 ""},
        WordCase{"NoBodenFixture",
                 &kTestFixture16c71Shape,
                 {{"boden", "on"}},
                 {},
                 false,
                 -1,
                 "has no such option"},
        WordCase{"CpOnRefusedFixture",
                 &kTestFixture16c71Shape,
                 {},
                 {"cp=on"},
                 false,
                 -1,
                 "--code-protect"},
        WordCase{"CpOnAllowedFixture",
                 &kTestFixture16c71Shape,
                 {},
                 {"cp=on"},
                 true,
                 kTestFixture16c71Shape.default_config & ~0x10,
                 ""}),
    [](const auto& info) { return std::string(info.param.label); });

// The word a read-back describes, by the part's table.
TEST(DescribeOptions, NamesThePartsOwnOptions) {
  EXPECT_EQ(DescribeOptions(kPic16c715.default_config),
            "osc=HS pwrt=on wdt=off boden=off parity=off code-protect=off");
  const PartInUse fixture(kTestFixture16c71Shape);
  EXPECT_EQ(DescribeOptions(0x3FF5), "osc=XT pwrt=off wdt=on code-protect=off");
  EXPECT_EQ(DescribeOptions(0x3FEF), "osc=RC pwrt=on wdt=on code-protect=on");
}

}  // namespace
}  // namespace corvane::cli
