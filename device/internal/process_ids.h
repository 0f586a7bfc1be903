// The ids a process runs with. A program made setuid or setgid runs with the rights of the file's
// owner for a user who has none of them; such a process must take no path from its environment.
#pragma once

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace corvlink {

struct ProcessIds {
  long uid = 0;
  long euid = 0;
  long gid = 0;
  long egid = 0;
};

inline ProcessIds CurrentProcessIds() {
#if defined(_WIN32)
  return {};
#else
  return {static_cast<long>(::getuid()), static_cast<long>(::geteuid()),
          static_cast<long>(::getgid()), static_cast<long>(::getegid())};
#endif
}

// Real and effective user or group ids differ: setuid or setgid.
inline bool RunsSetId(const ProcessIds& ids) { return ids.uid != ids.euid || ids.gid != ids.egid; }

}  // namespace corvlink
