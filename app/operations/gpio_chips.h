// The GPIO chips this machine has (/dev/gpiochipN), with the label and line count each one's chip
// information gives, and how CORVLINK_PORT and --port reach the adapter on one. Only the chip
// information is asked for (GPIO_GET_CHIPINFO_IOCTL): no line is requested or moved.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace corvane {

struct GpioChipInfo {
  std::string name;   // the kernel's name, "gpiochip0"
  std::string label;  // the driver's label, "pinctrl-bcm2711"
  unsigned lines = 0;
};

struct GpioChip {
  int number = 0;             // N of gpiochipN
  int error = 0;              // 0: `info` was read; else the errno of the open or the ioctl
  bool ioctl_failed = false;  // the error is the chip information's, not the open's
  GpioChipInfo info;

  std::string device() const { return "/dev/gpiochip" + std::to_string(number); }
};

// Reads a chip's information from the device at `path`: 0, or the errno; `ioctl_failed` tells
// whether the device opened but gave no chip information.
using GpioChipQuery =
    std::function<int(const std::string& path, GpioChipInfo& info, bool& ioctl_failed)>;
int SystemGpioChipQuery(const std::string& path, GpioChipInfo& info, bool& ioctl_failed);

// The query a scan makes when it is given none: SystemGpioChipQuery, until another is put in its
// place (the desktop program's tests, whose port dialog must never open a real chip). Returns the
// query it replaces; an empty query puts SystemGpioChipQuery back.
GpioChipQuery ReplaceGpioChipQuery(GpioChipQuery query);

// The gpiochipN under `root`/dev ("" or "/" for the machine itself), by number, each asked with
// `query` (empty: the one in place, see ReplaceGpioChipQuery) at its path under the root.
std::vector<GpioChip> ScanGpioChips(const std::string& root, const GpioChipQuery& query = {});

// The CORVLINK_PORT of the adapter on a chip with the default line map: "gpio:/dev/gpiochip0".
std::string GpioPortSetting(const GpioChip& chip);

// "gpiochip0 pinctrl-bcm2711 (58 lines)", or "gpiochip0 (GPIO)" when its information is unknown.
std::string GpioChipLabel(const GpioChip& chip);

// The listing `corvane-cli ports` prints for them: a block per chip; nothing when there is none.
std::string DescribeGpioChips(const std::vector<GpioChip>& chips);

}  // namespace corvane
