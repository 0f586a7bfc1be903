#include "profile.h"

#include <QCoreApplication>
#include <QSettings>
#include <limits>

namespace corvane {
namespace {

QSettings Profile() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                   QString::fromLatin1(kSettingsOrganization), QCoreApplication::applicationName());
}

QString Key(const QString& section, const QString& value) { return section + '/' + value; }

}  // namespace

int GetProfileInt(const QString& section, const QString& value, int default_value) {
  const QVariant stored = Profile().value(Key(section, value));
  // Read wide and range-checked: QVariant::toInt keeps only the low 32 bits of a longer number,
  // so "4294967297" would come back as 1, a port nobody chose.
  bool ok = false;
  const qlonglong number = stored.toLongLong(&ok);
  const bool fits =
      number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
  return stored.isValid() && ok && fits ? static_cast<int>(number) : default_value;
}

QString GetProfileString(const QString& section, const QString& value,
                         const QString& default_value) {
  const QVariant stored = Profile().value(Key(section, value));
  return stored.isValid() ? stored.toString() : default_value;
}

void WriteProfileInt(const QString& section, const QString& value, int number) {
  Profile().setValue(Key(section, value), number);
}

void WriteProfileString(const QString& section, const QString& value, const QString& text) {
  Profile().setValue(Key(section, value), text);
}

void RemoveProfileValue(const QString& section, const QString& value) {
  Profile().remove(Key(section, value));
}

}  // namespace corvane
