// The per-user settings of the desktop program and the one way both programs reach them: QSettings
// with organization kSettingsOrganization, application = the program's name (a copy under another
// name keeps settings of its own), group kProfileSectionKey. Which keys there are, and each one's
// type, default and range, settings.cpp says and nothing else does; the command-line tool
// reads the desktop program's port through the same class.
#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

inline constexpr char kSettingsOrganization[] = "Quendrel";
// The desktop program's application name: its settings' file under the organization.
inline constexpr char kDesktopProgramName[] = "Corvane";
inline constexpr char kProfileSectionKey[] = "ConFig Data";

// A value that is absent, or cannot be read as its type and within its range, reads as its
// default; nothing is ever reported. A write that cannot be stored is dropped unseen.
//
// The file is read and written only when it is a regular file or absent: a named pipe would hold
// the program in its open for good, a device or a directory is no settings file, and a symbolic
// link is never followed, neither for reading nor for writing (Refusal says why; a refused file
// reads as all defaults and takes no write). A save keeps the file's mode.
class Settings {
 public:
  // This program's settings: the application name Qt has (the executable's name).
  Settings();
  // The settings of the program called `application`.
  explicit Settings(QString application);
  // The desktop program's, whatever this program is called: corvane-cli's default port.
  static Settings DesktopProgram() { return Settings(QString::fromLatin1(kDesktopProgramName)); }

  // The file: ORGANIZATION/APPLICATION.conf in the user's configuration folder ($XDG_CONFIG_HOME,
  // else ~/.config).
  QString FileName() const;
  // Why the file is not used, naming it and its kind, with the fix; empty when it is a regular
  // file or absent.
  QString Refusal() const;

  // The port in force: a port beyond the five (a card ppdev drives) stored by its address, else
  // the port of the stored index (1..5 from the port table; any other number 0x378).
  int Port() const;
  // Whether no port was ever applied: neither an index of the five, nor a port beyond them, nor
  // an FTDI cable or a GPIO chip. The main window then opens the port dialog at start.
  bool NoPortApplied() const;
  // The port the port dialog applied. One of the five is stored as its index and drops a stored
  // address; a port beyond them by its address, and the index keeps what it held. Any other
  // address is no port the settings can hold: nothing is stored. Either drops a stored cable.
  void StorePort(int address);

  // A port that is no parallel port, as CORVLINK_PORT names it: an FTDI cable
  // ("ftdi:serial=A10K1234") or a GPIO chip ("gpio:/dev/gpiochip0"). The port dialog applied it;
  // it is kept beside the parallel port's values, which keep their meaning (the port the program
  // goes back to when a parallel port is chosen), and StorePort drops it again. Only a setting of
  // the ftdi: form is kept under "Port Cable" and one of the gpio: form under "GPIO Chip"; storing
  // one drops the other, and anything else is neither stored nor read.
  //
  // PortSetting: the one in force, empty while the port is a parallel port (Port()); a cable
  // before a chip should a file hold both.
  QString PortSetting() const;
  // Stores `setting` when it is a cable's or a chip's, else nothing.
  void StorePortSetting(const QString& setting);
  // Each kind on its own: the FTDI cable's or the GPIO chip's setting stored, else empty; the
  // store of the one kind, nothing for any other text.
  QString Cable() const;
  void StoreCable(const QString& setting);
  QString GpioPort() const;
  void StoreGpioPort(const QString& setting);

  // The folder of the file last chosen with the main window's file button, ending in its
  // separator, kept whole; empty when none was.
  QString OpenDirName() const;
  void SetOpenDirName(const QString& folder);

  // "Part": the name of the part chosen in the port dialog; empty when none was (the PIC16C715).
  QString PartName() const;
  void StorePartName(const QString& name);

  // The files chosen last (with the file button, from the recent files, dropped on the window),
  // the latest first, each once, at most kRecentFileCount; the next start puts the first back in
  // the path box. Empty before any was chosen.
  static constexpr int kRecentFileCount = 8;
  QStringList RecentFiles() const;
  QString LastFile() const;
  // Puts `path` first (moved there if it was listed); an empty path changes nothing.
  void AddRecentFile(const QString& path);

 private:
  QString application_;
};

}  // namespace corvane
