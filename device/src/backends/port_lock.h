// Exclusive use of a port between processes: an flock on a lock file, held from the first
// successful Acquire until the PortLock is destroyed (at process exit for the process's port).
//
// Two programs that interleave their line traffic on one adapter corrupt the part, so a backend
// takes its port's lock before its first access. A lock held by another process is no error of
// this one: Acquire says who holds it and is simply tried again at the next Open, so a later run
// works once the other program has ended. The holder removes the lock file when it lets go; one
// left by a program that crashed is no lock (the kernel dropped its flock) and is reused.
#pragma once

#include <cstdint>
#include <string>

#include "../port_backend.h"

namespace corvlink {

class PortLock {
 public:
  // `path`: the lock file; `what`: the resource in words, e.g. "the simulated part part.hex".
  PortLock(std::string path, std::string what);
  ~PortLock();

  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

  // Takes the lock unless already held. kPortOpenOk; kPortBusy when another process (or another
  // open file of this one) holds it; kPortSystemError when the lock file cannot be opened or
  // locked at all (the reason names the file and the system's error).
  OpenResult Acquire();

  bool held() const { return held_; }
  const std::string& path() const { return path_; }

 private:
  void Release();
#if !defined(_WIN32)
  // One open-and-lock; `stale` when the file locked was unlinked meanwhile.
  OpenResult TryOnce(bool& stale);
#endif

  std::string path_;
  std::string what_;
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
  // The file locked, so that only it is removed at the end.
  unsigned long long ino_ = 0;
  unsigned long long dev_ = 0;
#endif
  bool held_ = false;
};

// Where the locks of direct-I/O ports live. Direct I/O runs as root, and its lock must not be
// where any user can make the file first and hold it, blocking every write (/run/lock and /tmp
// are open to all): /run takes new entries from root alone.
inline constexpr const char* kDirectLockDirectory = "/run/corvane";

// The lock file of a direct-I/O port: DIRECTORY/corvlink-port-0378.lock.
std::string DirectPortLockPath(std::uint16_t data_register,
                               const std::string& directory = kDirectLockDirectory);

// Makes `directory` (mode 0755) when it is missing; refuses one that is a link or no directory,
// belongs to anyone but root or this user, or may be written by group or others. Empty when the
// locks may go there, else the reason and the fix.
std::string PrepareLockDirectory(const std::string& directory);

// The lock file of a simulated part: FILE + ".lock" beside FILE (FILE itself is replaced by a
// rename at every save, so it cannot carry the lock). FILE is the resolved file
// (ResolveSimFile), so that every spelling of one part takes one lock.
std::string SimPartLockPath(const std::string& file);

}  // namespace corvlink
