// The port a context drives: the backend its setting names, behind the trace.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cpu_pin.h"
#include "pacing.h"
#include "port_backend.h"
#include "port_setting.h"
#include "process_ids.h"
#include "pulse_log.h"
#include "trace.h"

namespace corvlink {

// The port of a context (context.h): the backend its setting names, behind the trace. The
// backend may be replaced between runs (Select); the trace, the pacing and the pulse log stay.
class ProcessPort final : public PortBackend {
 public:
  // Which backends a port may make: any, or only the simulated part (a program's tests, which
  // must never drive a real port; any other setting is refused as unsupported).
  enum class Backends { kAny, kSimulatedOnly };

  // A port from a setting as CORVLINK_PORT gives it and a trace file (null or empty: no trace).
  // Its waits go by `pacing` and its programming pulses are noted in `pulses`, which outlive it.
  // A process that runs setuid or setgid (`ids`) opens no trace file and no simulated part's
  // file, whose paths any user could choose: the port is refused with the reason.
  // A simulated part whose setting names no part is `part` as it stands when the backend is made.
  ProcessPort(const char* setting, const char* trace, Backends backends, Pacing& pacing,
              PulseLog& pulses, const ProcessIds& ids = CurrentProcessIds(),
              const std::atomic<const PartDescription*>* part = nullptr);
  ProcessPort(const ProcessPort&) = delete;
  ProcessPort& operator=(const ProcessPort&) = delete;

  // Makes the backend ready for `port`; backends keep their answer, so this is cheap to repeat.
  // Once a write to the trace has failed, answers that (the port itself stays driven).
  OpenResult Open(int port) override;

  // Another setting in place of the one in force: a part left switched on is switched off first
  // (the idle byte, traced like any other), then the backend goes (a simulated part saves its
  // memory and releases its lock; ppdev releases the device), and the new one is made, to be
  // opened by the next Open. Returns what the setting itself gives: Ok, or the code and reason
  // that every Open then answers until another setting is selected (a malformed one, a simulated
  // part in a setuid process, a real port where only the simulated part may be driven); no
  // backend is then kept at all. The trace goes on in the same file.
  OpenResult Select(const char* setting);
  // Why a parsed setting gives no backend for a port that may make `backends` in a process with
  // `ids`; Ok when it gives one (which may still fail to open).
  static OpenResult Refusal(const ParsedPortSetting& parsed, Backends backends,
                            const ProcessIds& ids);

  // Device calls go through here: opens for `port` if needed, then forwards. While the port
  // cannot be driven, writes do nothing and reads give 0xFF, which the protocol reads as zeros, so
  // a dead port never looks like an erased or a programmed part. When the backend's waits take
  // real time, the calling thread is held on its processor (cpu_pin.h) from the write of mode
  // entry (0x10) to that of the idle byte, so no pulse is moved to another one in its middle.
  void PortOut(std::uint16_t address, std::uint8_t value) override;
  std::uint8_t PortIn(std::uint16_t address) override;
  // A backend that queues its bytes fills the sample at the next Flush; the trace keeps program
  // order, its lines from the first such sample to the Flush written once the values are known.
  void SampleIn(std::uint16_t address, std::uint8_t* slot) override;
  void Flush() override;
  void WaitCount(std::int32_t count) override;
  // The pulse wait, timed on the monotonic clock, or as the backend accounts for it when it does
  // (for a backend with a line clock, the bytes it becomes at that clock; ModelPulseNs): each
  // width goes to the pulse log and the trace.
  void Pulse(std::int32_t count) override;
  // Waits for a moment clear of recurring stalls when the backend's waits take real time (every
  // backend but a simulated part without `realtime`).
  void QuietSpan(std::int32_t count) override;

  ~ProcessPort() override;

 private:
  // Makes the backend of a parsed setting, or keeps why it cannot be made in setting_.
  void Choose(const ParsedPortSetting& parsed);

  // A trace line held back until the samples of a queuing backend are known.
  struct HeldLine {
    enum class Kind { kOut, kIn, kWait, kPulse } kind;
    std::uint16_t address = 0;
    std::uint8_t value = 0;
    const std::uint8_t* slot = nullptr;  // kIn: the sample, filled by the backend's Flush
    std::int64_t number = 0;             // kWait: the count; kPulse: the width in ns
  };
  bool Holding() const { return !held_.empty(); }
  void WriteHeld();

  const Backends backends_;
  const ProcessIds ids_;
  Pacing& pacing_;
  PulseLog& pulses_;
  const std::atomic<const PartDescription*>* part_;
  std::unique_ptr<PortBackend> backend_;
  OpenResult trace_error_;  // a trace that could not be opened (or may not be), for every Open
  OpenResult setting_;      // a setting that gives no backend, for every Open until replaced
  std::unique_ptr<TraceWriter> trace_;  // null without CORVLINK_TRACE
  std::string trace_path_;
  OpenResult open_result_{-1, "the port was not opened"};  // until the first Open
  bool real_waits_ = false;
  bool lines_on_ = false;  // a byte other than the idle one was the last written
  std::uint16_t last_address_ = 0;
  CpuPin pin_{RealScheduler()};
  std::vector<HeldLine> held_;
};

// WriterPortOpen's answer from an open result: the code, and the reason copied into
// reason[0..size-1], NUL-terminated when size > 0.
int ReportOpen(const OpenResult& result, char* reason, int size);

}  // namespace corvlink
