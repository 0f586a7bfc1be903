// The per-user settings: organization kSettingsOrganization, application = the executable's name,
// so that a copy under another name keeps settings of its own. The keys: settings_keys.h.
#pragma once

#include <QString>

#include "settings_keys.h"

namespace corvane {

inline const QString kProfileSection = QString::fromLatin1(kProfileSectionKey);
inline const QString kParallelPortValue = QString::fromLatin1(kParallelPortKey);
inline const QString kParallelPortAddressValue = QString::fromLatin1(kParallelPortAddressKey);
inline const QString kOpenDirNameValue = QString::fromLatin1(kOpenDirNameKey);

// A value that is absent or cannot be read yields the default.
int GetProfileInt(const QString& section, const QString& value, int default_value);
QString GetProfileString(const QString& section, const QString& value,
                         const QString& default_value);
void WriteProfileInt(const QString& section, const QString& value, int number);
void WriteProfileString(const QString& section, const QString& value, const QString& text);
// Drops the value, so that reading it yields the default again.
void RemoveProfileValue(const QString& section, const QString& value);

}  // namespace corvane
