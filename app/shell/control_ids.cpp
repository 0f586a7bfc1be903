#include "control_ids.h"

#include <algorithm>
#include <array>

#include "port_table.h"

namespace corvane {
namespace {

// The port dialog's radio buttons, row for row of kPortTable: the template's ids.
constexpr std::array<int, kPortTable.size()> kPortRadioIds = {
    port_dialog_ids::kPort0278, port_dialog_ids::kPort0378, port_dialog_ids::kPort03BC,
    port_dialog_ids::kPort0040, port_dialog_ids::kPort0140};
static_assert(std::find(kPortRadioIds.begin(), kPortRadioIds.end(), 0) == kPortRadioIds.end(),
              "a radio button for every row of the port table");

}  // namespace

int OptionControlId(ConfigOption option) {
  switch (option) {
    case ConfigOption::kPowerUpTimer:
      return main_window_ids::kPowerUpTimerBox;
    case ConfigOption::kWatchdogTimer:
      return main_window_ids::kWatchdogTimerBox;
    case ConfigOption::kBrownOutReset:
      return main_window_ids::kBrownOutResetBox;
    case ConfigOption::kParityCheck:
      return main_window_ids::kParityCheckBox;
  }
  return main_window_ids::kPowerUpTimerBox;
}

int PortControlId(int address) {
  const PortEntry* entry = FindPort(address);
  return entry == nullptr ? 0 : kPortRadioIds[static_cast<std::size_t>(entry - kPortTable.data())];
}

}  // namespace corvane
