#include "control_ids.h"

#include <array>

namespace corvane {
namespace {

struct PortControl {
  int address;
  int control_id;
};

constexpr std::array<PortControl, 5> kPortControls = {{
    {0x278, 1004},
    {0x378, 1005},
    {0x3BC, 1006},
    {0x40, 1007},
    {0x140, 1020},
}};

}  // namespace

int OscillatorControlId(Oscillator osc) {
  switch (osc) {
    case Oscillator::kHS:
      return kOscHsId;
    case Oscillator::kXT:
      return kOscXtId;
    case Oscillator::kRC:
      return kOscRcId;
    case Oscillator::kLP:
      return kOscLpId;
  }
  return kOscHsId;
}

std::optional<Oscillator> OscillatorFromControlId(int id) {
  for (const Oscillator osc : kOscillators) {
    if (OscillatorControlId(osc) == id) return osc;
  }
  return std::nullopt;
}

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

void ClickOscillatorControl(ConfigWord& word, int checked_id) {
  if (const auto osc = OscillatorFromControlId(checked_id)) word.ClickOscillator(*osc);
}

int PortControlId(int address) {
  for (const PortControl& p : kPortControls) {
    if (p.address == address) return p.control_id;
  }
  return 0;
}

}  // namespace corvane
