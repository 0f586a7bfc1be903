#include "sim_gpio_cable.h"

#include <linux/gpio.h>

#include <cerrno>
#include <cstdint>

#include "gpio_backend.h"
#include "gpio_stand_in.h"
#include "sim_backend.h"

namespace corvlink {
namespace {

class SimGpioCable final : public PortBackend {
 public:
  SimGpioCable(const PortSetting& s, TraceSink* trace, Pacing* pacing)
      : part_(MakeSimBackend(s.path, s.sim, trace, pacing)),
        chip_(kSimGpioChip, *part_, s.lines),
        // The part keeps the time (counted, or for real with `realtime`), so the backend adds no
        // wait of its own.
        gpio_(MakeGpioBackend(kSimGpioChip, s.lines, chip_, pacing, GpioWaits::kNone)) {
    if (s.unplug_after > 0) {
      // From the change after the last one on, every call fails as on a chip that is gone.
      chip_.on_byte = [this, left = s.unplug_after](std::uint8_t) mutable {
        if (--left > 0) return;
        for (const unsigned long call :
             {GPIO_V2_LINE_SET_VALUES_IOCTL, GPIO_V2_LINE_GET_VALUES_IOCTL, GPIO_GET_CHIPINFO_IOCTL,
              GPIO_V2_GET_LINEINFO_IOCTL, GPIO_V2_GET_LINE_IOCTL}) {
          chip_.ioctl_errors[call] = ENODEV;
        }
        chip_.open_errors[kSimGpioChip] = ENOENT;
      };
    }
  }

  // The backend goes first: it puts the idle byte on the lines and releases them, and the part
  // then saves its memory as it goes.
  ~SimGpioCable() override { gpio_.reset(); }

  OpenResult Open(int port) override {
    if (OpenResult r = part_->Open(port); !r.ok()) return r;
    chip_.SetPort(port);
    return gpio_->Open(port);
  }

  void PortOut(std::uint16_t address, std::uint8_t value) override {
    gpio_->PortOut(address, value);
  }
  std::uint8_t PortIn(std::uint16_t address) override { return gpio_->PortIn(address); }
  void WaitCount(std::int32_t count) override {
    gpio_->WaitCount(count);
    part_->WaitCount(count);
  }

 private:
  std::unique_ptr<PortBackend> part_;
  GpioChipStandIn chip_;
  std::unique_ptr<PortBackend> gpio_;
};

}  // namespace

std::unique_ptr<PortBackend> MakeSimGpioCable(const PortSetting& setting, TraceSink* trace,
                                              Pacing* pacing) {
  return std::make_unique<SimGpioCable>(setting, trace, pacing);
}

}  // namespace corvlink
