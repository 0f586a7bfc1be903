// A simulated part for the runs, in the test's own process: the library's static core (the
// device operations over the simulated adapter and part) behind the runs' Device interface, with
// the line trace the library writes for CORVLINK_TRACE. Each test makes its own, on a part file of
// its own, so the tests of one process do not share a port, in whatever order they run.
#pragma once

#include <corvlink.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "backends/sim_backend.h"
#include "device.h"
#include "operations.h"
#include "pacing.h"
#include "port_backend.h"
#include "port_setting.h"
#include "pulse_log.h"
#include "signalling.h"
#include "trace.h"

namespace corvane_tests {

namespace ops = corvlink::operations;

// The simulated adapter as the library's process port drives it: every access and wait goes to
// the trace, the pulses to the pulse log, and while the port cannot be driven writes do nothing
// and reads give 0xFF.
class TracedSimPort final : public corvlink::PortBackend {
 public:
  TracedSimPort(const std::string& setting, const std::string& trace_path) {
    const corvlink::ParsedPortSetting parsed = corvlink::ParsePortSetting(setting.c_str());
    if (!trace_path.empty()) {
      const bool counted_waits = parsed.setting && !parsed.setting->sim.realtime;
      trace_ = corvlink::OpenTrace(
          trace_path, counted_waits ? corvlink::TraceTime::kModel : corvlink::TraceTime::kSteady,
          setting_);
    }
    if (!parsed.setting) {
      if (setting_.ok()) setting_ = {kPortBadSetting, parsed.error};
      return;
    }
    if (parsed.setting->kind != corvlink::PortSetting::Kind::kSim) {
      // Tests never drive a real port.
      if (setting_.ok()) setting_ = {kPortUnsupported, "the tests drive only the simulated part"};
      return;
    }
    backend_ = corvlink::MakeSimBackend(parsed.setting->path, parsed.setting->sim, trace_.get());
  }

  // The part's memory is saved first, then the trace is flushed and closed.
  ~TracedSimPort() override { backend_.reset(); }

  corvlink::OpenResult Open(int port) override {
    if (!setting_.ok()) {
      open_result_ = setting_;
    } else if (backend_ == nullptr) {
      open_result_ = {kPortSystemError, "no port backend could be made"};
    } else {
      open_result_ = backend_->Open(port);
    }
    return open_result_;
  }

  void PortOut(std::uint16_t address, std::uint8_t value) override {
    if (trace_ != nullptr) trace_->Out(address, value);
    if (open_result_.ok() && backend_ != nullptr) backend_->PortOut(address, value);
    if (value == kLineIdle && trace_ != nullptr) trace_->Flush();
  }

  std::uint8_t PortIn(std::uint16_t address) override {
    const std::uint8_t value =
        open_result_.ok() && backend_ != nullptr ? backend_->PortIn(address) : 0xFF;
    if (trace_ != nullptr) trace_->In(address, value);
    return value;
  }

  void WaitCount(std::int32_t count) override {
    if (trace_ != nullptr) trace_->Wait(count);
    if (backend_ != nullptr) backend_->WaitCount(count);
  }

  void Pulse(std::int32_t count) override {
    if (trace_ != nullptr) trace_->Wait(count);
    const std::uint64_t start = corvlink::MonotonicNs();
    if (backend_ != nullptr) backend_->WaitCount(count);
    const std::uint64_t width = corvlink::MonotonicNs() - start;
    pulses.Add(width);
    if (trace_ != nullptr) trace_->PulseWidth(width);
  }

  corvlink::PulseLog pulses;

 private:
  std::unique_ptr<corvlink::PortBackend> backend_;
  corvlink::OpenResult setting_;
  std::unique_ptr<corvlink::TraceWriter> trace_;
  corvlink::OpenResult open_result_{-1, "the port was not opened"};
};

class SimDevice final : public corvane::Device {
 public:
  // `setting` as CORVLINK_PORT would give it ("sim:FILE[,OPTION]..."); `trace`, when not empty,
  // the trace file. Nothing is read or made before the first device call.
  SimDevice(std::string setting, std::string trace)
      : setting_text_(std::move(setting)), trace_path_(std::move(trace)) {}

