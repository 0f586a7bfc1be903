#include "port_setting.h"

#include <gtest/gtest.h>

namespace corvlink {
namespace {

using Kind = PortSetting::Kind;

struct Good {
  const char* text;  // nullptr: the variable is unset
  Kind kind;
  const char* path;
  int pulses;
  int input;
  bool realtime;
  int min_pulse_us = 0;
};

class PortSettingAccepts : public ::testing::TestWithParam<Good> {};

TEST_P(PortSettingAccepts, TheDocumentedForms) {
  const Good g = GetParam();
  const ParsedPortSetting parsed = ParsePortSetting(g.text);
  ASSERT_TRUE(parsed.setting) << parsed.error;
  EXPECT_EQ(parsed.setting->kind, g.kind);
  EXPECT_EQ(parsed.setting->path, g.path);
  EXPECT_EQ(parsed.setting->sim.pulses, g.pulses);
  EXPECT_EQ(parsed.setting->sim.input, g.input);
  EXPECT_EQ(parsed.setting->sim.realtime, g.realtime);
  EXPECT_EQ(parsed.setting->sim.min_pulse_us, g.min_pulse_us);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PortSettingAccepts,
    ::testing::Values(Good{nullptr, Kind::kAuto, "", 1, -1, false},
                      Good{"", Kind::kAuto, "", 1, -1, false},
                      Good{"auto", Kind::kAuto, "", 1, -1, false},
                      Good{"direct", Kind::kDirect, "", 1, -1, false},
                      Good{"ppdev:/dev/parport0", Kind::kPpdev, "/dev/parport0", 1, -1, false},
                      Good{"sim:/tmp/p.hex", Kind::kSim, "/tmp/p.hex", 1, -1, false},
                      Good{"sim:part.hex,pulses=5", Kind::kSim, "part.hex", 5, -1, false},
                      Good{"sim:a b.hex,input=1,realtime", Kind::kSim, "a b.hex", 1, 1, true},
                      Good{"sim:x,input=0,pulses=26", Kind::kSim, "x", 26, 0, false},
                      Good{"sim:x,minpulse=95,realtime", Kind::kSim, "x", 1, -1, true, 95},
                      Good{"sim:x,minpulse=0", Kind::kSim, "x", 1, -1, false, 0}));

struct Bad {
  const char* text;
  const char* names;  // what the message must point at
};

class PortSettingRefuses : public ::testing::TestWithParam<Bad> {};

TEST_P(PortSettingRefuses, WithAMessageThatNamesTheFaultAndListsTheForms) {
  const ParsedPortSetting parsed = ParsePortSetting(GetParam().text);
  EXPECT_FALSE(parsed.setting);
  EXPECT_NE(parsed.error.find(GetParam().names), std::string::npos) << parsed.error;
  EXPECT_NE(parsed.error.find("accepted forms: auto, direct, ppdev:DEVICE"), std::string::npos)
      << parsed.error;
  EXPECT_NE(parsed.error.find("sim:FILE"), std::string::npos) << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(
    Values, PortSettingRefuses,
    ::testing::Values(Bad{"parport0", "\"parport0\""}, Bad{"Direct", "\"Direct\""},
                      Bad{"ppdev:", "names no device"}, Bad{"sim:", "names no file"},
                      Bad{"sim:,pulses=2", "names no file"}, Bad{"sim:p.hex,pulses=0", "pulses"},
                      Bad{"sim:p.hex,pulses=x", "pulses"}, Bad{"sim:p.hex,pulses=5x", "pulses"},
                      Bad{"sim:p.hex,input=2", "\"input=2\""}, Bad{"sim:p.hex,fast", "\"fast\""},
                      Bad{"sim:p.hex,", "\"\""}, Bad{"sim:p.hex,minpulse=-1", "minpulse"},
                      Bad{"sim:p.hex,minpulse=", "minpulse"},
                      Bad{"sim:p.hex,minpulse=9us", "minpulse"}));

}  // namespace
}  // namespace corvlink
