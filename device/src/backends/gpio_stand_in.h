// A GPIO chip that is no hardware: the kernel's side of the GPIO character device, as the GPIO
// backend reaches it through SystemCalls, with a port backend (a simulated part) wired to its
// lines as the adapter would be. The simulated cable (CORVLINK_PORT=sim:FILE,cable=gpio) runs the
// real GPIO backend on it, and the tests judge the backend's traffic by what the part makes of it.
//
// Wiring: the lines the map gives for D0-D5 make up the byte the part sees on its data register,
// each change of them one PortOut; the BUSY line reads the part's answer on its input bit, turned
// back from the status register's inversion (and inverted once more with the map's invert, as an
// inverting buffer would be). The chip answers the calls a line request makes: chip info, v2 line
// info, v2 line request, and the request's get and set of values; it refuses, as the kernel does,
// values set on an input line and any call on a descriptor it did not give.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../port_backend.h"
#include "port_setting.h"
#include "system_calls.h"

namespace corvlink {

// As many lines as the kernel takes in one request (GPIO_V2_LINES_MAX).
inline constexpr unsigned kStandInLinesMax = 64;

class GpioChipStandIn final : public SystemCalls {
 public:
  static constexpr int kChipFd = 41;
  static constexpr int kRequestFd = 42;

  // `part` is wired to the lines of `lines` (it outlives the chip); the chip answers on `path`.
  GpioChipStandIn(std::string path, PortBackend& part, const GpioLineMap& lines,
                  unsigned line_count = 54, std::string label = "corvane-gpio-stand-in");

  // The port address the part is driven with: its data register and input register.
  void SetPort(int port);

  // What a test may change: errors for open and for any request, lines another consumer holds.
  std::map<std::string, int> open_errors;     // by path
  std::map<unsigned long, int> ioctl_errors;  // by request; answered before anything else
  std::map<unsigned, std::string> used_by;    // line offset -> consumer
  // Called with each byte the part receives, as it receives it.
  std::function<void(std::uint8_t)> on_byte;

  // What the backend did: whether its lines are requested now, and descriptors still open.
  bool requested() const { return request_open_; }
  int open_descriptors() const { return (chip_open_ ? 1 : 0) + (request_open_ ? 1 : 0); }
  // The byte the lines held when they were requested (before any set of values).
  int initial_byte() const { return initial_byte_; }
  const std::string& consumer() const { return consumer_; }

  int Open(const std::string& path, int flags, int& fd) override;
  int Close(int fd) override;
  int Ioctl(int fd, unsigned long request, void* arg) override;
  bool PortIoAvailable() const override { return false; }
  int Ioperm(unsigned long, unsigned long, bool) override;
  void Outb(std::uint16_t, std::uint8_t) override {}
  std::uint8_t Inb(std::uint16_t) override { return 0xFF; }
  int ReadTextFile(const std::string&, std::string&) override;
  int ListDirectory(const std::string&, std::vector<std::string>&) override;

 private:
  int ChipCall(unsigned long request, void* arg);
  int RequestCall(unsigned long request, void* arg);

  const std::string path_;
  PortBackend& part_;
  const GpioLineMap lines_;
  const unsigned line_count_;
  const std::string label_;
  std::uint16_t data_ = 0;
  std::uint16_t input_ = 0;
  std::uint8_t input_mask_ = 0x80;
  bool chip_open_ = false;
  bool request_open_ = false;
  std::uint64_t outputs_ = 0;  // request-index bits that are outputs
  std::uint64_t levels_ = 0;   // request-index bits: the output lines' levels
  int initial_byte_ = -1;
  std::string consumer_;
  std::array<unsigned, kStandInLinesMax> requested_offsets_{};
  unsigned requested_count_ = 0;
};

}  // namespace corvlink
