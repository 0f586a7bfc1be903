// The process's port: the backend named by CORVLINK_PORT, chosen once, behind the trace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cpu_pin.h"
#include "port_backend.h"
#include "process_ids.h"
#include "pulse_log.h"
#include "trace.h"

namespace corvlink {

class ProcessPort final : public PortBackend {
 public:
  // The process's own, for the exported functions: reads CORVLINK_PORT and CORVLINK_TRACE at the
  // first call.
  static ProcessPort& Instance();

  // Which backends a port may make: any, or only the simulated part (a program's tests, which
  // must never drive a real port; any other setting is refused as unsupported).
  enum class Backends { kAny, kSimulatedOnly };

  // A port of its own, from CORVLINK_PORT and CORVLINK_TRACE as they are now.
  ProcessPort();
  // A port of its own from a setting as CORVLINK_PORT gives it and a trace file (null or empty:
  // no trace). A process that runs setuid or setgid (`ids`) opens no trace file and no simulated
  // part's file, whose paths any user could choose: the port is refused with the reason.
  ProcessPort(const char* setting, const char* trace, Backends backends,
              const ProcessIds& ids = CurrentProcessIds());
  ProcessPort(const ProcessPort&) = delete;
  ProcessPort& operator=(const ProcessPort&) = delete;

  // Makes the backend ready for `port`; backends keep their answer, so this is cheap to repeat.
  // Once a write to the trace has failed, answers that (the port itself stays driven).
  OpenResult Open(int port) override;

  // Device calls go through here: opens for `port` if needed, then forwards. While the port
  // cannot be driven, writes do nothing and reads give 0xFF, which the protocol reads as zeros, so
  // a dead port never looks like an erased or a programmed part. When the backend's waits take
  // real time, the calling thread is held on its processor (cpu_pin.h) from the write of mode
  // entry (0x10) to that of the idle byte, so no pulse is moved to another one in its middle.
  void PortOut(std::uint16_t address, std::uint8_t value) override;
  std::uint8_t PortIn(std::uint16_t address) override;
  void WaitCount(std::int32_t count) override;
  // The pulse wait, timed on the monotonic clock: each width goes to the pulse log and the trace.
  void Pulse(std::int32_t count) override;
  // Waits for a moment clear of recurring stalls when the backend's waits take real time (every
  // backend but a simulated part without `realtime`).
  void QuietSpan(std::int32_t count) override;

  PulseLog& pulses() { return pulses_; }

  ~ProcessPort() override;

 private:
  std::unique_ptr<PortBackend> backend_;
  OpenResult setting_;  // a malformed CORVLINK_PORT or CORVLINK_TRACE, kept for every Open
  std::unique_ptr<TraceWriter> trace_;  // null without CORVLINK_TRACE
  std::string trace_path_;
  OpenResult open_result_{-1, "the port was not opened"};  // until the first Open
  bool real_waits_ = false;
  CpuPin pin_{RealScheduler()};
  PulseLog pulses_;
};

// Makes the process's port ready for a device call on `port` and returns it.
PortBackend& PortFor(int port);

// WriterPortOpen's answer from an open result: the code, and the reason copied into
// reason[0..size-1], NUL-terminated when size > 0.
int ReportOpen(const OpenResult& result, char* reason, int size);

}  // namespace corvlink
