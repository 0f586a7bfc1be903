#include "gpio_chips.h"

#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <utility>

#include "option_names.h"
#include "parport_names.h"
#include "port_setting.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::string Field(const char* text, std::size_t size) {
  return std::string(text, strnlen(text, size));
}

// The header's chip on a Raspberry Pi: the BCM2835-family pin controller of the Pi 1 to 4, or
// the RP1 of the Pi 5.
bool RaspberryPiHeader(const GpioChipInfo& info) {
  return info.label.rfind("pinctrl-bcm", 0) == 0 || info.label == "pinctrl-rp1";
}

GpioChipQuery& QueryInPlace() {
  static GpioChipQuery query = SystemGpioChipQuery;
  return query;
}

unsigned HighestDefaultLine() {
  const auto& map = corvlink::GpioLineMap::kRaspberryPi;
  return *std::max_element(map.begin(), map.end());
}

}  // namespace

int SystemGpioChipQuery(const std::string& path, GpioChipInfo& info, bool& ioctl_failed) {
  ioctl_failed = false;
  int fd;
  do {
    // Read-only is enough for the chip information; nothing waits for the device.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  gpiochip_info raw{};
  const int error = ::ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &raw) == 0 ? 0 : errno;
  ::close(fd);
  if (error != 0) {
    ioctl_failed = true;
    return error;
  }
  info.name = Field(raw.name, sizeof raw.name);
  info.label = Field(raw.label, sizeof raw.label);
  info.lines = raw.lines;
  return 0;
}

GpioChipQuery ReplaceGpioChipQuery(GpioChipQuery query) {
  GpioChipQuery before = std::move(QueryInPlace());
  QueryInPlace() = query ? std::move(query) : GpioChipQuery(SystemGpioChipQuery);
  return before;
}

std::vector<GpioChip> ScanGpioChips(const std::string& root, const GpioChipQuery& given) {
  const GpioChipQuery& query = given ? given : QueryInPlace();
  const fs::path dev = (root.empty() ? fs::path("/") : fs::path(root)) / "dev";
  std::vector<GpioChip> chips;
  std::error_code ec;
  constexpr std::size_t kMostNames = 4096;
  std::size_t seen = 0;
  for (fs::directory_iterator it(dev, ec), end; !ec && it != end && seen < kMostNames;
       it.increment(ec), ++seen) {
    const int n = corvlink::NumberAfter(it->path().filename().string(), "gpiochip");
    if (n < 0) continue;
    GpioChip chip;
    chip.number = n;
    chip.error = query(it->path().string(), chip.info, chip.ioctl_failed);
    chips.push_back(chip);
  }
  std::sort(chips.begin(), chips.end(),
            [](const GpioChip& a, const GpioChip& b) { return a.number < b.number; });
  return chips;
}

std::string GpioPortSetting(const GpioChip& chip) { return "gpio:" + chip.device(); }

std::string GpioChipLabel(const GpioChip& chip) {
  const std::string name = "gpiochip" + std::to_string(chip.number);
  if (chip.error != 0) return name + " (GPIO)";
  return name + " " + chip.info.label + " (" + std::to_string(chip.info.lines) + " lines)";
}

std::string DescribeGpioChips(const std::vector<GpioChip>& chips) {
  std::ostringstream out;
  for (const GpioChip& chip : chips) {
    const std::string dev = chip.device();
    out << "gpiochip" << chip.number << ": GPIO chip";
    if (chip.error == 0) {
      out << " " << chip.info.label << ", " << chip.info.lines << " lines";
      if (RaspberryPiHeader(chip.info)) out << " (a Raspberry Pi's 40-pin header)";
      out << "\n";
    } else if (chip.ioctl_failed) {
      out << ", but it gives no chip information (" << std::strerror(chip.error)
          << "): it may not be a GPIO chip\n";
    } else if (chip.error == EACCES || chip.error == EPERM) {
      out << "\n  " << dev << ": this user may not open it (" << std::strerror(chip.error)
          << "): join the gpio group (sudo adduser $USER gpio, then log in again), or give a "
             "group of yours the chips with a udev rule (docs/adapters.md)\n";
    } else {
      out << "\n  " << dev << ": cannot be opened (" << std::strerror(chip.error) << ")\n";
    }
    const std::string setting = GpioPortSetting(chip);
    out << "  CORVLINK_PORT=" << setting << " (or " << flag::kPort << " " << setting
        << ") drives the adapter on it with the Raspberry Pi line map: D0-D5 on GPIO 17, 27, 22, "
           "23, 24, 25, BUSY on GPIO 4; d0=N ... d5=N, busy=N and invert change it\n";
    if (chip.error == 0 && chip.info.lines <= HighestDefaultLine()) {
      out << "  it has lines 0 to " << (chip.info.lines == 0 ? 0 : chip.info.lines - 1)
          << " only, so the default map does not fit: give every signal a line of this chip\n";
    }
  }
  return out.str();
}

}  // namespace corvane
