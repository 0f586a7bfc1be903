// The library's state for one process, as one object: the port its setting names (made at the
// first device call), what a TimingCount stands for, the bit wait, how words are programmed, and
// the programming pulses measured. The exported functions are each one call into the process's
// context; a test makes contexts of its own, which share nothing with it or with each other.
//
// The device calls, WriterPortOpen and WriterPortSelect are made from one thread at a time, as the
// protocol needs; the settings (timing, bit wait, overprogramming) may be told from any thread.
// Nothing is thrown out of a member: an operation that cannot run reads as a dead port.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "operations.h"
#include "pacing.h"
#include "process_ids.h"
#include "process_port.h"
#include "pulse_log.h"

namespace corvlink {

class Context {
 public:
  using Backends = ProcessPort::Backends;

  // The exported functions' context: CORVLINK_PORT and CORVLINK_TRACE as they are when the port
  // is first needed.
  static Context& Process();

  // A context whose setting and trace come from CORVLINK_PORT and CORVLINK_TRACE when its port is
  // first needed.
  Context() noexcept;
  // A context of its own: `setting` as CORVLINK_PORT gives it, `trace` the trace file (empty: no
  // trace); nothing is read or made before the first device call.
  Context(std::string setting, std::string trace, Backends backends,
          const ProcessIds& ids = CurrentProcessIds());
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  // The port goes first (a simulated part saved, its lock released), then the trace.
  ~Context();

  // The functions of corvlink.h, with their arguments and results.
  int ElseCheck(int port, int timing) noexcept;
  int RomCodeWrite(int mode, int port, int word, int timing) noexcept;
  int RomCodeRead(int port, int timing) noexcept;
  int ConfigWrite(int port, int config, int timing) noexcept;
  int ConfigRead(int port, int timing) noexcept;
  void IdAddressSet(int port, int timing) noexcept;
  void WriterInit(int port) noexcept;
  void WriterModeSet(int port) noexcept;
  int WriterPortOpen(int port, char* reason, int size) noexcept;
  int WriterPortSelect(const char* setting) noexcept;
  int WriterLineSet(int port, int line_byte) noexcept;
  int WriterTimingSet(int timing) noexcept;
  int WriterBitWaitSet(int microseconds) noexcept;
  int WriterOverprogramSet(int on) noexcept;
  int WriterPulseStat(int figure) noexcept;
  // WriterPartSelect: the part of part_list.h that `name` names, for the operations that follow
  // (and the simulated part of a port made after it whose setting names none); 0, or -1 and
  // nothing changed. SelectPart: any description (a test's own).
  int WriterPartSelect(const char* name) noexcept;
  void SelectPart(const PartDescription& part) noexcept;
  const PartDescription& part() const { return *part_.load(); }
  // MakeParity of the part programmed.
  int MakeParity(int word) const noexcept;

  // The port, made at the first call from the setting in force.
  ProcessPort& port();
  Pacing& pacing() { return pacing_; }

 private:
  // The port opened for `port`, as every device call needs it.
  PortBackend& PortFor(int port);
  operations::Choices Choices() const;

  // nullopt: the environment's variable, read when the port is made.
  std::optional<std::string> setting_;
  std::optional<std::string> trace_;
  Backends backends_ = Backends::kAny;
  ProcessIds ids_ = CurrentProcessIds();

  Pacing pacing_;
  PulseLog pulses_;
  std::atomic<int> overprogram_{0};
  std::atomic<int> bit_wait_us_{kDefaultBitWaitUs};
  std::atomic<const PartDescription*> part_{&kPic16c715};
  // Last: it refers to the pacing and the pulse log, and goes before them.
  std::unique_ptr<ProcessPort> port_;
};

}  // namespace corvlink
