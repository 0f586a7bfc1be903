// The port the desktop program's settings hold, as corvane-cli takes it when --port is not given.
#pragma once

namespace corvane::cli {

// The port beyond the five the port dialog chose, else the "Parallel Port" index 1..5, else the
// default port.
int StoredPort();

}  // namespace corvane::cli
