// The port setting corvane-cli hands the library, as the library's parser reads it: --sim before
// CORVLINK_PORT; which setting drives a real port (where --timing 0 is refused), the simulated
// part's file (which no run may write through) and whether its waits are only counted.
#include "backend_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane::cli {
namespace {

struct Setting {
  const char* name;
  std::string sim;          // --sim, empty when not given
  const char* environment;  // CORVLINK_PORT, nullptr when unset
  bool real_port;
  std::optional<std::string> sim_file;
  bool waits_counted;
  bool cable_clocked = false;
};

class BackendChoiceReads : public ::testing::TestWithParam<Setting> {};

TEST_P(BackendChoiceReads, TheSettingAsTheLibraryWill) {
  const Setting& c = GetParam();
  const BackendChoice choice = ChooseBackend(c.sim, c.environment);
  EXPECT_EQ(choice.RealPort(), c.real_port);
  const auto file = choice.SimFile();
  EXPECT_EQ(file ? std::optional<std::string>(file->string()) : std::nullopt, c.sim_file);
  EXPECT_EQ(choice.WaitsCounted(), c.waits_counted);
  EXPECT_EQ(choice.CableClocked(), c.cable_clocked);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BackendChoiceReads,
    ::testing::Values(
        Setting{"Unset", "", nullptr, true, std::nullopt, false},
        Setting{"Auto", "", "auto", true, std::nullopt, false},
        Setting{"Direct", "", "direct", true, std::nullopt, false},
        Setting{"Ppdev", "", "ppdev:/dev/parport0", true, std::nullopt, false},
        Setting{"SimFromTheEnvironment", "", "sim:part.hex", false, "part.hex", true},
        Setting{"SimOption", "part.hex", nullptr, false, "part.hex", true},
        // --sim stands for CORVLINK_PORT=sim:SETTING, whatever the environment holds.
        Setting{"SimOptionOverDirect", "part.hex", "direct", false, "part.hex", true},
        Setting{"RealtimeAfterAnotherOption", "part.hex,pulses=2,realtime", nullptr, false,
                "part.hex", false},
        // The file ends at the first comma, as the library reads it.
        Setting{"OptionsAfterTheFile", "", "sim:dir/part.hex,input=1", false, "dir/part.hex", true},
        // A setting that does not parse drives nothing: no real port, and no part's file.
        Setting{"UnknownSimOption", "part.hex,bogus", nullptr, false, std::nullopt, false},
        Setting{"PulsesOfNone", "", "sim:part.hex,pulses=0", false, std::nullopt, false},
        Setting{"SimWithoutAFile", "", "sim:", false, std::nullopt, false},
        Setting{"UnknownBackend", "", "bogus", false, std::nullopt, false},
        Setting{"PpdevWithoutADevice", "", "ppdev:", false, std::nullopt, false},
        // An FTDI cable times its waits by its own clock, real or simulated: its pulses have
        // widths, though no host sleep makes them.
        Setting{"FtdiCable", "", "ftdi:serial=A10K1234", true, std::nullopt, false, true},
        Setting{"SimulatedCable", "part.hex,cable=ft232r", nullptr, false, "part.hex", false, true},
        Setting{"SimulatedCableFromTheEnvironment", "",
                "sim:part.hex,cable=ft232h,pins=7.6.5.4.3.2.1", false, "part.hex", false, true}),
    [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

TEST(BackendChoice, KeepsTheTextTheLibraryWillRead) {
  EXPECT_EQ(ChooseBackend("part.hex,realtime", "direct").text, "sim:part.hex,realtime");
  EXPECT_EQ(ChooseBackend("", "ppdev:/dev/parport1").text, "ppdev:/dev/parport1");
  EXPECT_EQ(ChooseBackend("", nullptr).text, std::nullopt);
}

}  // namespace
}  // namespace corvane::cli
