#include "stored_port.h"

#include "settings_keys.h"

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

}  // namespace corvane::cli
