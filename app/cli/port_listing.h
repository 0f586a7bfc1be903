// What `corvane-cli ports` prints of the parallel ports this machine has (parallel_ports.h scans
// them): a block per port with the device, its base address and how CORVLINK_PORT and --port
// reach it, then hints when none was found.
#pragma once

#include <string>

#include "parallel_ports.h"

namespace corvane {

std::string DescribeParallelPorts(const ParallelPortScan& scan);

}  // namespace corvane
