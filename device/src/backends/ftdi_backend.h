// The FTDI backend: the adapter on an FTDI chip's eight bit-bang pins, in synchronous bit-bang
// mode, every line byte and every wait made of bytes that the chip puts on its pins at its own
// clock.
//
// The protocol's bytes are queued, each line byte mapped onto the pins; a wait of n turns is the
// last byte repeated for as many byte periods as the turns stand for (pacing.h), the programming
// pulse included. The queue goes to the chip where the protocol needs the part's answer (Flush:
// the end of a read frame, the idle byte, a line test's read), in one round trip: transfers
// written back to back, the bytes the chip sampled read back. A programming pulse, from the byte
// that completes Begin Programming to the rising clock that starts End Programming, always lies
// inside the first bytes of a round trip that fit the chip's buffer, so that no late host and no
// full USB can stretch it: the chip runs dry, if ever, only between commands.
//
// The chip samples its pins before it puts each byte on them, so the input that belongs to a byte
// is in the sample of the byte after it: SampleIn notes the position of the next byte, and a
// Flush whose queue ends there sends the last byte once more.
#pragma once

#include <memory>

#include "../pacing.h"
#include "../port_backend.h"
#include "ftdi_calls.h"
#include "port_setting.h"

namespace corvlink {

// Counts of what the backend sent, for the benchmark and the tests.
struct FtdiTraffic {
  std::uint64_t bytes = 0;        // bytes put on the pins
  std::uint64_t round_trips = 0;  // exchanges the host waited for
  std::uint64_t transfers = 0;    // USB writes
};

class FtdiBackend final : public PortBackend {
 public:
  // `calls` stays the backend's; `pacing` (may be null: the counting loop's nominal turn) says
  // what a wait count stands for. `expected` is the chip a simulated cable is known to be, for
  // LineByteNs before the first Open; kUnknown for a real device.
  FtdiBackend(const FtdiOptions& options, std::unique_ptr<FtdiCalls> calls, const Pacing* pacing,
              FtdiChip expected = FtdiChip::kUnknown);
  ~FtdiBackend() override;
  FtdiBackend(const FtdiBackend&) = delete;
  FtdiBackend& operator=(const FtdiBackend&) = delete;

  OpenResult Open(int port) override;
  void PortOut(std::uint16_t address, std::uint8_t value) override;
  // Sends what is queued and one more byte, and gives the input as the chip sampled it then.
  std::uint8_t PortIn(std::uint16_t address) override;
  void SampleIn(std::uint16_t address, std::uint8_t* slot) override;
  void Flush() override;
  void WaitCount(std::int32_t count) override;
  void Pulse(std::int32_t count) override;
  std::uint64_t LineByteNs() const override;
  std::int64_t WaitBytes(std::int32_t count) const override;

  const FtdiTraffic& traffic() const { return traffic_; }
  FtdiCalls& calls() { return *calls_; }

 private:
  struct Sample {
    std::size_t index;  // the byte whose read-back holds the input
    std::uint8_t* slot;
  };
  struct Span {
    std::size_t first;  // the byte that begins the pulse
    std::size_t last;   // the byte that ends it
  };

  OpenResult Start(int port);
  std::uint8_t Pins(std::uint8_t line) const;
  std::uint8_t StatusFrom(std::uint8_t pins) const;
  void Fail(const FtdiStatus& status);
  void Exchange(std::size_t begin, std::size_t end, std::size_t cut, std::vector<std::uint8_t>& in);
  void Close();

  const FtdiOptions options_;
  std::unique_ptr<FtdiCalls> calls_;
  const Pacing* pacing_;
  FtdiChip chip_;
  bool open_ = false;
  OpenResult error_;  // once failed, every Open answers this
  std::string device_name_;
  int port_ = 0;
  std::uint8_t output_mask_ = 0;
  std::uint8_t last_line_ = 0;
  std::uint8_t input_mask_ = 0x80;  // the status bit the protocol reads, for the port opened

  std::vector<std::uint8_t> queue_;
  std::size_t last_out_ = 0;  // the position of the last PortOut's byte
  std::vector<Sample> samples_;
  std::vector<Span> spans_;
  bool in_pulse_ = false;  // a pulse waited, its ending rising clock not yet queued
  FtdiTraffic traffic_;
};

// The backend of CORVLINK_PORT=ftdi:... on libftdi.
std::unique_ptr<PortBackend> MakeFtdiBackend(const FtdiOptions& options, Pacing* pacing);

// Why no device answers to `options` among `found`, or the one it names (its index in `found`).
struct FtdiPick {
  int index = -1;
  OpenResult error;
};
FtdiPick PickFtdiDevice(const FtdiOptions& options, const std::vector<FtdiDevice>& found);

// The CORVLINK_PORT that drives `device` when `found` is the whole list (a serial number when it
// has one that no other device shares, else its bus path).
std::string FtdiPortSetting(const FtdiDevice& device, const std::vector<FtdiDevice>& found);

}  // namespace corvlink
