#include "trace.h"

#include <cerrno>
#include <cstring>

#include "corvlink.h"
#include "vcd_trace.h"

namespace corvlink {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// "W AAAA BB": formatted by hand, since the trace sits on the path of every port access.
std::string_view Access(char kind, std::uint16_t address, std::uint8_t value, char (&buf)[10]) {
  buf[0] = kind;
  buf[1] = ' ';
  buf[2] = kHex[(address >> 12) & 0xF];
  buf[3] = kHex[(address >> 8) & 0xF];
  buf[4] = kHex[(address >> 4) & 0xF];
  buf[5] = kHex[address & 0xF];
  buf[6] = ' ';
  buf[7] = kHex[(value >> 4) & 0xF];
  buf[8] = kHex[value & 0xF];
  buf[9] = '\n';
  return {buf, sizeof buf};
}

bool EndsWithVcd(const std::string& path) {
  constexpr std::string_view kExtension = ".vcd";
  if (path.size() < kExtension.size()) return false;
  for (std::size_t i = 0; i < kExtension.size(); ++i) {
    const char c = path[path.size() - kExtension.size() + i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != kExtension[i]) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<TraceWriter> OpenTrace(const std::string& path, TraceTime time, OpenResult& error) {
  if (EndsWithVcd(path)) {
    auto vcd = std::make_unique<VcdTrace>(time);
    error = vcd->Open(path);
    if (!error.ok()) return nullptr;
    return vcd;
  }
  auto text = std::make_unique<TraceFile>();
  error = text->Open(path);
  if (!error.ok()) return nullptr;
  return text;
}

TraceFile::~TraceFile() {
  if (file_ != nullptr) std::fclose(file_);
}

OpenResult TraceOpenFailure(const std::string& path) {
  return {kPortBadSetting, "cannot open the trace file " + path +
                               " named by CORVLINK_TRACE: " + std::strerror(errno) +
                               "; name a writable file or unset CORVLINK_TRACE"};
}

OpenResult TraceWriteFailure(const std::string& path, int error) {
  return {kPortBadSetting, "cannot write the trace file " + path +
                               " named by CORVLINK_TRACE: " + std::strerror(error) +
                               "; the trace is cut short: free space, name another file or unset "
                               "CORVLINK_TRACE"};
}

void BufferTrace(std::FILE* file, std::unique_ptr<char[]>& buffer) {
  buffer = std::make_unique<char[]>(kTraceBufferBytes);
  std::setvbuf(file, buffer.get(), _IOFBF, kTraceBufferBytes);
}

OpenResult TraceFile::Open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "ab");
  if (file_ == nullptr) return TraceOpenFailure(path);
  BufferTrace(file_, buffer_);
  return OpenResult::Ok();
}

void TraceFile::Out(std::uint16_t address, std::uint8_t value) {
  if (file_ == nullptr) return;
  char buf[10];
  const auto line = Access('W', address, value, buf);
  std::fwrite(line.data(), 1, line.size(), file_);
}

void TraceFile::In(std::uint16_t address, std::uint8_t value) {
  if (file_ == nullptr) return;
  char buf[10];
  const auto line = Access('R', address, value, buf);
  std::fwrite(line.data(), 1, line.size(), file_);
}

void TraceFile::Wait(std::int32_t count) {
  if (file_ == nullptr) return;
  std::fprintf(file_, "P %d\n", static_cast<int>(count));
}

void TraceFile::PulseWidth(std::uint64_t ns) {
  if (file_ == nullptr) return;
  std::fprintf(file_, "# programming pulse %llu.%02llu us\n",
               static_cast<unsigned long long>(ns / 1000),
               static_cast<unsigned long long>(ns % 1000 / 10));
}

void TraceFile::Comment(std::string_view text) {
  if (file_ == nullptr) return;
  std::string line = "# ";
  for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), file_);
}

void TraceFile::Flush() {
  if (file_ == nullptr) return;
  if ((std::fflush(file_) != 0 || std::ferror(file_) != 0) && error_ == 0) {
    error_ = errno != 0 ? errno : EIO;
  }
}

}  // namespace corvlink