  // Another setting, as long as no device call was made.
  void SetPortSetting(std::string setting) { setting_text_ = std::move(setting); }

  int MakeParity(int word) override { return ops::MakeParity(word); }
  int ElseCheck(int port, int timing) override { return ops::ElseCheck(Port(port), port, timing); }
  int RomCodeWrite(int mode, int port, int word, int timing) override {
    return ops::RomCodeWrite(Port(port), mode, port, word, timing, Algorithm());
  }
  int RomCodeRead(int port, int timing) override {
    return ops::RomCodeRead(Port(port), port, timing);
  }
  int ConfigWrite(int port, int config, int timing) override {
    return ops::ConfigWrite(Port(port), port, config, timing, Algorithm());
  }
  int ConfigRead(int port, int timing) override {
    return ops::ConfigRead(Port(port), port, timing);
  }
  void IdAddressSet(int port, int timing) override { ops::IdAddressSet(Port(port), port, timing); }
  void WriterInit(int port) override { ops::WriterInit(Port(port), port); }
  void WriterModeSet(int port) override { ops::WriterModeSet(Port(port), port); }

  int WriterPortOpen(int port, char* reason, int size) override {
    const corvlink::OpenResult r = Traced().Open(port);
    if (reason != nullptr && size > 0) {
      const std::size_t n = std::min(r.reason.size(), static_cast<std::size_t>(size - 1));
      std::memcpy(reason, r.reason.data(), n);
      reason[n] = '\0';
    }
    return r.code;
  }

  int WriterLineSet(int port, int line_byte) override {
    namespace sig = corvlink::signalling;
    if (std::find(sig::kLineBytes.begin(), sig::kLineBytes.end(), line_byte) ==
        sig::kLineBytes.end()) {
      return -1;
    }
    corvlink::PortBackend& io = Port(port);
    io.PortOut(static_cast<std::uint16_t>(port & 0xFFFF), static_cast<std::uint8_t>(line_byte));
    return io.PortIn(static_cast<std::uint16_t>(sig::InputRegister(port) & 0xFFFF));
  }

  int WriterTimingSet(int timing) override { return corvlink::SetWaitTiming(timing); }

  int WriterOverprogramSet(int on) override {
    const int before = overprogram_ ? 1 : 0;
    overprogram_ = on != 0;
    return before;
  }

  int WriterPulseStat(int figure) override {
    using Figure = corvlink::PulseLog::Figure;
    constexpr Figure kFigures[] = {Figure::kCount, Figure::kShortest, Figure::kMedian,
                                   Figure::kLongest, Figure::kP99};
    if (figure < 0 || figure > kPulseClear) return -1;
    corvlink::PulseLog& pulses = Traced().pulses;
    std::uint64_t value = 0;
    if (figure == kPulseClear) {
      value = pulses.size();
      pulses.Clear();
    } else {
      value = pulses.Get(kFigures[figure]);
    }
    return static_cast<int>(std::min<std::uint64_t>(value, INT_MAX));
  }

 private:
  // Made at the first device call, as the library makes its process port.
  TracedSimPort& Traced() {
    if (port_ == nullptr) port_ = std::make_unique<TracedSimPort>(setting_text_, trace_path_);
    return *port_;
  }
  // Opened for `port` before every device call, as the exported functions do.
  corvlink::PortBackend& Port(int port) {
    TracedSimPort& p = Traced();
    p.Open(port);
    return p;
  }
  ops::Algorithm Algorithm() const {
    return overprogram_ ? ops::Algorithm::kOverprogram : ops::Algorithm::kPlain;
  }

  std::string setting_text_;
  std::string trace_path_;
  bool overprogram_ = false;
  std::unique_ptr<TracedSimPort> port_;
};

}  // namespace corvane_tests
