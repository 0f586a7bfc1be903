// The line trace as a Value Change Dump (CORVLINK_TRACE=FILE.vcd), for GTKWave or PulseView.
//
// Signals, scope "adapter", all 1 bit but the last:
//   supply       the lines ask for the supply: bit 5 of the data register clear (only the idle
//                byte sets bit 5)
//   vpp          programming voltage, bit 3
//   clock        bit 1 (the part's RB6)
//   data_out     bit 0 (RB7 as the host drives it)
//   read_enable  bit 2
//   data_in      the part's data line as the host reads it: the input bit inverted back, so 1 is
//                a 1 from the part. Changes only when the input register is read
//   data_register  the whole byte, 8 bits
// Everything is x until the first write.
//
// Time is in nanoseconds. With TraceTime::kSteady the stamps come from the steady clock, counted
// from the opening of the trace: each write at the moment it is made, each read just after it.
// With TraceTime::kModel (a simulated part whose waits take no time) they come from a nominal
// account: every port access takes kAccessNs, and a wait of N turns takes N x kTurnNs, so a
// change made by a write is stamped at the start of that write's access. Behind a cable with a
// clock of its own (SetLineClock) the account is that clock's: a write is one byte on the lines,
// a wait the bytes it becomes, a read none (the chip samples as it clocks).
//
// The file is rewritten at each opening (a VCD holds one run), flushed with Flush, and ends with a
// last time stamp when the trace is closed, so the final state has a length. Comments go into
// the change section as $comment blocks.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pacing.h"
#include "trace.h"

namespace corvlink {

class VcdTrace final : public TraceWriter {
 public:
  // The nominal account of TraceTime::kModel: about one ISA-bus I/O cycle per access, and the
  // nominal turn of the counting loop (pacing.h; a current PC calibrates a TimingCount near 10000
  // turns per 100 us), so a calibrated count gives bit waits and a programming pulse of roughly
  // their real length.
  static constexpr std::uint64_t kAccessNs = 1000;
  static constexpr std::uint64_t kTurnNs = kNominalTurnNs;

  // Nanoseconds from any origin, never going back.
  using Clock = std::function<std::uint64_t()>;

  explicit VcdTrace(TraceTime time);
  // Steady stamps from the caller's clock (for tests).
  explicit VcdTrace(Clock clock);
  ~VcdTrace() override;
  VcdTrace(const VcdTrace&) = delete;
  VcdTrace& operator=(const VcdTrace&) = delete;

  // Creates or empties `path` and writes the header; on failure returns a reason naming the file
  // and the system error.
  OpenResult Open(const std::string& path);
  bool is_open() const { return file_ != nullptr; }

  void Out(std::uint16_t address, std::uint8_t value) override;
  void In(std::uint16_t address, std::uint8_t value) override;
  void Wait(std::int32_t count) override;
  void Comment(std::string_view text) override;
  void SetLineClock(const PortBackend* clocked) override;
  void Flush() override;
  int write_error() const override { return error_; }

 private:
  enum Index { kSupply, kVpp, kClock, kDataOut, kReadEnable, kDataIn, kRegister, kCount };

  std::uint64_t Now() const;
  void Spend(std::uint64_t ns);
  // A time stamp line, once per instant and never going back.
  void Stamp(std::uint64_t t);
  void Change(Index index, int value, std::uint64_t t);

  const bool model_;
  Clock clock_;
  std::unique_ptr<char[]> buffer_;  // before file_: it outlives the closing
  std::FILE* file_ = nullptr;
  int error_ = 0;             // of the first failed write
  std::uint64_t origin_ = 0;  // steady: the clock at the opening
  std::uint64_t now_ = 0;     // model: the account so far
  std::uint64_t stamped_ = 0;
  bool wrote_stamp_ = false;
  bool written_ = false;
  const PortBackend* clocked_ = nullptr;  // the cable whose clock stamps the account, if any
  std::int32_t data_register_ = 0;        // the port address last written
  std::array<int, kCount> last_{-1, -1, -1, -1, -1, -1, -1};  // -1: x
};

}  // namespace corvlink
