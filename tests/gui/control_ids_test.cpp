// The widget ids of the configuration editor and the port dialog, and the clicks the editor
// passes on by id.
#include "control_ids.h"

#include <gtest/gtest.h>

#include <functional>

#include "port_table.h"

namespace corvane {
namespace {

TEST(ControlIds, TheDefaultWordChecksTheHsRadioButton) {
  const ConfigWord word;
  EXPECT_EQ(OscillatorControlId(word.Controls().oscillator), 1004);
}

TEST(ControlIds, ARadioButtonClickSetsItsOscillator) {
  const struct {
    const char* name;
    std::function<void(ConfigWord&)> click;
    std::int32_t word;
    Oscillator oscillator;
  } cases[] = {
      {"LP", [](ConfigWord& w) { ClickOscillatorControl(w, kOscLpId); }, 0x3F30, Oscillator::kLP},
      {"XT", [](ConfigWord& w) { ClickOscillatorControl(w, kOscXtId); }, 0x3F31, Oscillator::kXT},
      {"RC", [](ConfigWord& w) { ClickOscillatorControl(w, kOscRcId); }, 0x3F33, Oscillator::kRC},
      {"HS again",
       [](ConfigWord& w) {
         ClickOscillatorControl(w, kOscLpId);
         ClickOscillatorControl(w, kOscHsId);
       },
       0x3F32, Oscillator::kHS},
      {"no radio checked", [](ConfigWord& w) { ClickOscillatorControl(w, 0); }, 0x3F32,
       Oscillator::kHS},
  };
  for (const auto& c : cases) {
    ConfigWord word;
    c.click(word);
    EXPECT_EQ(word.word(), c.word) << c.name;
    EXPECT_EQ(word.Controls().oscillator, c.oscillator) << c.name;
  }
}

// For every value the part can give, clicking the radio button its controls check gives the same
// oscillator back.
TEST(ControlIds, EveryReadBackAgreesWithItsRadioButton) {
  for (std::int32_t r = 0; r <= 0xFFFF; ++r) {
    const ConfigWord read = ConfigWord::FromReadBack(r);
    const ConfigControls c = read.Controls();
    ConfigWord clicked;
    ClickOscillatorControl(clicked, OscillatorControlId(c.oscillator));
    clicked.ClickOptions(c.power_up_timer, c.watchdog_timer, c.brown_out_reset, c.parity_check);
    ASSERT_EQ(clicked, read) << std::hex << r;
  }
}

TEST(ControlIds, IdsMapBothWaysAndRejectOthers) {
  for (const Oscillator osc : kOscillators) {
    EXPECT_EQ(OscillatorFromControlId(OscillatorControlId(osc)), osc);
  }
  EXPECT_EQ(OscillatorControlId(Oscillator::kHS), 1004);
  EXPECT_EQ(OscillatorControlId(Oscillator::kLP), 1007);
  EXPECT_EQ(OptionControlId(ConfigOption::kPowerUpTimer), 1008);
  EXPECT_EQ(OptionControlId(ConfigOption::kParityCheck), 1011);
  EXPECT_FALSE(OscillatorFromControlId(1008));
}

TEST(ControlIds, EveryPortOfTheTableHasItsRadioButton) {
  const int ids[] = {1004, 1005, 1006, 1007, 1020};
  ASSERT_EQ(std::size(ids), kPortTable.size());
  for (std::size_t i = 0; i < kPortTable.size(); ++i) {
    EXPECT_EQ(PortControlId(kPortTable[i].address), ids[i]) << kPortTable[i].text;
  }
  EXPECT_EQ(PortControlId(0x123), 0);
}

}  // namespace
}  // namespace corvane
