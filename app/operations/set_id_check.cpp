#include "set_id_check.h"

#include <unistd.h>

namespace corvane {

ProcessIds CurrentIds() {
  return {static_cast<long>(::getuid()), static_cast<long>(::geteuid()),
          static_cast<long>(::getgid()), static_cast<long>(::getegid())};
}

std::string SetIdRefusal(const char* program, const ProcessIds& ids) {
  const bool setuid = ids.uid != ids.euid;
  const bool setgid = ids.gid != ids.egid;
  if (!setuid && !setgid) return {};
  const std::string how = setuid && setgid ? "setuid and setgid" : setuid ? "setuid" : "setgid";
  return std::string(program) + ": this copy runs " + how +
         " (its real and effective ids differ), and would write files that any user names "
         "with its owner's rights; it does not run so. Remove the bit (chmod u-s,g-s), and for "
         "the port use ppdev with the lp group (sudo adduser $USER lp, then log in again), or "
         "run the program as root itself\n";
}

}  // namespace corvane
