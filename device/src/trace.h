// The line trace: every port access and wait of the process, one line each, in program order.
//
//   W AAAA BB   PortOut: address, byte written
//   R AAAA BB   PortIn: address, byte returned
//   P N         WaitCount: the count, signed decimal
//   # text      comment (the simulated part's protocol faults, notes)
//
// Addresses are four and bytes two upper-case hex digits. The file is appended to and flushed at
// every idle byte and when the process ends, so a trace is whole up to the part's last power-off.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "port_backend.h"

namespace corvlink {

// Where a backend can leave comments for the person reading the trace. May be absent.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void Comment(std::string_view text) = 0;
};

class TraceFile final : public TraceSink {
 public:
  TraceFile() = default;
  ~TraceFile() override;
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // Opens `path` for appending; on failure returns a reason naming the file and the system error.
  OpenResult Open(const std::string& path);
  bool is_open() const { return file_ != nullptr; }

  void Out(std::uint16_t address, std::uint8_t value);
  void In(std::uint16_t address, std::uint8_t value);
  void Wait(std::int32_t count);
  void Comment(std::string_view text) override;
  void Flush();

 private:
  void Line(std::string_view text);

  std::FILE* file_ = nullptr;
};

}  // namespace corvlink
