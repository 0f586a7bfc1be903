#include "gpio_backend.h"

#include <fcntl.h>
#include <linux/gpio.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "../signalling.h"
#include "corvlink.h"
#include "hex_text.h"

namespace corvlink {
namespace {

constexpr std::uint8_t kDeadInput = 0xFF;
constexpr std::uint64_t kOutputMask = (1u << GpioLineMap::kOutputs) - 1;
constexpr std::uint64_t kInputBit = std::uint64_t{1} << GpioLineMap::kInput;

constexpr const char* kListChips = "list the chips with corvane-cli ports (or ls /dev/gpiochip*)";
constexpr const char* kJoinGpio =
    "join the gpio group, which owns the chips on Raspberry Pi OS (sudo adduser $USER gpio, then "
    "log in again); elsewhere give a group of yours the chips with a udev rule such as "
    "SUBSYSTEM==\"gpio\", KERNEL==\"gpiochip*\", GROUP=\"gpio\", MODE=\"0660\" in "
    "/etc/udev/rules.d/60-gpio.rules";

const char* const kSignalNames[GpioLineMap::kSignals] = {
    "D0 (DB-25 pin 2)", "D1 (pin 3)", "D2 (pin 4)",   "D3 (pin 5)",
    "D4 (pin 6)",       "D5 (pin 7)", "BUSY (pin 11)"};

std::string Text(const char* field, std::size_t size) {
  return std::string(field, strnlen(field, size));
}

class GpioBackend final : public PortBackend {
 public:
  GpioBackend(std::string chip, const GpioLineMap& lines, SystemCalls& sys, Pacing* pacing,
              GpioWaits waits)
      : chip_(std::move(chip)), lines_(lines), sys_(sys), pacing_(pacing), waits_(waits) {}

  ~GpioBackend() override { Release(); }

  GpioBackend(const GpioBackend&) = delete;
  GpioBackend& operator=(const GpioBackend&) = delete;

  OpenResult Open(int port) override {
    open_ = false;
    if (!failure_.ok()) return failure_;
    // A request that failed is made again at the next Open, so that a line freed or a group joined
    // meanwhile works without a restart. A request, once made, is kept.
    if (request_fd_ < 0) {
      if (OpenResult r = Request(); !r.ok()) return r;
    }
    data_ = IoAddress(port);
    input_ = IoAddress(signalling::InputRegister(port));
    input_mask_ = signalling::InputMask(port);
    open_ = true;
    return OpenResult::Ok();
  }

  void PortOut(std::uint16_t address, std::uint8_t value) override {
    if (!open_) return;
    if (address != data_) {
      return Fail("a write to I/O address " + HexText(address) + " (not the data register " +
                  HexText(data_) + ") was refused");
    }
    if (const int e = SetLines(value); e != 0) Fail("GPIO_V2_LINE_SET_VALUES_IOCTL", e);
  }

  // The input line as the parallel port's status register would show it: the port's input bit
  // reads 0 for a 1 from the part (the hardware inversion of BUSY), every other bit 1, as the
  // status lines the adapter leaves open read.
  std::uint8_t PortIn(std::uint16_t address) override {
    if (!open_) return kDeadInput;
    if (address != input_) {
      Fail("a read of I/O address " + HexText(address) + " (not the input register " +
           HexText(input_) + ") was refused");
      return kDeadInput;
    }
    gpio_v2_line_values values{};
    values.mask = kInputBit;
    if (const int e = sys_.Ioctl(request_fd_, GPIO_V2_LINE_GET_VALUES_IOCTL, &values); e != 0) {
      Fail("GPIO_V2_LINE_GET_VALUES_IOCTL", e);
      return kDeadInput;
    }
    const bool high = (values.bits & kInputBit) != 0;
    const bool one = high != lines_.invert_input;
    return static_cast<std::uint8_t>(one ? ~input_mask_ : 0xFF);
  }

  void WaitCount(std::int32_t count) override {
    if (waits_ == GpioWaits::kHost) Pause(pacing_, count);
  }

