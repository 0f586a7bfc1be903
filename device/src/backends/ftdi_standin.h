// A stand-in for an FTDI chip behind libftdi's calls, with the adapter (any PortBackend that takes
// the parallel port's line bytes: the simulated part) on its pins. It keeps the chip's own time:
// every byte lasts one period of the bit-bang clock, and the chip runs dry, holding its pins,
// wherever a real one may: between round trips, between transfers, and after every buffer's worth
// of bytes within a transfer (USB cannot be relied on to refill it in time). So a pulse that the
// backend lets stretch shows up stretched, in the part's own clock.
//
// In synchronous bit-bang mode the chip samples its pins before it puts each byte on them, and the
// stand-in does the same. The simulated cable (CORVLINK_PORT=sim:FILE,cable=...) and the tests run
// the real FTDI backend against it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../port_backend.h"
#include "ftdi_calls.h"
#include "port_addresses.h"
#include "port_setting.h"

namespace corvlink {

class FtdiStandIn final : public FtdiCalls {
 public:
  // A byte as the chip put it on its pins, and when (ns of the chip's time).
  struct Sent {
    std::uint8_t pins;
    std::uint64_t at_ns;
  };

  // How long the chip holds its pins when it runs dry: a USB frame, a late host.
  static constexpr std::uint64_t kDryNs = 1'000'000;

  // `chip` is what it answers at Open; `wiring` how the adapter sits on its pins (the same map
  // the backend is given, unless a test wires it otherwise).
  FtdiStandIn(FtdiChip chip, const FtdiOptions& wiring);

  // The adapter on the pins, and the port address its line bytes go to. Not owned.
  void Attach(PortBackend* adapter, int port);
  // The chip's time, for the simulated part's clock.
  std::uint64_t now_ns() const { return now_ns_; }

  // What Find gives; by default one device of the chip's kind.
  std::vector<FtdiDevice> devices;
  // Failures to give: at Find, at Open, at Configure, and once this many bytes have been put on the
  // pins (the cable unplugged in the middle of a run); -1 never.
  FtdiStatus find_status;
  FtdiStatus open_status;
  FtdiStatus configure_status;
  std::int64_t unplug_after_bytes = -1;
  // Keeps every byte in `sent` when set.
  bool record = false;
  std::vector<Sent> sent;
  // What the backend asked for.
  int opens = 0;
  int closes = 0;
  std::uint8_t output_mask = 0;
  std::uint32_t clock_hz = 0;
  std::uint64_t round_trips = 0;
  std::uint64_t transfers = 0;
  std::uint64_t bytes = 0;
  std::size_t longest_transfer = 0;

  FtdiStatus Find(std::vector<FtdiDevice>& found) override;
  FtdiStatus Open(const FtdiDevice& device, FtdiChip& chip) override;
  FtdiStatus Configure(std::uint8_t mask, std::uint32_t hz) override;
  FtdiStatus Exchange(const std::vector<std::vector<std::uint8_t>>& transfers,
                      std::uint8_t* in) override;
  void Close() override;

 private:
  std::uint8_t SamplePins();
  void Apply(std::uint8_t pins);

  const FtdiChip chip_;
  const FtdiOptions wiring_;
  PortBackend* adapter_ = nullptr;
  int port_ = kDefaultAdapterPort;
  bool open_ = false;
  bool gone_ = false;
  std::uint8_t pins_ = 0xFF;  // outputs as last put; inputs read high (the chip's pull-ups)
  std::uint8_t line_ = 0;     // the line byte last given to the adapter
  bool line_known_ = false;
  std::uint64_t now_ns_ = 0;
};

// The simulated cable: the simulated part (its file, options and lock as sim:FILE gives them) on
// the pins of a stand-in `chip`, driven by the real FTDI backend.
std::unique_ptr<PortBackend> MakeSimCableBackend(const std::string& file, const SimOptions& options,
                                                 class TraceSink* trace, class Pacing* pacing);

}  // namespace corvlink
