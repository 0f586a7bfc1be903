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
// sees that it was unlinked (Acquire compares the inodes) and opens the path again. Only the file
// that was locked goes: a name that has come to mean another file stays.
void PortLock::Release() {
  if (held_) {
    struct stat now {};
    if (::lstat(path_.c_str(), &now) == 0 && now.st_ino == ino_ && now.st_dev == dev_) {
      ::unlink(path_.c_str());
    }
  }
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
  // The process id goes into a file made here, or into one left by an earlier run of this user
  // that has no other name; any other existing file is locked as it is and never written: it
  // may be another user's, or a hard link that someone planted to a file of theirs, and flock
  // needs no write access. Never through a symbolic link.
  bool created = true;
  bool writable = true;
  int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    constexpr int kExisting = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;  // a FIFO must not hang us
    fd = ::open(path_.c_str(), O_RDWR | kExisting);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
      writable = false;
      fd = ::open(path_.c_str(), O_RDONLY | kExisting);
    }
    if (fd < 0 && errno == ENOENT) {  // removed by its holder in between
      stale = true;
      return {};
    }
  }
  if (fd < 0) {
    if (errno == ELOOP) {
      return {kPortSystemError, "the lock file " + path_ + " of " + what_ +
                                    " is a symbolic link, which is never followed; remove it"};
    }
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
  if (::lstat(path_.c_str(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
    ::close(fd);
    stale = true;
    return {};
  }
  if (created || (writable && st.st_uid == ::geteuid() && st.st_nlink == 1)) {
    // Only a hint for the message of whoever waits; a failure here changes nothing.
    const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    if (created || ::ftruncate(fd, 0) == 0) {
      [[maybe_unused]] const ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
  }
  fd_ = fd;
  ino_ = st.st_ino;
  dev_ = st.st_dev;
  held_ = true;
  return OpenResult::Ok();
}

#endif

std::string DirectPortLockPath(std::uint16_t data_register, const std::string& directory) {
  char name[40];
  std::snprintf(name, sizeof name, "/corvlink-port-%04X.lock",
                static_cast<unsigned>(data_register));
  return directory + name;
}

std::string PrepareLockDirectory(const std::string& directory) {
#if defined(_WIN32)
  (void)directory;
  return {};
#else
  const std::string fix = "; remove it (sudo rm -r " + directory +
                          ") and run again as root, which makes it anew (mode 0755)";
  struct stat st {};
  if (::lstat(directory.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      return "cannot look at the lock directory " + directory + ": " + std::strerror(errno);
    }
    if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
      return "cannot make the lock directory " + directory + ": " + std::strerror(errno) +
             "; direct I/O needs root (ppdev needs only the lp group)";
    }
    if (::lstat(directory.c_str(), &st) != 0) {
      return "cannot look at the lock directory " + directory + ": " + std::strerror(errno);
    }
  }
  if (!S_ISDIR(st.st_mode)) return "the lock directory " + directory + " is no directory" + fix;
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    return "the lock directory " + directory + " belongs to user " + std::to_string(st.st_uid) +
           ", not to root" + fix;
  }
  if ((st.st_mode & 022) != 0) {
    return "the lock directory " + directory +
           " may be written by other users, who could block the port" + fix;
  }
  return {};
#endif
}

std::string SimPartLockPath(const std::string& file) { return file + ".lock"; }

}  // namespace corvlink
