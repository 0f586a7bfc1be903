#include "setuid_guard.h"

namespace corvane {

std::string SetIdRefusal(const char* program, const ProcessIds& ids) {
  if (!corvlink::RunsSetId(ids)) return {};
  const bool setuid = ids.uid != ids.euid;
  const bool setgid = ids.gid != ids.egid;
  const std::string how = setuid && setgid ? "setuid and setgid" : setuid ? "setuid" : "setgid";
  return std::string(program) + ": this copy runs " + how +
         " (its real and effective ids differ), and would write files that any user names "
         "with its owner's rights; it does not run so. Remove the bit (chmod u-s,g-s), and for "
         "the port use ppdev with the lp group (sudo adduser $USER lp, then log in again), or "
         "run the program as root itself\n";
}

}  // namespace corvane
