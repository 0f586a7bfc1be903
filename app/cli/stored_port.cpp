#include "stored_port.h"

#include <cstdlib>

#include "port_option.h"
#include "settings.h"

namespace corvane::cli {

// The port of the desktop program's settings: the port beyond the five its port dialog chose, else
// the "Parallel Port" index 1..5, else 0x378.
std::optional<int> StoredPort(std::string& refusal) {
  const Settings settings = Settings::DesktopProgram();
  if (const QString why = settings.Refusal(); !why.isEmpty()) {
    refusal = why.toStdString();
    return std::nullopt;
  }
  return settings.Port();
}

std::string PortSettingInForce(const std::string& port_text, const std::string& sim) {
  if (IsPortSettingText(port_text)) return port_text;
  if (!port_text.empty() || !sim.empty()) return {};
  // CORVLINK_PORT stands before the settings, as it does in the desktop program.
  const char* environment = std::getenv("CORVLINK_PORT");
  if (environment != nullptr && *environment != '\0') return {};
  return Settings::DesktopProgram().PortSetting().toStdString();
}

}  // namespace corvane::cli
