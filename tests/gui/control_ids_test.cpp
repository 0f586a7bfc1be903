// The widget ids of the configuration editor and the port dialog, as the templates number them.
#include "control_ids.h"

#include <gtest/gtest.h>

#include "port_table.h"

namespace corvane {
namespace {

TEST(ControlIds, EveryOptionHasItsBox) {
  EXPECT_EQ(OptionControlId(ConfigOption::kPowerUpTimer), 1008);
  EXPECT_EQ(OptionControlId(ConfigOption::kWatchdogTimer), 1009);
  EXPECT_EQ(OptionControlId(ConfigOption::kBrownOutReset), 1010);
  EXPECT_EQ(OptionControlId(ConfigOption::kParityCheck), 1011);
}

TEST(ControlIds, EveryPortOfTheTableHasItsRadioButton) {
  const struct {
    int address;
    int id;
  } cases[] = {{0x278, 1004}, {0x378, 1005}, {0x3BC, 1006}, {0x40, 1007}, {0x140, 1020}};
  ASSERT_EQ(std::size(cases), kPortTable.size());
  for (const auto& c : cases) EXPECT_EQ(PortControlId(c.address), c.id) << std::hex << c.address;
  // Not one of the five: a card's port, a neighbour of one of the five, nothing.
  for (const int address : {0xD010, 0x379, 0x3BD, 0x41, 0, -1}) {
    EXPECT_EQ(PortControlId(address), 0) << std::hex << address;
  }
}

}  // namespace
}  // namespace corvane
