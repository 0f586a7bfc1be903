// The library's only contact with the hardware: one byte out, one byte in, and a pause.
// The protocol is written against this interface; each backend implements it once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvlink {

// The I/O address of a port value: its low 16 bits, as the protocol addresses the registers.
constexpr std::uint16_t IoAddress(std::int32_t port) {
  return static_cast<std::uint16_t>(port & 0xFFFF);
}

// Outcome of making a backend ready for a port address: a WriterPortOpen code and its reason.
struct OpenResult {
  int code = 0;        // kPortOpenOk or another kPort... code of corvlink.h
  std::string reason;  // one line naming the cause and the fix; empty when code is 0

  static OpenResult Ok() { return {}; }
  bool ok() const { return code == 0; }
};

class PortBackend {
 public:
  virtual ~PortBackend() = default;

  // Makes the backend ready to drive the port whose data register is at `port`. Called before
  // the first access on that port, and again when the port changes; must be cheap to repeat.
  virtual OpenResult Open(int port) = 0;

  // Writes one byte to the I/O address at once, unbuffered, in program order.
  virtual void PortOut(std::uint16_t address, std::uint8_t value) = 0;

  // Reads the present value of the I/O address.
  virtual std::uint8_t PortIn(std::uint16_t address) = 0;

  // Reads the input at this point of the line sequence into *slot. A backend that drives its
  // lines at once reads it now, as PortIn. One that queues its bytes for a clock of its own (an
  // FTDI cable) fills the slot from what its chip sampled at that point of the byte stream, at
  // the latest in the next Flush; until then the caller must not look at it.
  virtual void SampleIn(std::uint16_t address, std::uint8_t* slot) { *slot = PortIn(address); }

  // Puts every queued byte on the lines and fills every slot given to SampleIn since the last
  // Flush: said where the protocol needs the part's answer, and with the idle byte. A backend that
  // drives at once has nothing queued.
  virtual void Flush() {}

  // For a backend whose lines are set by a clock of its own rather than by the host: the length
  // of one byte on the lines in nanoseconds (0: the host times the waits, the default), and how
  // many bytes a wait of `count` becomes there. The process's port stamps its trace and measures
  // the programming pulses by them.
  virtual std::uint64_t LineByteNs() const { return 0; }
  virtual std::int64_t WaitBytes(std::int32_t /*count*/) const { return 0; }

  // Pauses for `count` turns of the counting loop (internal/count_loop.h), or for what they stand
  // for once a program has set its TimingCount (pacing.h); no port is touched.
  virtual void WaitCount(std::int32_t count) = 0;

  // The programming pulse between Begin and End Programming: a wait like any other, which the
  // process's port also times.
  virtual void Pulse(std::int32_t count) { WaitCount(count); }

  // The width of the pulse just given as the backend itself accounts for it, in nanoseconds:
  // nothing for a backend whose pulses the process's port times on the monotonic clock (every
  // one but a simulated part that stretches its pulses, whose waits take no real time).
  virtual std::optional<std::uint64_t> ModelPulseNs() const { return std::nullopt; }

  // Said before a span of `count` turns of waits (with the accesses between them) whose timing
  // matters most: a programming cycle's Begin Programming, pulse and the first clock of End
  // Programming. A port whose waits take real time may first pause until a moment clear of the
  // stalls it has seen recur (stall_watch.h); the part does not mind a pause between commands.
  // Nothing goes to the lines or to the trace. By default nothing happens.
  virtual void QuietSpan(std::int32_t /*count*/) {}
};

}  // namespace corvlink
