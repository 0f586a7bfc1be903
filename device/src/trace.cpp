#include "trace.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

#if !defined(_WIN32)
namespace {

OpenResult TraceRefusal(const std::string& path, const std::string& why) {
  return {kPortBadSetting, "the trace file " + path + " named by CORVLINK_TRACE " + why +
                               "; name a file of your own or unset CORVLINK_TRACE"};
}

const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace
#endif

std::FILE* OpenTraceFile(const std::string& path, bool truncate, OpenResult& error) {
#if defined(_WIN32)
  std::FILE* file = std::fopen(path.c_str(), truncate ? "wb" : "ab");
  if (file == nullptr) error = TraceOpenFailure(path);
  return file;
#else
  // O_NONBLOCK: a named pipe with no reader is refused at once instead of waiting for one.
  constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  bool created = false;
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    fd = ::open(path.c_str(), kFlags | (truncate ? 0 : O_APPEND));
    if (fd >= 0 || errno != ENOENT) break;
    fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL | (truncate ? 0 : O_APPEND), 0666);
    created = fd >= 0;
    if (fd < 0 && errno != EEXIST) break;  // EEXIST: made meanwhile; look at it again
  }
  if (fd < 0) {
    const int e = errno;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      error = TraceRefusal(path,
                           S_ISLNK(st.st_mode)
                               ? std::string("is a symbolic link, and a trace is never "
                                             "written through one")
                               : std::string("is ") + KindOf(st.st_mode) + ", not a regular file");
      return nullptr;
    }
    errno = e;
    error = TraceOpenFailure(path);
    return nullptr;
  }
  struct stat st {};
  std::string why;
  if (::fstat(fd, &st) != 0) {
    why = std::string("cannot be looked at: ") + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = std::string("is ") + KindOf(st.st_mode) + ", not a regular file";
  } else if (!created && st.st_uid != ::geteuid()) {
    why = "belongs to another user (uid " + std::to_string(st.st_uid) +
          "); a trace is written only into a file of this user's own";
  } else if (!created && st.st_nlink != 1) {
    why = "has other names (hard links), and a trace goes into a file of its own";
  }
  if (why.empty() && ::fcntl(fd, F_SETFL, truncate ? 0 : O_APPEND) != 0) {
    why = std::string("cannot be set up: ") + std::strerror(errno);
  }
  if (why.empty() && truncate && !created && ::ftruncate(fd, 0) != 0) {
    why = std::string("cannot be emptied: ") + std::strerror(errno);
  }
  // A program started with a standard descriptor closed would write its own output here.
  if (why.empty() && fd <= STDERR_FILENO) {
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (high < 0) {
      why = std::string("cannot be given a descriptor of its own: ") + std::strerror(errno);
    } else {
      ::close(fd);
      fd = high;
    }
  }
  if (why.empty()) {
    std::FILE* file = ::fdopen(fd, truncate ? "wb" : "ab");
    if (file != nullptr) return file;
    why = std::string("cannot be opened as a stream: ") + std::strerror(errno);
  }
  ::close(fd);
  error = TraceRefusal(path, why);
  return nullptr;
#endif
}

void BufferTrace(std::FILE* file, std::unique_ptr<char[]>& buffer) {
  buffer = std::make_unique<char[]>(kTraceBufferBytes);
  std::setvbuf(file, buffer.get(), _IOFBF, kTraceBufferBytes);
}

OpenResult TraceFile::Open(const std::string& path) {
  OpenResult error = OpenResult::Ok();
  file_ = OpenTraceFile(path, false, error);
  if (file_ == nullptr) return error;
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
