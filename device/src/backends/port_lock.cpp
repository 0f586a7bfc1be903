#include "port_lock.h"

#include <sys/stat.h>
#if defined(_WIN32)
#include "../windows_api.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "corvlink.h"

namespace corvlink {

PortLock::PortLock(std::string path, std::string what)
    : path_(std::move(path)), what_(std::move(what)) {}

PortLock::~PortLock() { Release(); }

#if defined(_WIN32)

void PortLock::Release() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  held_ = false;
}

OpenResult PortLock::Acquire() {
  if (held_) return OpenResult::Ok();
  HANDLE h = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return {kPortSystemError, "cannot open the lock file " + path_ + " of " + what_ + " (error " +
                                  std::to_string(GetLastError()) +
                                  "); make its directory writable"};
  }
  OVERLAPPED at{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    CloseHandle(h);
    return {kPortBusy,
            "another program is using " + what_ + " (lock " + path_ + "); wait for it to finish"};
  }
  handle_ = h;
  held_ = true;
  return OpenResult::Ok();
}

#else

namespace {

// The holder's process id, which it writes into the lock file; 0 when unknown.
long HolderOf(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return end != text && pid > 0 ? pid : 0;
}

}  // namespace

// Removed while still locked, so no one can lock this file after us; whoever opened it already
// sees that it was unlinked (Acquire compares the inodes) and opens the path again.
void PortLock::Release() {
  if (held_) ::unlink(path_.c_str());
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor drops the flock
  fd_ = -1;
  held_ = false;
}

OpenResult PortLock::Acquire() {
  if (held_) return OpenResult::Ok();
  // A holder that ends removes the file; one that was opened before that is stale, so try again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    bool stale = false;
    OpenResult r = TryOnce(stale);
    if (!stale) return r;
  }
  return {kPortBusy, "the lock file " + path_ + " of " + what_ +
                         " keeps being replaced; another program is using it, wait for it to "
                         "finish"};
}

OpenResult PortLock::TryOnce(bool& stale) {
  // Read-write to record our process id; read-only is enough for flock, and is all another
  // user's lock file (0644 under the umask) may allow.
  bool writable = true;
  int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0 && errno == EACCES) {
    writable = false;
    fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) {
    return {kPortSystemError, "cannot open the lock file " + path_ + " of " + what_ + ": " +
                                  std::strerror(errno) + "; make its directory writable"};
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {kPortSystemError,
            "the lock file " + path_ + " of " + what_ + " is not a regular file; remove it"};
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) {
      const long holder = HolderOf(fd);
      ::close(fd);
      const std::string who = holder > 0
                                  ? "another program (process " + std::to_string(holder) + ")"
                                  : std::string("another program");
      return {kPortBusy,
              who + " is using " + what_ + " (lock " + path_ + "); wait for it to finish"};
    }
    ::close(fd);
    return {kPortSystemError, "cannot lock " + path_ + " for " + what_ + ": " + std::strerror(err)};
  }
  struct stat now {};
  if (::stat(path_.c_str(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
    ::close(fd);
    stale = true;
    return {};
  }
  if (writable) {
    // Only a hint for the message of whoever waits; a failure here changes nothing.
    const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    if (::ftruncate(fd, 0) == 0) {
      [[maybe_unused]] const ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
  }
  fd_ = fd;
  held_ = true;
  return OpenResult::Ok();
}

#endif

std::string DirectPortLockPath(std::uint16_t data_register, const std::string& run_lock,
                               const std::string& fallback) {
  char name[40];
  std::snprintf(name, sizeof name, "/corvlink-port-%04X.lock",
                static_cast<unsigned>(data_register));
  struct stat st {};
  const bool have_run_lock = ::stat(run_lock.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return (have_run_lock ? run_lock : fallback) + name;
}

std::string SimPartLockPath(const std::string& file) { return file + ".lock"; }

}  // namespace corvlink
