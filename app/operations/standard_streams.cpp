#include "standard_streams.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace corvane {
namespace {

ClosedStreams closedAtStart;

}  // namespace

#if defined(_WIN32)

bool OpenClosedStandardStreams() { return true; }
bool IsNullDevice(int) { return false; }

#else

bool OpenClosedStandardStreams() {
  bool* const closed[] = {&closedAtStart.input, &closedAtStart.output, &closedAtStart.error};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    *closed[fd] = true;
    // The lower ones are open by now, so the lowest free number is this one. No O_CLOEXEC: a
    // program started from here finds its standard descriptors open too.
    int got;
    do {
      got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return false;
    if (got != fd) {
      const bool moved = ::dup2(got, fd) == fd;
      ::close(got);
      if (!moved) return false;
    }
  }
  return true;
}

bool IsNullDevice(int fd) {
  struct stat st {};
  struct stat null {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  return ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && st.st_rdev == null.st_rdev;
}

#endif

ClosedStreams StreamsClosedAtStart() { return closedAtStart; }

}  // namespace corvane
