#include "system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define CORVLINK_HAS_PORT_IO 1
#else
#define CORVLINK_HAS_PORT_IO 0
#endif

namespace corvlink {
namespace {

constexpr std::size_t kTextLimit = 4096;

class RealCalls final : public SystemCalls {
 public:
  int Open(const std::string& path, int flags, int& fd) override {
    int r;
    do {
      r = ::open(path.c_str(), flags);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return errno;
    fd = r;
    return 0;
  }

  // Not retried on EINTR: on Linux the descriptor is gone whatever close answers.
  int Close(int fd) override { return ::close(fd) == 0 ? 0 : errno; }

  int Ioctl(int fd, unsigned long request, void* arg) override {
    return ::ioctl(fd, request, arg) == 0 ? 0 : errno;
  }

  bool PortIoAvailable() const override { return CORVLINK_HAS_PORT_IO != 0; }

#if CORVLINK_HAS_PORT_IO
  int Ioperm(unsigned long from, unsigned long count, bool on) override {
    return ::ioperm(from, count, on ? 1 : 0) == 0 ? 0 : errno;
  }
  void Outb(std::uint16_t address, std::uint8_t value) override { ::outb(value, address); }
  std::uint8_t Inb(std::uint16_t address) override { return ::inb(address); }
#else
  int Ioperm(unsigned long, unsigned long, bool) override { return ENOSYS; }
  void Outb(std::uint16_t, std::uint8_t) override {}
  std::uint8_t Inb(std::uint16_t) override { return 0xFF; }
#endif

  int ReadTextFile(const std::string& path, std::string& text) override {
    // Never blocking in open or read: the files of /proc and /sys are regular files, and anything
    // else put there (a FIFO, a link to /dev/zero or a terminal) is refused unread.
    int fd = -1;
    if (const int e = Open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, fd); e != 0) {
      return e;
    }
    struct stat st {};
    const int kind = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (kind != 0) {
      if (Close(fd) != 0) {
        // The descriptor is gone whatever close answers; the refusal is what to report.
      }
      return kind;
    }
    text.clear();
    char buffer[512];
    int error = 0;
    while (text.size() < kTextLimit) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        break;
      }
      if (n == 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    if (text.size() > kTextLimit) text.resize(kTextLimit);
    const int closed = Close(fd);
    return error != 0 ? error : closed;
  }

  int ListDirectory(const std::string& path, std::vector<std::string>& names) override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return errno;
    names.clear();
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    const int error = errno;
    const int closed = ::closedir(dir) == 0 ? 0 : errno;
    return error != 0 ? error : closed;
  }
};

}  // namespace

SystemCalls& RealSystemCalls() {
  static RealCalls calls;
  return calls;
}

std::string ErrnoText(int error) { return std::generic_category().message(error); }

}  // namespace corvlink
