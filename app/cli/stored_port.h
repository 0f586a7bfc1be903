// The port the desktop program's settings hold, as corvane-cli takes it when --port is not given.
#pragma once

#include <string>

namespace corvane::cli {

// The port beyond the five the port dialog chose, else the "Parallel Port" index 1..5, else the
// default port.
int StoredPort();

// The FTDI cable the port dialog applied ("ftdi:serial=A10K1234"), or empty when its port is a
// parallel port.
std::string StoredCable();

}  // namespace corvane::cli
