// The port the desktop program's settings hold, as corvane-cli takes it when --port is not given.
#pragma once

#include <optional>
#include <string>

namespace corvane::cli {

// The port beyond the five the port dialog chose, else the "Parallel Port" index 1..5, else the
// default port. Nothing, with the reason in `refusal`, when the settings file is one that is not
// read (a named pipe, a directory, a link): the port it would have given is unknown.
std::optional<int> StoredPort(std::string& refusal);

// The port setting of its own a run drives, in CORVLINK_PORT's place: --port's own (`port_text`
// "ftdi:..." or "gpio:..."), else, with neither --port, --sim nor CORVLINK_PORT given, the FTDI
// cable or GPIO chip the desktop program's port dialog chose (Settings::PortSetting). Empty for
// any other port.
std::string PortSettingInForce(const std::string& port_text, const std::string& sim);

}  // namespace corvane::cli
