// The adapter diagnostics of corvane-cli: `line-test` and `ports`.
#pragma once

#include <string>

namespace corvane::cli {

// Steps the lines of the adapter on `port` (already checked with WriterPortOpen) through the line
// bytes, waiting for Enter between steps or `step_ms` milliseconds when it is >= 0, and ends with
// the lines idle. Returns the exit status: 0 all steps shown, 1 ended early by the end of the
// input, 128 + N stopped by signal N.
int LineTest(int port, int step_ms);

// Lists the parallel ports and the FTDI cables found under `root` ("" for the machine itself).
// Returns 0 when at least one port or cable was found, else 1.
int ListPorts(const std::string& root);

}  // namespace corvane::cli
