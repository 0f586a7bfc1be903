// Where the desktop program keeps its per-user settings, and the keys of the values it stores:
// the desktop program writes them (app/shell/profile.h), the command-line tool reads its port.
#pragma once

namespace corvane {

inline constexpr char kSettingsOrganization[] = "Quendrel";
// The desktop program's application name: its settings' file under the organization.
inline constexpr char kDesktopProgramName[] = "Corvane";
inline constexpr char kProfileSectionKey[] = "ConFig Data";
inline constexpr char kParallelPortKey[] = "Parallel Port";
// The I/O address of a port beyond the five that the port dialog chose (a card that ppdev drives);
// absent or 0 when the port is the "Parallel Port" index's.
inline constexpr char kParallelPortAddressKey[] = "Parallel Port Address";
inline constexpr char kOpenDirNameKey[] = "Open Dir Name";

}  // namespace corvane
