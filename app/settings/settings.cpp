#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>
#include <limits>
#include <optional>
#include <utility>

#if !defined(_WIN32)
#include <sys/stat.h>

#include <cerrno>
#endif

#include "port_setting.h"
#include "port_table.h"

namespace corvane {
namespace {

// A whole number: it reads as stored only when it is one within [lowest, highest]; text, a
// fraction or a longer number read as `absent` (QVariant::toInt would keep the low 32 bits of
// "4294967297", and give 1: a port nobody chose).
struct IntValue {
  const char* key;
  int absent;
  long long lowest;
  long long highest;
};

// A text; absent, or a stored value that is no text, reads as empty.
struct TextValue {
  const char* key;
};

// The port dialog's index of the five (port_table.h); kNoPortChosen until a port is applied. Any
// other number stands as stored, and gives 0x378 without the dialog.
constexpr IntValue kParallelPort = {"Parallel Port", kNoPortChosen, std::numeric_limits<int>::min(),
                                    std::numeric_limits<int>::max()};
// The I/O address of a port beyond the five; 0 (or absent) while the port is the index's.
constexpr IntValue kParallelPortAddress = {"Parallel Port Address", 0, 0, 0xFFFF};
// The GPIO chip's port setting ("gpio:/dev/gpiochip0"); absent while the port is a parallel one
// or an FTDI cable.
constexpr TextValue kGpioChip = {"GPIO Chip"};
// The folder of the file last chosen.
constexpr TextValue kOpenDirName = {"Open Dir Name"};
// The part the programs program, by its name ("PIC16C715"); none stored is the PIC16C715.
constexpr TextValue kPartName = {"Part"};
// The files chosen last, the latest first; a stored value that is no list of texts reads as none.
constexpr TextValue kRecentFiles = {"Recent Files"};
// The FTDI cable in force, as CORVLINK_PORT names it; absent while the port is a parallel port
// or a GPIO chip.
constexpr TextValue kPortCable = {"Port Cable"};

bool IsCableSetting(const QString& text) {
  return text.startsWith(QLatin1String("ftdi:")) && text.size() <= 256 &&
         !text.contains(QLatin1Char('\n'));
}

// A GPIO chip's setting that the library takes (a chip named, a line map it accepts).
bool IsGpioSetting(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  const corvlink::ParsedPortSetting parsed = corvlink::ParsePortSetting(bytes.constData());
  return parsed.setting && parsed.setting->kind == corvlink::PortSetting::Kind::kGpio;
}

QString FileOf(const QString& application) {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QLatin1Char('/') + QString::fromLatin1(kSettingsOrganization) + QLatin1Char('/') +
         application + QStringLiteral(".conf");
}

#if !defined(_WIN32)
// Why `file` (`role`: what it is to the settings) may not be used, else empty.
QString KindRefusal(const QString& file, const char* role) {
  struct stat st {};
  // Only what is there itself is looked at: a link is not followed to whatever it names.
  if (::lstat(QFile::encodeName(file).constData(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  const char* kind = S_ISLNK(st.st_mode)    ? "a symbolic link"
                     : S_ISDIR(st.st_mode)  ? "a directory"
                     : S_ISFIFO(st.st_mode) ? "a named pipe"
                     : S_ISCHR(st.st_mode)  ? "a character device"
                     : S_ISBLK(st.st_mode)  ? "a block device"
                     : S_ISSOCK(st.st_mode) ? "a socket"
                                            : "not a regular file";
  const QString what = QDir::toNativeSeparators(file);
  if (S_ISLNK(st.st_mode)) {
    return QStringLiteral(
               "%1 %2 is a symbolic link, and settings are never read or written "
               "through one: put the file itself there, or remove the link (the "
               "program makes a new file)")
        .arg(QString::fromLatin1(role), what);
  }
  return QStringLiteral(
             "%1 %2 is %3, not a regular file: the settings are not used; remove it "
             "(the program makes a new file)")
      .arg(QString::fromLatin1(role), what, QString::fromLatin1(kind));
}
#endif

// Why the settings file may not be used, else empty. QSettings opens its lock file beside the
// file to save it, and reads one it finds there, so that one is looked at too.
QString RefusalOf(const QString& file) {
#if defined(_WIN32)
  (void)file;
  return {};
#else
  QString why = KindRefusal(file, "the settings file");
  if (why.isEmpty()) why = KindRefusal(file + QStringLiteral(".lock"), "the settings' lock file");
  return why;
#endif
}

// The group of the file, when the file may be used at all; reads give the defaults and writes
// are dropped when not.
class Group {
 public:
  explicit Group(const QString& application) {
#if defined(_WIN32)
    settings_.emplace(QSettings::NativeFormat, QSettings::UserScope,
                      QString::fromLatin1(kSettingsOrganization), application);
#else
    const QString file = FileOf(application);
    if (!RefusalOf(file).isEmpty()) return;
    // This one file, not the organization's or the system's beside it: a file there that is no
    // regular file would be opened as well.
    settings_.emplace(file, QSettings::IniFormat);
#endif
    settings_->beginGroup(QString::fromLatin1(kProfileSectionKey));
  }

  int Read(const IntValue& value) {
    if (!settings_) return value.absent;
    const QVariant stored = settings_->value(QString::fromLatin1(value.key));
    bool ok = false;
    const long long number = stored.toLongLong(&ok);
    const bool within = ok && number >= value.lowest && number <= value.highest;
    return stored.isValid() && within ? static_cast<int>(number) : value.absent;
  }
  QString Read(const TextValue& value) {
    if (!settings_) return {};
    const QVariant stored = settings_->value(QString::fromLatin1(value.key));
    return stored.isValid() ? stored.toString() : QString();
  }

  void Write(const IntValue& value, int number) {
    if (!settings_ || number < value.lowest || number > value.highest) return;
    settings_->setValue(QString::fromLatin1(value.key), number);
  }
  void Write(const TextValue& value, const QString& text) {
    if (settings_) settings_->setValue(QString::fromLatin1(value.key), text);
  }
  QStringList ReadList(const TextValue& value) {
    if (!settings_) return {};
    const QVariant stored = settings_->value(QString::fromLatin1(value.key));
    QStringList texts;
    if (stored.typeId() == QMetaType::QStringList || stored.typeId() == QMetaType::QString) {
      texts = stored.toStringList();
    } else if (stored.typeId() == QMetaType::QVariantList) {
      for (const QVariant& item : stored.toList()) {
        if (item.typeId() != QMetaType::QString) return {};
        texts << item.toString();
      }
    }
    return texts;
  }
  void WriteList(const TextValue& value, const QStringList& texts) {
    if (settings_) settings_->setValue(QString::fromLatin1(value.key), texts);
  }
  // Reading it then gives its default again.
  void Remove(const IntValue& value) {
    if (settings_) settings_->remove(QString::fromLatin1(value.key));
  }
  void Remove(const TextValue& value) {
    if (settings_) settings_->remove(QString::fromLatin1(value.key));
  }

 private:
  std::optional<QSettings> settings_;
};

}  // namespace

Settings::Settings() : application_(QCoreApplication::applicationName()) {}

Settings::Settings(QString application) : application_(std::move(application)) {}

QString Settings::FileName() const { return FileOf(application_); }

QString Settings::Refusal() const { return RefusalOf(FileName()); }

int Settings::Port() const {
  Group group(application_);
  return StoredPortAddress(group.Read(kParallelPort), group.Read(kParallelPortAddress));
}

bool Settings::NoPortApplied() const {
  Group group(application_);
  return NoPortStored(group.Read(kParallelPort), group.Read(kParallelPortAddress)) &&
         PortSetting().isEmpty();
}

void Settings::StorePort(int address) {
  Group group(application_);
  if (const PortEntry* entry = FindPort(address); entry != nullptr) {
    group.Write(kParallelPort, entry->index);
    group.Remove(kParallelPortAddress);
    group.Remove(kGpioChip);
    group.Remove(kPortCable);
  } else if (IsPortBeyondTheFive(address)) {
    group.Write(kParallelPortAddress, address);
    group.Remove(kGpioChip);
    group.Remove(kPortCable);
  }
}

QString Settings::PortSetting() const {
  if (QString cable = Cable(); !cable.isEmpty()) return cable;
  return GpioPort();
}

void Settings::StorePortSetting(const QString& setting) {
  if (IsCableSetting(setting)) {
    StoreCable(setting);
  } else {
    StoreGpioPort(setting);
  }
}

QString Settings::Cable() const {
  const QString text = Group(application_).Read(kPortCable);
  return IsCableSetting(text) ? text : QString();
}

void Settings::StoreCable(const QString& setting) {
  if (!IsCableSetting(setting)) return;
  Group group(application_);
  group.Write(kPortCable, setting);
  group.Remove(kGpioChip);
}

QString Settings::GpioPort() const {
  const QString stored = Group(application_).Read(kGpioChip);
  return IsGpioSetting(stored) ? stored : QString();
}

void Settings::StoreGpioPort(const QString& setting) {
  if (!IsGpioSetting(setting)) return;
  Group group(application_);
  group.Write(kGpioChip, setting);
  group.Remove(kPortCable);
}

QString Settings::OpenDirName() const { return Group(application_).Read(kOpenDirName); }

void Settings::SetOpenDirName(const QString& folder) {
  Group(application_).Write(kOpenDirName, folder);
}

QString Settings::PartName() const { return Group(application_).Read(kPartName); }

void Settings::StorePartName(const QString& name) { Group(application_).Write(kPartName, name); }

QStringList Settings::RecentFiles() const {
  QStringList kept;
  for (const QString& path : Group(application_).ReadList(kRecentFiles)) {
    if (!path.isEmpty() && !kept.contains(path)) kept << path;
    if (kept.size() == kRecentFileCount) break;
  }
  return kept;
}

QString Settings::LastFile() const {
  const QStringList recent = RecentFiles();
  return recent.isEmpty() ? QString() : recent.front();
}

void Settings::AddRecentFile(const QString& path) {
  if (path.isEmpty()) return;
  QStringList recent = RecentFiles();
  recent.removeAll(path);
  recent.prepend(path);
  while (recent.size() > kRecentFileCount) recent.removeLast();
  Group(application_).WriteList(kRecentFiles, recent);
}

}  // namespace corvane
