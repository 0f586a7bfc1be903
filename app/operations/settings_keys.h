// Where the desktop program keeps its per-user settings, and the keys of the values it stores:
// the desktop program writes them (app/shell/profile.h), the command-line tool reads its port.
#pragma once

namespace corvane {

inline constexpr char kSettingsOrganization[] = "Quendrel";
// The desktop program's application name: its settings' file under the organization.
inline constexpr char kDesktopProgramName[] = "Corvane";
inline constexpr char kProfileSectionKey[] = "ConFig Data";
inline constexpr char kParallelPortKey[] = "Parallel Port";
inline constexpr char kOpenDirNameKey[] = "Open Dir Name";

}  // namespace corvane
