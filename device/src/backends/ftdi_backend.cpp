#include "ftdi_backend.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "corvlink.h"
#include "input_line.h"

namespace corvlink {
namespace {

std::string Hex4(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
  return text;
}

// One device as the messages name it.
std::string Named(const FtdiDevice& d) {
  std::string name = Hex4(d.vendor) + ":" + Hex4(d.product);
  if (!d.description.empty()) name += " \"" + d.description + "\"";
  if (!d.serial.empty()) name += " serial " + d.serial;
  if (!d.bus_path.empty()) name += " on USB " + d.bus_path;
  return name;
}

std::string Listed(const std::vector<FtdiDevice>& found) {
  std::string list;
  for (const FtdiDevice& d : found) list += (list.empty() ? "" : "; ") + Named(d);
  return list;
}

constexpr const char* kSeePorts = " (corvane-cli ports lists them with the CORVLINK_PORT of each)";

}  // namespace

FtdiPick PickFtdiDevice(const FtdiOptions& options, const std::vector<FtdiDevice>& found) {
  using Which = FtdiOptions::Which;
  if (found.empty()) {
    return {-1,
            {kPortNoDevice,
             "no FTDI device is on the USB: plug the cable in (lsusb lists it as 0403:6001 for "
             "an FT232R, 0403:6014 for an FT232H, 0403:6010 for an FT2232H) or choose another "
             "port"}};
  }
  if (options.which == Which::kOnly || options.which == Which::kFirst) {
    if (found.size() > 1 && options.which == Which::kOnly) {
      return {-1,
              {kPortBadSetting,
               "several FTDI devices are on the USB (" + Listed(found) +
                   ") and CORVLINK_PORT=ftdi: names none: name one, as ftdi:serial=TEXT or "
                   "ftdi:bus=B-P, or take the first with ftdi:first" +
                   kSeePorts}};
    }
    return {0, {}};
  }
  for (std::size_t i = 0; i < found.size(); ++i) {
    const FtdiDevice& d = found[i];
    const bool match = (options.which == Which::kIds && d.vendor == options.vendor &&
                        d.product == options.product) ||
                       (options.which == Which::kSerial && d.serial == options.text) ||
                       (options.which == Which::kBus && d.bus_path == options.text);
    if (match) return {static_cast<int>(i), {}};
  }
  std::string wanted = options.which == Which::kIds
                           ? Hex4(options.vendor) + ":" + Hex4(options.product)
                       : options.which == Which::kSerial ? "serial " + options.text
                                                         : "on USB " + options.text;
  return {-1,
          {kPortNoDevice,
           "no FTDI device " + wanted + " is on the USB; there are: " + Listed(found) + kSeePorts}};
}

std::string FtdiPortSetting(const FtdiDevice& device, const std::vector<FtdiDevice>& found) {
  if (!device.serial.empty()) {
    const auto same = std::count_if(found.begin(), found.end(),
                                    [&](const FtdiDevice& d) { return d.serial == device.serial; });
    if (same == 1) return "ftdi:serial=" + device.serial;
  }
  if (!device.bus_path.empty()) return "ftdi:bus=" + device.bus_path;
  return found.size() == 1 ? "ftdi:" : "ftdi:first";
}

FtdiBackend::FtdiBackend(const FtdiOptions& options, std::unique_ptr<FtdiCalls> calls,
                         const Pacing* pacing, FtdiChip expected)
    : options_(options), calls_(std::move(calls)), pacing_(pacing), chip_(expected) {
  for (int line = 0; line < 6; ++line)
    output_mask_ |= static_cast<std::uint8_t>(1u << options_.pins[line]);
}

FtdiBackend::~FtdiBackend() {
  // The part switched off whatever the last run left, then the device let go.
  if (open_) {
    PortOut(static_cast<std::uint16_t>(port_), kLineIdle);
    Flush();
  }
  Close();
}

void FtdiBackend::Close() {
  if (calls_ != nullptr) calls_->Close();
  open_ = false;
}

std::uint8_t FtdiBackend::Pins(std::uint8_t line) const {
  std::uint8_t pins = 0;
  for (int bit = 0; bit < 6; ++bit) {
    if ((line & (1u << bit)) != 0) pins |= static_cast<std::uint8_t>(1u << options_.pins[bit]);
  }
  return pins;
}

// The status register the protocol reads: every bit 1 but the input bit, which is 0 for a 1
// from the part, as the parallel port's inverted BUSY gives it.
std::uint8_t FtdiBackend::StatusFrom(std::uint8_t pins) const {
  const bool level = ((pins >> options_.pins[6]) & 1) != 0;
  const bool one = options_.input_high ? level : !level;
  return one ? static_cast<std::uint8_t>(0xFF & ~input_mask_) : 0xFF;
}

std::uint64_t FtdiBackend::LineByteNs() const {
  // A cable that stopped answering makes no bytes: its waits and pulses last nothing, as a dead
  // port's, and no pulse width is made up for them.
  if (!error_.ok()) return 0;
  const std::uint32_t hz = ChipTimes(chip_).clock_hz;
  return hz == 0 ? 0 : 1'000'000'000ull / hz;
}

std::int64_t FtdiBackend::WaitBytes(std::int32_t count) const {
  const std::uint64_t byte_ns = LineByteNs();
  if (byte_ns == 0 || count <= 0) return 0;
  const std::uint64_t ns = CountStandsForNs(pacing_, count);
  return static_cast<std::int64_t>((ns + byte_ns / 2) / byte_ns);
}

void FtdiBackend::Fail(const FtdiStatus& status) {
  using Error = FtdiStatus::Error;
  if (status.error == Error::kGone || status.error == Error::kOther) {
    error_ = {kPortNoDevice, "the FTDI device " + device_name_ +
                                 " stopped answering during the run (" + status.text +
                                 "): the cable was unplugged or lost power; the part's state is "
                                 "unknown: plug the cable in and run again"};
  } else if (status.error == Error::kNoPermission) {
    error_ = {kPortNoPermission, "no permission to use the FTDI device " + device_name_ + " (" +
                                     status.text +
                                     "): install the udev rule 60-corvane-ftdi.rules (the "
                                     "corvane package puts it in /usr/lib/udev/rules.d) and join "
                                     "the plugdev group (sudo adduser $USER plugdev, then log in "
                                     "again), then plug the cable in again"};
  } else {
    error_ = {kPortBusy, "the FTDI device " + device_name_ + " is held by another program (" +
                             status.text + "): close it and run again"};
  }
  Close();
}

OpenResult FtdiBackend::Start(int port) {
  std::vector<FtdiDevice> found;
  const FtdiStatus listed = calls_->Find(found);
  if (!listed.ok()) {
    return {kPortSystemError, "the USB devices could not be listed (" + listed.text +
                                  "); check that /dev/bus/usb is there"};
  }
  const FtdiPick pick = PickFtdiDevice(options_, found);
  if (pick.index < 0) return pick.error;
  const FtdiDevice& device = found[static_cast<std::size_t>(pick.index)];
  device_name_ = Named(device);
  FtdiChip chip = FtdiChip::kUnknown;
  FtdiStatus status = calls_->Open(device, chip);
  if (!status.ok()) {
    Fail(status);
    OpenResult why = error_;
    error_ = {};  // the next Open tries again: the cable may be free or allowed by then
    if (status.error == FtdiStatus::Error::kGone || status.error == FtdiStatus::Error::kOther) {
      why = {kPortSystemError,
             "the FTDI device " + device_name_ + " could not be opened (" + status.text + ")"};
    }
    return why;
  }
  if (ChipTimes(chip).clock_hz == 0) {
    Close();
    return {kPortRefused, "the FTDI device " + device_name_ +
                              " is a chip this backend does not drive in synchronous bit-bang "
                              "mode; use an FT232R, FT232H or FT2232H cable"};
  }
  chip_ = chip;
  status = calls_->Configure(output_mask_, ChipTimes(chip_).clock_hz);
  if (!status.ok()) {
    // Nothing ran yet: the next Open tries again.
    Close();
    return {kPortSystemError, "the FTDI device " + device_name_ +
                                  " could not be put in synchronous bit-bang mode at " +
                                  std::to_string(ChipTimes(chip_).clock_hz) + " bytes a second (" +
                                  status.text + "): unplug the cable, plug it in again and retry"};
  }
  open_ = true;
  port_ = port;
  input_mask_ = InputMask(port);
  // The pins start in the idle state, before the first run touches them.
  PortOut(static_cast<std::uint16_t>(port), kLineIdle);
  Flush();
  if (!error_.ok()) return error_;
  return OpenResult::Ok();
}

OpenResult FtdiBackend::Open(int port) {
  if (!error_.ok()) return error_;
  if (!open_) return Start(port);
  port_ = port;
  input_mask_ = InputMask(port);
  return OpenResult::Ok();
}

void FtdiBackend::PortOut(std::uint16_t /*address*/, std::uint8_t value) {
  if (!open_) return;
  last_line_ = value;
  last_out_ = queue_.size();
  queue_.push_back(Pins(value));
  if (in_pulse_ && (value & kLineClock) != 0) {
    spans_.back().last = last_out_;
    in_pulse_ = false;
  }
}

void FtdiBackend::WaitCount(std::int32_t count) {
  if (!open_) return;
  const std::int64_t n = WaitBytes(count);
  if (n > 0) queue_.insert(queue_.end(), static_cast<std::size_t>(n), Pins(last_line_));
}

// The pulse begins with the byte that completed Begin Programming (the last one written) and
// ends with the next rising clock.
void FtdiBackend::Pulse(std::int32_t count) {
  if (!open_) return;
  spans_.push_back({last_out_, last_out_});
  in_pulse_ = true;
  WaitCount(count);
}

void FtdiBackend::SampleIn(std::uint16_t /*address*/, std::uint8_t* slot) {
  *slot = 0xFF;  // a dead cable's reads, as a dead port's
  if (!open_) return;
  samples_.push_back({queue_.size(), slot});
}

std::uint8_t FtdiBackend::PortIn(std::uint16_t address) {
  std::uint8_t value = 0xFF;
  SampleIn(address, &value);
  Flush();
  return value;
}

void FtdiBackend::Exchange(std::size_t begin, std::size_t end, std::size_t cut,
                           std::vector<std::uint8_t>& in) {
  if (begin >= end || !open_) return;
  std::vector<std::vector<std::uint8_t>> transfers;
  cut = std::clamp(cut, begin, end);
  if (cut > begin) transfers.emplace_back(queue_.begin() + begin, queue_.begin() + cut);
  if (end > cut) transfers.emplace_back(queue_.begin() + cut, queue_.begin() + end);
  const FtdiStatus status = calls_->Exchange(transfers, in.data() + begin);
  traffic_.round_trips += 1;
  traffic_.transfers += transfers.size();
  traffic_.bytes += end - begin;
  if (!status.ok()) {
    if (status.error == FtdiStatus::Error::kNoPermission ||
        status.error == FtdiStatus::Error::kBusy) {
      Fail({FtdiStatus::Error::kGone, status.text});
    } else {
      Fail(status);
    }
  }
}

void FtdiBackend::Flush() {
  if (!open_) {
    queue_.clear();
    samples_.clear();
    spans_.clear();
    in_pulse_ = false;
    return;
  }
  if (in_pulse_) {
    // A flush in the middle of a pulse (no rising clock yet) ends it with the queue.
    spans_.back().last = queue_.empty() ? 0 : queue_.size() - 1;
    in_pulse_ = false;
  }
  std::size_t need = 0;
  for (const Sample& s : samples_) need = std::max(need, s.index + 1);
  while (queue_.size() < need) queue_.push_back(Pins(last_line_));
  if (queue_.empty()) return;

  std::vector<std::uint8_t> in(queue_.size(), 0xFF);
  const std::size_t buffer = ChipTimes(chip_).buffer;
  std::size_t pos = 0;
  std::size_t cut = 0;  // the end of the transfer that holds the pulses of this round trip
  for (const Span& span : spans_) {
    if (span.last + 1 - pos > buffer && span.first > pos) {
      // The chip runs the bytes before the pulse dry first, so that the pulse starts a round trip
      // and lies within the bytes its buffer takes at once.
      Exchange(pos, span.first, cut, in);
      pos = span.first;
    }
    cut = span.last + 1;
  }
  Exchange(pos, queue_.size(), cut, in);

  for (const Sample& s : samples_) *s.slot = open_ ? StatusFrom(in[s.index]) : 0xFF;
  queue_.clear();
  samples_.clear();
  spans_.clear();
  last_out_ = 0;
}

#if defined(CORVLINK_HAVE_FTDI)
std::unique_ptr<PortBackend> MakeFtdiBackend(const FtdiOptions& options, Pacing* pacing) {
  return std::make_unique<FtdiBackend>(options, MakeRealFtdiCalls(), pacing);
}
#endif

}  // namespace corvlink
