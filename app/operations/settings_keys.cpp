#include "settings_keys.h"

#include <QCoreApplication>
#include <QSettings>
#include <QVariant>
#include <limits>
#include <utility>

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
// The folder of the file last chosen.
constexpr TextValue kOpenDirName = {"Open Dir Name"};
// The FTDI cable in force, as CORVLINK_PORT names it; absent while the port is a parallel port.
constexpr TextValue kPortCable = {"Port Cable"};

bool IsCableSetting(const QString& text) {
  return text.startsWith(QLatin1String("ftdi:")) && text.size() <= 256 &&
         !text.contains(QLatin1Char('\n'));
}

class Group {
 public:
  explicit Group(const QString& application)
      : settings_(QSettings::NativeFormat, QSettings::UserScope,
                  QString::fromLatin1(kSettingsOrganization), application) {
    settings_.beginGroup(QString::fromLatin1(kProfileSectionKey));
  }

  int Read(const IntValue& value) {
    const QVariant stored = settings_.value(QString::fromLatin1(value.key));
    bool ok = false;
    const long long number = stored.toLongLong(&ok);
    const bool within = ok && number >= value.lowest && number <= value.highest;
    return stored.isValid() && within ? static_cast<int>(number) : value.absent;
  }
  QString Read(const TextValue& value) {
    const QVariant stored = settings_.value(QString::fromLatin1(value.key));
    return stored.isValid() ? stored.toString() : QString();
  }

  void Write(const IntValue& value, int number) {
    if (number < value.lowest || number > value.highest) return;
    settings_.setValue(QString::fromLatin1(value.key), number);
  }
  void Write(const TextValue& value, const QString& text) {
    settings_.setValue(QString::fromLatin1(value.key), text);
  }
  // Reading it then gives its default again.
  void Remove(const IntValue& value) { settings_.remove(QString::fromLatin1(value.key)); }
  void Remove(const TextValue& value) { settings_.remove(QString::fromLatin1(value.key)); }

 private:
  QSettings settings_;
};

}  // namespace

Settings::Settings() : application_(QCoreApplication::applicationName()) {}

Settings::Settings(QString application) : application_(std::move(application)) {}

int Settings::Port() const {
  Group group(application_);
  return StoredPortAddress(group.Read(kParallelPort), group.Read(kParallelPortAddress));
}

bool Settings::NoPortApplied() const {
  Group group(application_);
  return NoPortStored(group.Read(kParallelPort), group.Read(kParallelPortAddress)) &&
         !IsCableSetting(group.Read(kPortCable));
}

void Settings::StorePort(int address) {
  Group group(application_);
  if (const PortEntry* entry = FindPort(address); entry != nullptr) {
    group.Write(kParallelPort, entry->index);
    group.Remove(kParallelPortAddress);
    group.Remove(kPortCable);
  } else if (IsPortBeyondTheFive(address)) {
    group.Write(kParallelPortAddress, address);
    group.Remove(kPortCable);
  }
}

QString Settings::Cable() const {
  const QString text = Group(application_).Read(kPortCable);
  return IsCableSetting(text) ? text : QString();
}

void Settings::StoreCable(const QString& setting) {
  if (IsCableSetting(setting)) Group(application_).Write(kPortCable, setting);
}

QString Settings::OpenDirName() const { return Group(application_).Read(kOpenDirName); }

void Settings::SetOpenDirName(const QString& folder) {
  Group(application_).Write(kOpenDirName, folder);
}

}  // namespace corvane
