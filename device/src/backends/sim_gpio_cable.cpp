#include "sim_gpio_cable.h"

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
        gpio_(MakeGpioBackend(kSimGpioChip, s.lines, chip_, pacing, GpioWaits::kNone)) {}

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
