#include "stored_port.h"

#include "settings_keys.h"

namespace corvane::cli {

// The port of the desktop program's settings: the port beyond the five its port dialog chose, else
// the "Parallel Port" index 1..5, else 0x378.
int StoredPort() { return Settings::DesktopProgram().Port(); }

std::string StoredCable() { return Settings::DesktopProgram().Cable().toStdString(); }

}  // namespace corvane::cli
