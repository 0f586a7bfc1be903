#include "ftdi_standin.h"

#include <memory>

#include "../trace.h"
#include "corvlink.h"
#include "ftdi_backend.h"
#include "input_line.h"
#include "sim_backend.h"

namespace corvlink {

FtdiStandIn::FtdiStandIn(FtdiChip chip, const FtdiOptions& wiring) : chip_(chip), wiring_(wiring) {
  FtdiDevice d;
  d.vendor = 0x0403;
  d.product = chip == FtdiChip::kFt232r ? 0x6001 : chip == FtdiChip::kFt2232h ? 0x6010 : 0x6014;
  d.description = std::string("simulated ") + ChipTimes(chip).name;
  d.serial = "CORVSIM1";
  d.bus_path = "sim";
  d.node = "(simulated)";
  d.chip = chip;
  devices.push_back(d);
}

void FtdiStandIn::Attach(PortBackend* adapter, int port) {
  adapter_ = adapter;
  port_ = port;
}

FtdiStatus FtdiStandIn::Find(std::vector<FtdiDevice>& found) {
  if (!find_status.ok()) return find_status;
  found = devices;
  return FtdiStatus::Ok();
}

FtdiStatus FtdiStandIn::Open(const FtdiDevice& /*device*/, FtdiChip& chip) {
  if (!open_status.ok()) return open_status;
  if (gone_) return {FtdiStatus::Error::kGone, "LIBUSB_ERROR_NO_DEVICE"};
  ++opens;
  open_ = true;
  chip = chip_;
  return FtdiStatus::Ok();
}

FtdiStatus FtdiStandIn::Configure(std::uint8_t mask, std::uint32_t hz) {
  if (!open_) return {FtdiStatus::Error::kOther, "not open"};
  if (!configure_status.ok()) return configure_status;
  output_mask = mask;
  clock_hz = hz;
  return FtdiStatus::Ok();
}

// The input pin as the adapter drives it; every other pin that is no output reads high.
std::uint8_t FtdiStandIn::SamplePins() {
  std::uint8_t pins = static_cast<std::uint8_t>((pins_ & output_mask) | ~output_mask);
  if (adapter_ != nullptr && line_known_) {
    const std::uint8_t status = adapter_->PortIn(InputRegister(port_));
    const bool one = (status & InputMask(port_)) == 0;  // the adapter's BUSY, as the PC inverts it
    const bool level = wiring_.input_high ? one : !one;
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << wiring_.pins[6]);
    pins = static_cast<std::uint8_t>(level ? (pins | bit) : (pins & ~bit));
  }
  return pins;
}

void FtdiStandIn::Apply(std::uint8_t pins) {
  pins_ = pins;
  std::uint8_t line = 0;
  for (int bit = 0; bit < 6; ++bit) {
    if ((pins & output_mask & (1u << wiring_.pins[bit])) != 0)
      line |= static_cast<std::uint8_t>(1u << bit);
  }
  if (adapter_ != nullptr && (!line_known_ || line != line_)) {
    adapter_->PortOut(static_cast<std::uint16_t>(port_), line);
  }
  line_ = line;
  line_known_ = true;
}

FtdiStatus FtdiStandIn::Exchange(const std::vector<std::vector<std::uint8_t>>& list,
                                 std::uint8_t* in) {
  if (!open_ || gone_) return {FtdiStatus::Error::kGone, "LIBUSB_ERROR_NO_DEVICE"};
  const std::uint64_t byte_ns = clock_hz == 0 ? 1000 : 1'000'000'000ull / clock_hz;
  const std::size_t buffer = ChipTimes(chip_).buffer;
  ++round_trips;
  now_ns_ += kDryNs;  // the host's turn: the chip holds its pins meanwhile
  std::size_t k = 0;
  for (const std::vector<std::uint8_t>& transfer : list) {
    ++transfers;
    longest_transfer = std::max(longest_transfer, transfer.size());
    if (&transfer != &list.front()) now_ns_ += kDryNs;
    for (std::size_t i = 0; i < transfer.size(); ++i) {
      if (i > 0 && buffer > 0 && i % buffer == 0) now_ns_ += kDryNs;
      if (unplug_after_bytes >= 0 && static_cast<std::int64_t>(bytes) >= unplug_after_bytes) {
        gone_ = true;
        open_ = false;
        return {FtdiStatus::Error::kGone, "LIBUSB_ERROR_NO_DEVICE"};
      }
      in[k++] = SamplePins();
      Apply(transfer[i]);
      if (record) sent.push_back({transfer[i], now_ns_});
      ++bytes;
      now_ns_ += byte_ns;
    }
  }
  return FtdiStatus::Ok();
}

void FtdiStandIn::Close() {
  if (open_) ++closes;
  open_ = false;
}

namespace {

// The simulated part behind the stand-in: its file is the simulated part's, opened (locked, read)
// before the cable, so that its errors are the first Open's answer.
class SimCableBackend final : public PortBackend {
 public:
  SimCableBackend(const std::string& file, const SimOptions& options, TraceSink* trace,
                  Pacing* pacing) {
    const FtdiChip chip =
        options.cable == SimCable::kFt232h ? FtdiChip::kFt232h : FtdiChip::kFt232r;
    auto standin = std::make_unique<FtdiStandIn>(chip, options.ftdi);
    standin->unplug_after_bytes = options.unplug_after_bytes;
    standin_ = standin.get();
    part_ = MakeSimBackend(file, options, trace, pacing, [s = standin_] { return s->now_ns(); });
    standin_->Attach(part_.get(), kDefaultAdapterPort);
    ftdi_ = std::make_unique<FtdiBackend>(options.ftdi, std::move(standin), pacing, chip);
  }
  // The cable lets go first (the part switched off through it), then the part saves its memory.
  ~SimCableBackend() override {
    ftdi_.reset();
    part_.reset();
  }
  SimCableBackend(const SimCableBackend&) = delete;
  SimCableBackend& operator=(const SimCableBackend&) = delete;

  OpenResult Open(int port) override {
    OpenResult part = part_->Open(port);
    if (!part.ok()) return part;
    standin_->Attach(part_.get(), port);
    return ftdi_->Open(port);
  }
  void PortOut(std::uint16_t address, std::uint8_t value) override {
    ftdi_->PortOut(address, value);
  }
  std::uint8_t PortIn(std::uint16_t address) override { return ftdi_->PortIn(address); }
  void SampleIn(std::uint16_t address, std::uint8_t* slot) override {
    ftdi_->SampleIn(address, slot);
  }
  void Flush() override { ftdi_->Flush(); }
  void WaitCount(std::int32_t count) override { ftdi_->WaitCount(count); }
  void Pulse(std::int32_t count) override { ftdi_->Pulse(count); }
  std::uint64_t LineByteNs() const override { return ftdi_->LineByteNs(); }
  std::int64_t WaitBytes(std::int32_t count) const override { return ftdi_->WaitBytes(count); }

 private:
  FtdiStandIn* standin_ = nullptr;  // owned by ftdi_
  std::unique_ptr<PortBackend> part_;
  std::unique_ptr<FtdiBackend> ftdi_;
};

}  // namespace

std::unique_ptr<PortBackend> MakeSimCableBackend(const std::string& file, const SimOptions& options,
                                                 TraceSink* trace, Pacing* pacing) {
  return std::make_unique<SimCableBackend>(file, options, trace, pacing);
}

}  // namespace corvlink
