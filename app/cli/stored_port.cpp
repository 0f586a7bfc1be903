#include "stored_port.h"

#include <QSettings>

#include "port_table.h"
#include "settings_keys.h"

namespace corvane::cli {

// The port of the desktop program's settings: the port beyond the five its port dialog chose, else
// the "Parallel Port" index 1..5, else 0x378.
int StoredPort() {
  QSettings settings(kSettingsOrganization, kDesktopProgramName);
  settings.beginGroup(kProfileSectionKey);
  bool ok = false;
  int index = settings.value(kParallelPortKey, kNoPortChosen).toInt(&ok);
  if (!ok) index = kNoPortChosen;
  int address = settings.value(kParallelPortAddressKey, 0).toInt(&ok);
  if (!ok) address = 0;
  return StoredPortAddress(index, address);
}

}  // namespace corvane::cli
