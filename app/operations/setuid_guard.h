// Both programs refuse to run setuid or setgid. Such a copy runs with its owner's rights for any
// user: it would open a trace file or a simulated part's file that the user names, as root. The
// port needs no such copy: ppdev asks only for the lp group, and direct I/O is for root itself.
#pragma once

#include <string>

#include "process_ids.h"

namespace corvane {

using corvlink::ProcessIds;

// The message `program` stops with when its real and effective user or group ids differ
// (corvlink::RunsSetId), else empty.
std::string SetIdRefusal(const char* program, const ProcessIds& ids);

}  // namespace corvane
