#include "port_setting.h"

#include <gtest/gtest.h>

#include <array>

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
                      Bad{"sim:p.hex,minpulse=9us", "minpulse"},
                      Bad{"sim:p.hex,cable=ft2232", "cable is"},
                      Bad{"sim:p.hex,pins=1.0.2.3.4.5.7", "go with an FTDI cable"},
                      Bad{"sim:p.hex,cable=ft232r,realtime", "realtime"},
                      Bad{"ftdi:0403:60x1", "four hex digits"}, Bad{"ftdi:serial=", "serial"},
                      Bad{"ftdi:bus=", "bus path"}, Bad{"ftdi:,pins=0.1.2.3.4.5", "pins"},
                      Bad{"ftdi:,pins=0.1.2.3.4.5.5", "pins"},
                      Bad{"ftdi:,pins=0.1.2.3.4.5.8", "pins"}, Bad{"ftdi:,polarity=up", "polarity"},
                      Bad{"ftdi:,speed=1", "\"speed=1\""}, Bad{"ftdi:first,first", "\"first\""},
                      Bad{"sim:p.hex,stretch=0", "stretch needs"},
                      Bad{"sim:p.hex,stretch=4ms", "stretch needs"},
                      Bad{"sim:p.hex,stretch=900,realtime", "only counted"},
                      Bad{"sim:p.hex,cable=gpio,stretch=900", "only counted"},
                      Bad{"sim:p.hex,cable=ft232r,stretch=900", "only counted"}));

