// The per-user settings: organization "Quendrel", application = the executable's name, so that a
// copy under another name keeps settings of its own.
#pragma once

#include <QString>

namespace corvane {

inline const QString kProfileSection = QStringLiteral("ConFig Data");
inline const QString kParallelPortValue = QStringLiteral("Parallel Port");
inline const QString kOpenDirNameValue = QStringLiteral("Open Dir Name");

// A value that is absent or cannot be read yields the default.
int GetProfileInt(const QString& section, const QString& value, int default_value);
QString GetProfileString(const QString& section, const QString& value,
                         const QString& default_value);
void WriteProfileInt(const QString& section, const QString& value, int number);
void WriteProfileString(const QString& section, const QString& value, const QString& text);

}  // namespace corvane
