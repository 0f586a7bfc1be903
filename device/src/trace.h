// The line trace: every port access and wait of the process, in program order. Two writers stand
// behind one interface: the text trace below, and the waveform of vcd_trace.h for a file named
// *.vcd. OpenTrace chooses by the file name.
//
// The text trace, one line each:
//
//   W AAAA BB   PortOut: address, byte written
//   R AAAA BB   PortIn: address, byte returned
//   P N         WaitCount: the count, signed decimal
//   # text      comment (the simulated part's protocol faults, notes)
//   # programming pulse 100.05 us
//               the width of the pulse whose "P N" line stands just above, on the monotonic
//               clock, once the wait is over
//
// Addresses are four and bytes two upper-case hex digits. The file is appended to and flushed at
// every idle byte and when the process ends, so a trace is whole up to the part's last power-off.
// A write that fails (a full disk) is kept as write_error, which the process's port reports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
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

// What ProcessPort feeds with every access and wait, whatever the file's format.
class TraceWriter : public TraceSink {
 public:
  virtual void Out(std::uint16_t address, std::uint8_t value) = 0;
  virtual void In(std::uint16_t address, std::uint8_t value) = 0;
  virtual void Wait(std::int32_t count) = 0;
  // The measured width of the programming pulse just waited. The waveform shows it by itself.
  virtual void PulseWidth(std::uint64_t /*ns*/) {}
  // The backend whose line clock stamps the waveform's accounted time (PortBackend::LineByteNs:
  // each access one byte, each wait the bytes it becomes), or null for the nominal account. The
  // text trace has no time stamps.
  virtual void SetLineClock(const PortBackend* /*clocked*/) {}
  // Makes what was written so far visible in the file.
  virtual void Flush() = 0;
  // The errno of the first write to the file that failed (a full disk), else 0. Noticed at the
  // latest by the Flush after it; the trace is cut short from there on.
  virtual int write_error() const = 0;
};

// Why the trace file at `path` could not be written (`error`: the errno), and the fix.
OpenResult TraceWriteFailure(const std::string& path, int error);

// Where a waveform's time stamps come from.
enum class TraceTime {
  kSteady,  // the steady clock: what the port accesses and waits really took
  kModel,   // the simulated part's own account, for a part whose waits take no time (vcd_trace.h)
};

// The writer for CORVLINK_TRACE=path: the waveform when the name ends in ".vcd" (any case), else
// the text trace. On failure returns null and the reason in `error`.
std::unique_ptr<TraceWriter> OpenTrace(const std::string& path, TraceTime time, OpenResult& error);

// A trace sits on the path of every port access and is written to in large blocks, so that a
// write to the file system lands inside a timed bit wait or pulse only rarely. Gives `file` a
// fully buffered `buffer` of kTraceBufferBytes, which must outlive it.
inline constexpr std::size_t kTraceBufferBytes = std::size_t{1} << 20;
void BufferTrace(std::FILE* file, std::unique_ptr<char[]>& buffer);

// Why the trace file at `path` could not be opened (errno as the open left it), and the fix.
OpenResult TraceOpenFailure(const std::string& path);

// The trace file opened as every file the programs write is: never through a symbolic link, a
// new file created exclusively, or else an existing regular file of this user's own with no
// other name (hard link), its mode kept; never a named pipe or a device, and never on one of the
// standard descriptors 0-2. `truncate`: an existing file starts empty (the waveform), else it is
// appended to. Null with the reason in `error` when the file is refused or cannot be opened.
std::FILE* OpenTraceFile(const std::string& path, bool truncate, OpenResult& error);

class TraceFile final : public TraceWriter {
 public:
  TraceFile() = default;
  ~TraceFile() override;
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // Opens `path` for appending; on failure returns a reason naming the file and the system error.
  OpenResult Open(const std::string& path);
  bool is_open() const { return file_ != nullptr; }

  void Out(std::uint16_t address, std::uint8_t value) override;
  void In(std::uint16_t address, std::uint8_t value) override;
  void Wait(std::int32_t count) override;
  void PulseWidth(std::uint64_t ns) override;
  void Comment(std::string_view text) override;
  void Flush() override;
  int write_error() const override { return error_; }

 private:
  std::unique_ptr<char[]> buffer_;
  std::FILE* file_ = nullptr;
  int error_ = 0;
};

}  // namespace corvlink
