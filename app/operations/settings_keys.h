// The per-user settings of the desktop program and the one way both programs reach them: QSettings
// with organization kSettingsOrganization, application = the program's name (a copy under another
// name keeps settings of its own), group kProfileSectionKey. Which keys there are, and each one's
// type, default and range, settings_keys.cpp says and nothing else does; the command-line tool
// reads the desktop program's port through the same class.
#pragma once

#include <QString>

namespace corvane {

inline constexpr char kSettingsOrganization[] = "Quendrel";
// The desktop program's application name: its settings' file under the organization.
inline constexpr char kDesktopProgramName[] = "Corvane";
inline constexpr char kProfileSectionKey[] = "ConFig Data";

// A value that is absent, or cannot be read as its type and within its range, reads as its
// default; nothing is ever reported. A write that cannot be stored is dropped unseen.
class Settings {
 public:
  // This program's settings: the application name Qt has (the executable's name).
  Settings();
  // The settings of the program called `application`.
  explicit Settings(QString application);
  // The desktop program's, whatever this program is called: corvane-cli's default port.
  static Settings DesktopProgram() { return Settings(QString::fromLatin1(kDesktopProgramName)); }

  // The port in force: a port beyond the five (a card ppdev drives) stored by its address, else
  // the port of the stored index (1..5 from the port table; any other number 0x378).
  int Port() const;
  // Whether no port was ever applied: neither an index of the five, nor a port beyond them, nor
  // a cable. The main window then opens the port dialog at start.
  bool NoPortApplied() const;
  // The port the port dialog applied. One of the five is stored as its index and drops a stored
  // address; a port beyond them by its address, and the index keeps what it held. Any other
  // address is no port the settings can hold: nothing is stored. Either drops a stored cable.
  void StorePort(int address);

  // The FTDI cable the port dialog applied, as CORVLINK_PORT names it ("ftdi:serial=A10K1234");
  // empty when the port in force is a parallel port. Stored beside the parallel port's keys,
  // which keep their meaning (the port the program goes back to when a parallel port is chosen).
  // Only a setting of the ftdi: form is kept or read.
  QString Cable() const;
  void StoreCable(const QString& setting);

  // The folder of the file last chosen with the main window's file button, ending in its
  // separator, kept whole; empty when none was.
  QString OpenDirName() const;
  void SetOpenDirName(const QString& folder);

 private:
  QString application_;
};

}  // namespace corvane
