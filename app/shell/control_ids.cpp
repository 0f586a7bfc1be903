#include "control_ids.h"

#include <algorithm>
#include <array>

#include "port_table.h"

namespace corvane {
namespace {

// The port dialog's radio buttons, row for row of kPortTable: the template's ids.
constexpr std::array<int, kPortTable.size()> kPortRadioIds = {1004, 1005, 1006, 1007, 1020};
static_assert(std::find(kPortRadioIds.begin(), kPortRadioIds.end(), 0) == kPortRadioIds.end(),
              "a radio button for every row of the port table");

}  // namespace

int OptionControlId(ConfigOption option) {
  switch (option) {
    case ConfigOption::kPowerUpTimer:
      return kPowerUpTimerId;
    case ConfigOption::kWatchdogTimer:
      return kWatchdogTimerId;
    case ConfigOption::kBrownOutReset:
      return kBrownOutResetId;
    case ConfigOption::kParityCheck:
      return kParityCheckId;
  }
  return kPowerUpTimerId;
}

int PortControlId(int address) {
  const PortEntry* entry = FindPort(address);
  return entry == nullptr ? 0 : kPortRadioIds[static_cast<std::size_t>(entry - kPortTable.data())];
}

}  // namespace corvane
