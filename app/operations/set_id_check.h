// Both programs refuse to run setuid or setgid. Such a copy runs with its owner's rights for any
// user: it would open a trace file or a simulated part's file that the user names, as root. The
// port needs no such copy: ppdev asks only for the lp group, and direct I/O is for root itself.
#pragma once

#include <string>

namespace corvane {

struct ProcessIds {
  long uid = 0;
  long euid = 0;
  long gid = 0;
  long egid = 0;
};

ProcessIds CurrentIds();

// The message `program` stops with when its real and effective user or group ids differ, else
// empty.
std::string SetIdRefusal(const char* program, const ProcessIds& ids);

}  // namespace corvane
