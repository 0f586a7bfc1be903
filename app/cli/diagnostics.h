// The adapter diagnostics of corvane-cli: `line-test` and `ports`.
#pragma once

#include <string>

#include "port_setting.h"

namespace corvane::cli {

// Steps the lines of the adapter on `port` (already checked with WriterPortOpen) through the line
// bytes, waiting for Enter between steps or `step_ms` milliseconds when it is >= 0, and ends with
// the lines idle. Returns the exit status: 0 all steps shown, 1 ended early by the end of the
// input, 128 + N stopped by signal N. With `gpio` (the adapter on GPIO lines, `chip` naming them)
// each step also names the host's GPIO lines and their levels.
int LineTest(int port, int step_ms, const corvlink::GpioLineMap* gpio = nullptr,
             const std::string& chip = {});

// Lists the parallel ports, the FTDI cables and the GPIO chips found under `root` ("" for the
// machine itself). Returns 0 when at least one port, cable or chip was found, else 1.
int ListPorts(const std::string& root);

}  // namespace corvane::cli