 private:
  int SetLines(std::uint8_t value) {
    gpio_v2_line_values values{};
    values.bits = value & kOutputMask;
    values.mask = kOutputMask;
    const int e = sys_.Ioctl(request_fd_, GPIO_V2_LINE_SET_VALUES_IOCTL, &values);
    if (e == 0) idle_ = value == kLineIdle;
    return e;
  }

  OpenResult Request() {
    int chip = -1;
    if (const int e = sys_.Open(chip_, O_RDWR | O_CLOEXEC, chip); e != 0) return OpenError(e);
    OpenResult r = RequestOn(chip);
    if (sys_.Close(chip) != 0) {
      // The chip's descriptor is not needed once the lines are requested; the request keeps its
      // own. Whatever close answers, the descriptor is gone.
    }
    return r;
  }

  OpenResult RequestOn(int chip) {
    gpiochip_info info{};
    if (const int e = sys_.Ioctl(chip, GPIO_GET_CHIPINFO_IOCTL, &info); e != 0) {
      if (e == ENOTTY || e == EINVAL) {
        return {kPortNoDevice, chip_ + " is not a GPIO chip (GPIO_GET_CHIPINFO_IOCTL: " +
                                   ErrnoText(e) + "): name a /dev/gpiochipN; " + kListChips};
      }
      return {kPortSystemError,
              "reading " + chip_ + "'s chip information failed (" + ErrnoText(e) + ")"};
    }
    const std::string label = Text(info.label, sizeof info.label);
    for (int s = 0; s < GpioLineMap::kSignals; ++s) {
      const unsigned offset = lines_.offsets[static_cast<std::size_t>(s)];
      if (offset >= info.lines) {
        return {kPortBadSetting,
                "line " + std::to_string(offset) + " for " + kSignalNames[s] + " is beyond " +
                    chip_ + " (" + label + "), which has lines 0 to " +
                    std::to_string(info.lines == 0 ? 0 : info.lines - 1) +
                    ": give the line map's offsets on this chip, or name the chip that carries "
                    "the header's pins; " +
                    kListChips};
      }
    }
    for (int s = 0; s < GpioLineMap::kSignals; ++s) {
      if (OpenResult r = CheckFree(chip, s); !r.ok()) return r;
    }

    gpio_v2_line_request request{};
    for (int s = 0; s < GpioLineMap::kSignals; ++s) {
      request.offsets[s] = lines_.offsets[static_cast<std::size_t>(s)];
    }
    std::strncpy(request.consumer, kGpioConsumer, sizeof request.consumer - 1);
    request.num_lines = GpioLineMap::kSignals;
    request.config.flags = GPIO_V2_LINE_FLAG_INPUT;
    request.config.num_attrs = 2;
    request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_FLAGS;
    request.config.attrs[0].attr.flags = GPIO_V2_LINE_FLAG_OUTPUT;
    request.config.attrs[0].mask = kOutputMask;
    // The outputs come up holding the idle byte: the part is off from the first moment.
    request.config.attrs[1].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
    request.config.attrs[1].attr.values = kLineIdle & kOutputMask;
    request.config.attrs[1].mask = kOutputMask;
    if (const int e = sys_.Ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request); e != 0) {
      if (e == EBUSY) {
        // Taken between the check and the request: name the taker if it can be seen.
        for (int s = 0; s < GpioLineMap::kSignals; ++s) {
          if (OpenResult r = CheckFree(chip, s); !r.ok()) return r;
        }
        return {kPortBusy, "a line of " + chip_ + " is in use by another program (" + ErrnoText(e) +
                               "): " + kFreeIt};
      }
      if (e == EACCES || e == EPERM) return NoPermission("GPIO_V2_GET_LINE_IOCTL", e);
      return {kPortSystemError,
              "requesting the adapter's lines on " + chip_ + " failed (" + ErrnoText(e) + ")"};
    }
    request_fd_ = request.fd;
    idle_ = true;
    return OpenResult::Ok();
  }

