#include "profile.h"

#include <QCoreApplication>
#include <QSettings>

namespace corvane {
namespace {

QSettings Profile() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quendrel"),
                   QCoreApplication::applicationName());
}

QString Key(const QString& section, const QString& value) { return section + '/' + value; }

}  // namespace

int GetProfileInt(const QString& section, const QString& value, int default_value) {
  const QVariant stored = Profile().value(Key(section, value));
  bool ok = false;
  const int number = stored.toInt(&ok);
  return stored.isValid() && ok ? number : default_value;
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

}  // namespace corvane