// The FTDI forms: which device, the pin map and the polarity, alone and behind a simulated cable.
TEST(FtdiPortSetting, TakesTheDeviceThePinsAndThePolarity) {
  using Which = FtdiOptions::Which;
  struct Case {
    const char* text;
    Which which;
    int vendor, product;
    const char* name;
    std::array<int, 7> pins;
    bool high;
  };
  const std::array<int, 7> plain = {0, 1, 2, 3, 4, 5, 7};
  for (const Case& c :
       {Case{"ftdi:", Which::kOnly, 0, 0, "", plain, true},
        Case{"ftdi:first", Which::kFirst, 0, 0, "", plain, true},
        Case{"ftdi:0403:6014", Which::kIds, 0x0403, 0x6014, "", plain, true},
        Case{"ftdi:serial=FT12AB", Which::kSerial, 0, 0, "FT12AB", plain, true},
        Case{"ftdi:bus=1-4.2,polarity=low", Which::kBus, 0, 0, "1-4.2", plain, false},
        Case{"ftdi:,pins=7.6.5.4.3.2.0", Which::kOnly, 0, 0, "", {7, 6, 5, 4, 3, 2, 0}, true}}) {
    const ParsedPortSetting parsed = ParsePortSetting(c.text);
    ASSERT_TRUE(parsed.setting) << c.text << ": " << parsed.error;
    const PortSetting& s = *parsed.setting;
    EXPECT_EQ(s.kind, PortSetting::Kind::kFtdi) << c.text;
    EXPECT_EQ(s.ftdi.which, c.which) << c.text;
    EXPECT_EQ(s.ftdi.vendor, c.vendor) << c.text;
    EXPECT_EQ(s.ftdi.product, c.product) << c.text;
    EXPECT_EQ(s.ftdi.text, c.name) << c.text;
    EXPECT_EQ(s.ftdi.pins, c.pins) << c.text;
    EXPECT_EQ(s.ftdi.input_high, c.high) << c.text;
    EXPECT_FALSE(s.WaitsTakeTime()) << c.text;  // the chip's clock times them
  }
  const ParsedPortSetting cable =
      ParsePortSetting("sim:p.hex,cable=ft232h,pins=1.0.2.3.4.5.6,pulses=2");
  ASSERT_TRUE(cable.setting) << cable.error;
  EXPECT_EQ(cable.setting->kind, PortSetting::Kind::kSim);
  EXPECT_EQ(cable.setting->sim.cable, SimCable::kFt232h);
  EXPECT_EQ(cable.setting->sim.pulses, 2);
  EXPECT_EQ(cable.setting->sim.ftdi.pins, (std::array<int, 7>{1, 0, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(cable.setting->WaitsTakeTime());
}

// A stretched part's pulses have widths worth telling, though its waits are only counted.
TEST(PortSetting, StretchedPulsesAreTimedOnAPartWhoseWaitsAreCounted) {
  const ParsedPortSetting stretched = ParsePortSetting("sim:p.hex,stretch=4000,pulses=2");
  ASSERT_TRUE(stretched.setting) << stretched.error;
  EXPECT_EQ(stretched.setting->sim.stretch_us, 4000);
  EXPECT_EQ(stretched.setting->sim.pulses, 2);
  EXPECT_FALSE(stretched.setting->WaitsTakeTime());
  EXPECT_TRUE(stretched.setting->PulsesTimed());
  EXPECT_FALSE(ParsePortSetting("sim:p.hex").setting->PulsesTimed());
  EXPECT_TRUE(ParsePortSetting("sim:p.hex,realtime").setting->PulsesTimed());
  EXPECT_TRUE(ParsePortSetting("direct").setting->PulsesTimed());
  EXPECT_TRUE(ParsePortSetting("sim:p.hex,cable=ft232r").setting->PulsesTimed());  // bytes
}

}  // namespace
}  // namespace corvlink

namespace corvlink {
namespace {

struct GoodGpio {
  const char* text;
  PortSetting::Kind kind;
  const char* path;
  SimCable cable;
  std::array<unsigned, GpioLineMap::kSignals> offsets;
  bool invert;
};

class GpioSettingAccepts : public ::testing::TestWithParam<GoodGpio> {};

TEST_P(GpioSettingAccepts, TheChipAndTheLineMap) {
  const GoodGpio g = GetParam();
  const ParsedPortSetting parsed = ParsePortSetting(g.text);
  ASSERT_TRUE(parsed.setting) << parsed.error;
  EXPECT_EQ(parsed.setting->kind, g.kind);
  EXPECT_EQ(parsed.setting->path, g.path);
  EXPECT_EQ(parsed.setting->sim.cable, g.cable);
  EXPECT_EQ(parsed.setting->lines.offsets, g.offsets);
  EXPECT_EQ(parsed.setting->lines.invert_input, g.invert);
}

constexpr auto kPi = GpioLineMap::kRaspberryPi;
using Cable = SimCable;

INSTANTIATE_TEST_SUITE_P(Forms, GpioSettingAccepts,
                         ::testing::Values(GoodGpio{"gpio:/dev/gpiochip0", Kind::kGpio,
                                                    "/dev/gpiochip0", Cable::kParallel, kPi, false},
                                           GoodGpio{"gpio:/dev/gpiochip4,d0=5,d5=12,busy=16,invert",
                                                    Kind::kGpio,
                                                    "/dev/gpiochip4",
                                                    Cable::kParallel,
                                                    {5, 27, 22, 23, 24, 12, 16},
                                                    true},
                                           GoodGpio{"gpio:/dev/gpiochip0,d0=27,d1=17",
                                                    Kind::kGpio,
                                                    "/dev/gpiochip0",
                                                    Cable::kParallel,
                                                    {27, 17, 22, 23, 24, 25, 4},
                                                    false},
                                           GoodGpio{"sim:p.hex", Kind::kSim, "p.hex",
                                                    Cable::kParallel, kPi, false},
                                           GoodGpio{"sim:p.hex,cable=gpio", Kind::kSim, "p.hex",
                                                    Cable::kGpio, kPi, false},
                                           GoodGpio{"sim:p.hex,d3=2,cable=gpio,invert,realtime",
                                                    Kind::kSim,
                                                    "p.hex",
                                                    Cable::kGpio,
                                                    {17, 27, 22, 2, 24, 25, 4},
                                                    true}));

class GpioSettingRefuses : public ::testing::TestWithParam<Bad> {};

TEST_P(GpioSettingRefuses, WithTheFaultAndTheGpioForm) {
  const ParsedPortSetting parsed = ParsePortSetting(GetParam().text);
  EXPECT_FALSE(parsed.setting);
  EXPECT_NE(parsed.error.find(GetParam().names), std::string::npos) << parsed.error;
  EXPECT_NE(parsed.error.find("gpio:CHIP"), std::string::npos) << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(
    Values, GpioSettingRefuses,
    ::testing::Values(Bad{"gpio:", "names no GPIO chip"}, Bad{"gpio:,d0=4", "names no GPIO chip"},
                      Bad{"gpio:/dev/gpiochip0,d6=3", "unknown GPIO option \"d6=3\""},
                      Bad{"gpio:/dev/gpiochip0,", "unknown GPIO option \"\""},
                      Bad{"gpio:/dev/gpiochip0,d0=x", "d0 needs a GPIO line offset"},
                      Bad{"gpio:/dev/gpiochip0,busy=-1", "busy needs a GPIO line offset"},
                      Bad{"gpio:/dev/gpiochip0,d0=27", "d0 and d1 are both on line 27"},
                      Bad{"gpio:/dev/gpiochip0,busy=25", "d5 and busy are both on line 25"},
                      Bad{"gpio:/dev/gpiochip0,pulses=2", "\"pulses=2\""},
                      Bad{"sim:p.hex,d0=5", "need cable=gpio"},
                      Bad{"sim:p.hex,cable=gpio,d2=17", "d0 and d2 are both on line 17"},
                      Bad{"sim:p.hex,unplug=5", "goes with a cable"},
                      Bad{"sim:p.hex,cable=ft232r,d0=5", "need cable=gpio"},
                      Bad{"sim:p.hex,cable=gpio,pins=1.0.2.3.4.5.7", "go with an FTDI cable"},
                      Bad{"sim:p.hex,cable=ft232h,unplug=x",
                          "unplug needs a whole number of bytes"},
                      Bad{"sim:p.hex,cable=ft2232", "cable is ft232r, ft232h or gpio"},
                      Bad{"sim:p.hex,cable=gpio,unplug=0", "unplug needs a whole number"},
                      Bad{"sim:p.hex,cable=gpio,unplug=x", "unplug needs a whole number"},
                      Bad{"gpio:/dev/gpiochip0,unplug=3", "unknown GPIO option \"unplug=3\""}));

// The simulated chip's unplug: kept as given, none without it.
TEST(GpioSetting, TheSimulatedChipsUnplugIsKept) {
  const ParsedPortSetting with = ParsePortSetting("sim:p.hex,unplug=250,cable=gpio,d0=5");
  ASSERT_TRUE(with.setting) << with.error;
  EXPECT_EQ(with.setting->unplug_after, 250);
  EXPECT_EQ(with.setting->lines.offsets[0], 5u);
  const ParsedPortSetting without = ParsePortSetting("sim:p.hex,cable=gpio");
  ASSERT_TRUE(without.setting) << without.error;
  EXPECT_EQ(without.setting->unplug_after, 0);
}

// One cable= takes every cable; unplug=N counts what that cable counts, given before or after it:
// bytes to an FTDI cable's pins (0 pulls it out at once), changes of a GPIO chip's lines.
TEST(SimCableSetting, EachCableAndItsUnplug) {
  struct Case {
    const char* text;
    SimCable cable;
    long long bytes;  // sim.unplug_after_bytes
    int changes;      // unplug_after
    bool waits_take_time;
  };
  for (const Case& c : {Case{"sim:p.hex", SimCable::kParallel, -1, 0, false},
                        Case{"sim:p.hex,realtime", SimCable::kParallel, -1, 0, true},
                        Case{"sim:p.hex,cable=ft232r", SimCable::kFt232r, -1, 0, false},
                        Case{"sim:p.hex,unplug=0,cable=ft232r", SimCable::kFt232r, 0, 0, false},
                        Case{"sim:p.hex,cable=ft232h,unplug=900", SimCable::kFt232h, 900, 0, false},
                        Case{"sim:p.hex,unplug=7,cable=gpio", SimCable::kGpio, -1, 7, false},
                        Case{"sim:p.hex,cable=gpio,realtime", SimCable::kGpio, -1, 0, true}}) {
    const ParsedPortSetting parsed = ParsePortSetting(c.text);
    ASSERT_TRUE(parsed.setting) << c.text << ": " << parsed.error;
    EXPECT_EQ(parsed.setting->sim.cable, c.cable) << c.text;
    EXPECT_EQ(parsed.setting->sim.unplug_after_bytes, c.bytes) << c.text;
    EXPECT_EQ(parsed.setting->unplug_after, c.changes) << c.text;
    EXPECT_EQ(parsed.setting->WaitsTakeTime(), c.waits_take_time) << c.text;
  }
}

}  // namespace
}  // namespace corvlink
