#include "process_port.h"

#include <algorithm>
#include <cstring>

#include "backends/ftdi_standin.h"
#include "backends/sim_backend.h"
#if defined(CORVLINK_HAVE_FTDI)
#include "backends/ftdi_backend.h"
#endif
#include "corvlink.h"
#include "pacing.h"
#include "port_setting.h"
#if defined(__linux__)
#include "backends/gpio_backend.h"
#include "backends/hardware_backends.h"
#include "backends/sim_gpio_cable.h"
#endif

namespace corvlink {
namespace {

constexpr std::uint8_t kDeadPortInput = 0xFF;

std::unique_ptr<PortBackend> MakeBackend(const PortSetting& s, TraceSink* trace, Pacing& pacing,
                                         [[maybe_unused]] OpenResult& error) {
  switch (s.kind) {
    case PortSetting::Kind::kSim:
      if (s.sim.cable == SimCable::kGpio) {
#if defined(__linux__)
        return MakeSimGpioCable(s, trace, &pacing);
#else
        error = {kPortUnsupported, "this build has no GPIO backend; drop cable=gpio"};
        return nullptr;
#endif
      }
      if (IsFtdiCable(s.sim.cable)) {
        return MakeSimCableBackend(s.path, s.sim, trace, &pacing);
      }
      return MakeSimBackend(s.path, s.sim, trace, &pacing);
#if defined(CORVLINK_HAVE_FTDI)
    case PortSetting::Kind::kFtdi:
      return MakeFtdiBackend(s.ftdi, &pacing);
#else
    case PortSetting::Kind::kFtdi:
      error = {kPortUnsupported,
               "this build has no FTDI backend (libftdi1 was not found when it was built)"};
      return nullptr;
#endif
#if defined(__linux__)
    case PortSetting::Kind::kGpio:
      return MakeGpioBackend(s.path, s.lines, RealSystemCalls(), &pacing);
    case PortSetting::Kind::kAuto:
      return MakeAutoBackend(RealSystemCalls(), PortLocking::kLock, &pacing);
    case PortSetting::Kind::kDirect:
      return MakeDirectBackend(RealSystemCalls(), PortLocking::kLock, &pacing);
    case PortSetting::Kind::kPpdev:
      return MakePpdevBackend(s.path, RealSystemCalls(), &pacing);
#else
    default:
      error = {kPortUnsupported,
               "this build drives no real parallel port or GPIO chip; set CORVLINK_PORT=sim:FILE "
               "for the simulated part"};
      return nullptr;
#endif
  }
  return nullptr;
}

// Why a setuid or setgid process takes no file that its environment names.
OpenResult SetIdRefusal() {
  return {kPortBadSetting,
          "this program runs setuid or setgid (its real and effective user or group ids "
          "differ), and then takes no file from CORVLINK_TRACE or CORVLINK_PORT=sim:, "
          "which any user could name; remove the setuid bit: for the port use ppdev and "
          "the lp group (sudo adduser $USER lp), or run the program as root"};
}

}  // namespace

ProcessPort::ProcessPort(const char* setting, const char* trace, Backends backends, Pacing& pacing,
                         PulseLog& pulses, const ProcessIds& ids,
                         const std::atomic<const PartDescription*>* part)
    : backends_(backends), ids_(ids), pacing_(pacing), pulses_(pulses), part_(part) {
  const ParsedPortSetting parsed = ParsePortSetting(setting);
  if (trace != nullptr && *trace != '\0') {
    if (RunsSetId(ids_)) {
      trace_error_ = SetIdRefusal();
      return;
    }
    // A simulated part whose waits take no time has no clock worth reading: its waveform is
    // stamped from its own account instead.
    const bool counted_waits = parsed.setting && !parsed.setting->WaitsTakeTime();
    trace_ = OpenTrace(trace, counted_waits ? TraceTime::kModel : TraceTime::kSteady, trace_error_);
    trace_path_ = trace;
  }
  Choose(parsed);
}

OpenResult ProcessPort::Refusal(const ParsedPortSetting& parsed, Backends backends,
                                const ProcessIds& ids) {
  if (!parsed.setting) return {kPortBadSetting, parsed.error};
  if (parsed.setting->kind == PortSetting::Kind::kSim && RunsSetId(ids)) return SetIdRefusal();
  if (backends == Backends::kSimulatedOnly && parsed.setting->kind != PortSetting::Kind::kSim) {
    return {kPortUnsupported, "only the simulated part may be driven here"};
  }
  return OpenResult::Ok();
}

void ProcessPort::Choose(const ParsedPortSetting& parsed) {
  real_waits_ = false;
  setting_ = Refusal(parsed, backends_, ids_);
  if (!setting_.ok()) return;
  real_waits_ = parsed.setting->WaitsTakeTime();
  PortSetting setting = *parsed.setting;
  // A simulated part is the part the library programs unless its setting names one.
  if (setting.kind == PortSetting::Kind::kSim && setting.sim.part == nullptr && part_ != nullptr) {
    setting.sim.part = part_->load();
  }
  backend_ = MakeBackend(setting, trace_.get(), pacing_, setting_);
  if (trace_ != nullptr) trace_->SetLineClock(backend_ != nullptr ? backend_.get() : nullptr);
}

OpenResult ProcessPort::Select(const char* setting) {
  const ParsedPortSetting parsed = ParsePortSetting(setting);
  if (lines_on_) PortOut(last_address_, kLineIdle);
  Flush();
  if (trace_ != nullptr) trace_->SetLineClock(nullptr);
  backend_.reset();
  open_result_ = {-1, "the port was not opened"};
  Choose(parsed);
  return setting_;
}

// The backend goes first (a simulated part saves its memory, ppdev releases the port), then the
// trace is flushed and closed by its own destructor.
ProcessPort::~ProcessPort() {
  WriteHeld();
  if (trace_ != nullptr) trace_->SetLineClock(nullptr);
  backend_.reset();
}

OpenResult ProcessPort::Open(int port) {
  if (!trace_error_.ok()) {
    open_result_ = trace_error_;
  } else if (!setting_.ok()) {
    open_result_ = setting_;
  } else if (backend_ == nullptr) {
    open_result_ = {kPortSystemError, "no port backend could be made"};
  } else {
    // Asked every time: a backend can fail later (a simulated part that cannot save its memory, a
    // device that went away), and from then on it must not be driven as if nothing happened.
    open_result_ = backend_->Open(port);
  }
  // A trace that could not be written is told to whoever asks, but the part is driven on: a run
  // is not broken off between its programming and its verify for the sake of the record.
  if (open_result_.ok() && trace_ != nullptr && trace_->write_error() != 0) {
    return TraceWriteFailure(trace_path_, trace_->write_error());
  }
  return open_result_;
}

void ProcessPort::PortOut(std::uint16_t address, std::uint8_t value) {
  // The run is held on one processor while the part is on, so that no pulse or bit wait is moved
  // in its middle; the two system calls come before the first clock. A simulated part whose waits
  // are only counted has nothing to hold.
  if (value == kLineModeEntry && real_waits_) pin_.Hold();
  if (Holding()) {
    held_.push_back({HeldLine::Kind::kOut, address, value, nullptr, 0});
  } else if (trace_ != nullptr) {
    trace_->Out(address, value);
  }
  if (open_result_.ok() && backend_ != nullptr) backend_->PortOut(address, value);
  lines_on_ = value != kLineIdle;
  last_address_ = address;
  if (value == kLineIdle) {
    pin_.Release();
    if (trace_ != nullptr && !Holding()) trace_->Flush();
  }
}

std::uint8_t ProcessPort::PortIn(std::uint16_t address) {
  const std::uint8_t value =
      open_result_.ok() && backend_ != nullptr ? backend_->PortIn(address) : kDeadPortInput;
  WriteHeld();  // a queuing backend has sent what it held to read the lines now
  if (trace_ != nullptr) trace_->In(address, value);
  return value;
}

void ProcessPort::SampleIn(std::uint16_t address, std::uint8_t* slot) {
  if (!open_result_.ok() || backend_ == nullptr) {
    *slot = kDeadPortInput;
  } else if (backend_->LineByteNs() != 0) {
    backend_->SampleIn(address, slot);
    if (trace_ != nullptr) held_.push_back({HeldLine::Kind::kIn, address, 0, slot, 0});
    return;
  } else {
    *slot = backend_->PortIn(address);
  }
  if (Holding()) {
    held_.push_back({HeldLine::Kind::kIn, address, *slot, nullptr, 0});
  } else if (trace_ != nullptr) {
    trace_->In(address, *slot);
  }
}

void ProcessPort::Flush() {
  if (open_result_.ok() && backend_ != nullptr) backend_->Flush();
  WriteHeld();
}

void ProcessPort::WriteHeld() {
  if (held_.empty()) return;
  for (const HeldLine& line : held_) {
    if (trace_ == nullptr) break;
    switch (line.kind) {
      case HeldLine::Kind::kOut:
        trace_->Out(line.address, line.value);
        break;
      case HeldLine::Kind::kIn:
        trace_->In(line.address, line.slot != nullptr ? *line.slot : line.value);
        break;
      case HeldLine::Kind::kWait:
        trace_->Wait(static_cast<std::int32_t>(line.number));
        break;
      case HeldLine::Kind::kPulse:
        trace_->PulseWidth(static_cast<std::uint64_t>(line.number));
        break;
    }
  }
  held_.clear();
  if (trace_ != nullptr && !lines_on_) trace_->Flush();
}

void ProcessPort::WaitCount(std::int32_t count) {
  if (Holding()) {
    held_.push_back({HeldLine::Kind::kWait, 0, 0, nullptr, count});
  } else if (trace_ != nullptr) {
    trace_->Wait(count);
  }
  if (backend_ != nullptr) {
    backend_->WaitCount(count);
  }
}

void ProcessPort::Pulse(std::int32_t count) {
  if (Holding()) {
    held_.push_back({HeldLine::Kind::kWait, 0, 0, nullptr, count});
  } else if (trace_ != nullptr) {
    trace_->Wait(count);
  }
  std::uint64_t width = 0;
  if (backend_ != nullptr && backend_->LineByteNs() != 0) {
    // The pulse is so many bytes at the cable's clock, however late the host sends them.
    backend_->Pulse(count);
    width = static_cast<std::uint64_t>(std::max<std::int64_t>(backend_->WaitBytes(count), 0)) *
            backend_->LineByteNs();
  } else {
    const std::uint64_t start = MonotonicNs();
    if (backend_ != nullptr) backend_->Pulse(count);
    width = MonotonicNs() - start;
    if (backend_ != nullptr) width = backend_->ModelPulseNs().value_or(width);
  }
  pulses_.Add(width);
  if (Holding()) {
    held_.push_back({HeldLine::Kind::kPulse, 0, 0, nullptr, static_cast<std::int64_t>(width)});
  } else if (trace_ != nullptr) {
    trace_->PulseWidth(width);
  }
}

void ProcessPort::QuietSpan(std::int32_t count) {
  if (real_waits_ && backend_ != nullptr) pacing_.AwaitQuietSpan(count);
}

int ReportOpen(const OpenResult& result, char* reason, int size) {
  if (reason != nullptr && size > 0) {
    const std::size_t n = std::min(result.reason.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(reason, result.reason.data(), n);
    reason[n] = '\0';
  }
  return result.code;
}

}  // namespace corvlink