  // Whether signal `s`'s line is free; the consumer that holds it when it is not.
  OpenResult CheckFree(int chip, int s) {
    gpio_v2_line_info info{};
    info.offset = lines_.offsets[static_cast<std::size_t>(s)];
    if (const int e = sys_.Ioctl(chip, GPIO_V2_GET_LINEINFO_IOCTL, &info); e != 0) {
      if (e == ENOTTY || e == EINVAL) {
        return {kPortUnsupported, "the kernel does not answer the GPIO v2 line calls on " + chip_ +
                                      " (GPIO_V2_GET_LINEINFO_IOCTL: " + ErrnoText(e) +
                                      "): it needs Linux 5.10 or later"};
      }
      return {kPortSystemError, "reading line " + std::to_string(info.offset) + " of " + chip_ +
                                    " failed (" + ErrnoText(e) + ")"};
    }
    if ((info.flags & GPIO_V2_LINE_FLAG_USED) == 0) return OpenResult::Ok();
    const std::string consumer = Text(info.consumer, sizeof info.consumer);
    const std::string name = Text(info.name, sizeof info.name);
    return {kPortBusy,
            "line " + std::to_string(info.offset) + (name.empty() ? "" : " (" + name + ")") +
                " of " + chip_ + " for " + kSignalNames[s] + " is in use by " +
                (consumer.empty() ? std::string("an unnamed consumer") : "\"" + consumer + "\"") +
                ": " + kFreeIt};
  }

  static constexpr const char* kFreeIt =
      "stop the program or driver that holds it (gpioinfo names the consumers; a device-tree "
      "overlay such as w1-gpio or a serial console takes lines for good), or move the signal to a "
      "free line with the line map";

  OpenResult OpenError(int e) {
    const std::string call = " (open: " + ErrnoText(e) + ")";
    switch (e) {
      case ENOENT:
      case ENODEV:
      case ENXIO:
        return {kPortNoDevice, "no GPIO chip " + chip_ + call + ": " + kListChips};
      case EACCES:
      case EPERM:
        return NoPermission("open", e);
      case EBUSY:
        return {kPortBusy, chip_ + " is busy" + call};
      default:
        return {kPortSystemError, "opening " + chip_ + " failed" + call};
    }
  }

  OpenResult NoPermission(const char* step, int e) {
    return {kPortNoPermission, "no permission to use " + chip_ + " (" + step + ": " + ErrnoText(e) +
                                   "): " + kJoinGpio};
  }

  void Fail(const char* step, int e) {
    Fail(std::string(step) + " on " + chip_ + " failed mid-run (" + ErrnoText(e) + ")");
  }

  // From here on nothing is driven: the lines are set idle if they still can be and released,
  // and the next Open says why.
  void Fail(const std::string& what) {
    failure_ = {kPortSystemError,
                what +
                    "; the adapter's lines were released and the part was left in an unknown "
                    "state: check the adapter and its wiring, then restart the program"};
    open_ = false;
    Release();
  }

  void Release() {
    if (request_fd_ < 0) return;
    if (!idle_ && SetLines(kLineIdle) != 0) {
      // The lines are released below whatever this answers; what they do then is the driver's.
    }
    if (sys_.Close(request_fd_) != 0) {
      // The descriptor, and with it the request, is gone whatever close answers.
    }
    request_fd_ = -1;
  }

  const std::string chip_;
  const GpioLineMap lines_;
  SystemCalls& sys_;
  Pacing* pacing_;
  const GpioWaits waits_;
  int request_fd_ = -1;  // the line request while >= 0
  bool open_ = false;    // the last Open succeeded and nothing has failed since
  bool idle_ = false;    // the lines hold the idle byte
  std::uint16_t data_ = 0;
  std::uint16_t input_ = 0;
  std::uint8_t input_mask_ = 0;
  OpenResult failure_;
};

}  // namespace

std::unique_ptr<PortBackend> MakeGpioBackend(const std::string& chip, const GpioLineMap& lines,
                                             SystemCalls& sys, Pacing* pacing, GpioWaits waits) {
  return std::make_unique<GpioBackend>(chip, lines, sys, pacing, waits);
}

}  // namespace corvlink
