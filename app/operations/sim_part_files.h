// The files of a simulated part that no run may write through: the part keeps its memory in its
// file and rewrites it at every power-off, and keeps a second program off the part with a lock
// file beside it.
#pragma once

#include <filesystem>
#include <optional>

namespace corvane {

// The simulated part's file when `setting` (CORVLINK_PORT's text, nullptr when unset) names a
// simulated part, as the library reads the setting. None for any other backend and for a setting
// that does not parse, which drives nothing.
std::optional<std::filesystem::path> SimPartFile(const char* setting);

// Whether two paths name one file: the same file where both exist (hard links, symbolic links
// and other spellings included), else the same place once made absolute.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// The lock file beside the place the part's file resolves to; none when that cannot be resolved.
std::optional<std::filesystem::path> SimLockFile(const std::filesystem::path& part_file);

}  // namespace corvane
