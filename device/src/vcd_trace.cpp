#include "vcd_trace.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "corvlink.h"
#include "signalling.h"

namespace corvlink {
namespace {

struct Signal {
  char id;
  int width;
  const char* name;
};

// In the order of VcdTrace::Index.
constexpr std::array<Signal, 7> kSignals = {{
    {'s', 1, "supply"},
    {'v', 1, "vpp"},
    {'c', 1, "clock"},
    {'d', 1, "data_out"},
    {'r', 1, "read_enable"},
    {'i', 1, "data_in"},
    {'b', 8, "data_register"},
}};

std::uint64_t SteadyNs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

VcdTrace::VcdTrace(TraceTime time) : model_(time == TraceTime::kModel) {
  if (!model_) clock_ = SteadyNs;
}

VcdTrace::VcdTrace(Clock clock) : model_(false), clock_(std::move(clock)) {}

VcdTrace::~VcdTrace() {
  if (file_ == nullptr) return;
  Stamp(Now());
  std::fclose(file_);
}

OpenResult VcdTrace::Open(const std::string& path) {
  OpenResult error = OpenResult::Ok();
  file_ = OpenTraceFile(path, true, error);
  if (file_ == nullptr) return error;
  BufferTrace(file_, buffer_);
  if (!model_) origin_ = clock_();
  std::fputs("$version corvlink line trace $end\n", file_);
  if (model_) {
    std::fprintf(file_,
                 "$comment time: the simulated part's account, %llu ns per port access and %llu "
                 "ns per turn of a wait $end\n",
                 static_cast<unsigned long long>(kAccessNs),
                 static_cast<unsigned long long>(kTurnNs));
  } else {
    std::fputs("$comment time: the steady clock since the trace was opened $end\n", file_);
  }
  std::fputs("$comment data_in: the part's data line as read, the input bit inverted back $end\n",
             file_);
  std::fputs("$timescale 1ns $end\n$scope module adapter $end\n", file_);
  for (const Signal& s : kSignals) {
    std::fprintf(file_, "$var wire %d %c %s $end\n", s.width, s.id, s.name);
  }
  std::fputs("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n", file_);
  for (const Signal& s : kSignals) {
    if (s.width == 1) {
      std::fprintf(file_, "x%c\n", s.id);
    } else {
      std::fprintf(file_, "bxxxxxxxx %c\n", s.id);
    }
  }
  std::fputs("$end\n", file_);
  stamped_ = 0;
  wrote_stamp_ = true;  // the header's #0
  return OpenResult::Ok();
}

void VcdTrace::Out(std::uint16_t address, std::uint8_t value) {
  if (file_ == nullptr) return;
  const std::uint64_t t = Now();
  data_register_ = address;
  written_ = true;
  const auto line = [value](int mask) { return (value & mask) != 0 ? 1 : 0; };
  Change(kSupply, 1 - line(kLineSupplyOff), t);
  Change(kVpp, line(kLineVpp), t);
  Change(kClock, line(kLineClock), t);
  Change(kDataOut, line(kLineData), t);
  Change(kReadEnable, line(kLineReadEnable), t);
  Change(kRegister, value, t);
  Spend(clocked_ != nullptr ? clocked_->LineByteNs() : kAccessNs);
}

void VcdTrace::SetLineClock(const PortBackend* clocked) {
  clocked_ = clocked != nullptr && clocked->LineByteNs() != 0 ? clocked : nullptr;
  if (clocked_ != nullptr && model_ && file_ != nullptr) {
    Comment("time from here: the cable's clock, " + std::to_string(clocked_->LineByteNs()) +
            " ns per byte on the lines, each write one byte and each wait the bytes it becomes");
  }
}

void VcdTrace::In(std::uint16_t address, std::uint8_t value) {
  if (file_ == nullptr) return;
  const std::uint64_t t = Now();
  // Only the input register of the port last written carries the part's data line.
  if (written_ && address == signalling::InputRegister(data_register_)) {
    Change(kDataIn, (value & signalling::InputMask(data_register_)) == 0 ? 1 : 0, t);
  }
  // A cable samples its pins as part of the byte stream: no time of its own.
  if (clocked_ == nullptr) Spend(kAccessNs);
}

void VcdTrace::Wait(std::int32_t count) {
  if (clocked_ != nullptr) {
    const std::int64_t bytes = clocked_->WaitBytes(count);
    if (bytes > 0) Spend(static_cast<std::uint64_t>(bytes) * clocked_->LineByteNs());
    return;
  }
  if (count > 0) Spend(static_cast<std::uint64_t>(count) * kTurnNs);
}

void VcdTrace::Comment(std::string_view text) {
  if (file_ == nullptr) return;
  Stamp(Now());
  std::string line = "$comment ";
  for (char c : text) {
    if (c == '$') continue;  // a "$end" inside would close the block early
    line += (c == '\n' || c == '\r') ? ' ' : c;
  }
  line += " $end\n";
  std::fwrite(line.data(), 1, line.size(), file_);
}

void VcdTrace::Flush() {
  if (file_ == nullptr) return;
  if ((std::fflush(file_) != 0 || std::ferror(file_) != 0) && error_ == 0) {
    error_ = errno != 0 ? errno : EIO;
  }
}

std::uint64_t VcdTrace::Now() const {
  if (model_) return now_;
  const std::uint64_t c = clock_();
  return c > origin_ ? c - origin_ : 0;
}

void VcdTrace::Spend(std::uint64_t ns) {
  if (model_) now_ += ns;
}

void VcdTrace::Stamp(std::uint64_t t) {
  if (t < stamped_) t = stamped_;
  if (t == stamped_ && wrote_stamp_) return;
  std::fprintf(file_, "#%llu\n", static_cast<unsigned long long>(t));
  stamped_ = t;
  wrote_stamp_ = true;
}

void VcdTrace::Change(Index index, int value, std::uint64_t t) {
  if (last_[index] == value) return;
  last_[index] = value;
  Stamp(t);
  const Signal& s = kSignals[index];
  if (s.width == 1) {
    std::fprintf(file_, "%d%c\n", value, s.id);
    return;
  }
  char bits[9];
  for (int b = 0; b < 8; ++b) bits[b] = ((value >> (7 - b)) & 1) != 0 ? '1' : '0';
  bits[8] = '\0';
  std::fprintf(file_, "b%s %c\n", bits, s.id);
}

}  // namespace corvlink
