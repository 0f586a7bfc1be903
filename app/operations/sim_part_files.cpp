/*
 * Finds a simulated part's file and lock file from the port setting, and compares paths by what
 * they resolve to rather than by spelling.
 */
#include "sim_part_files.h"

#include <system_error>

#include "port_setting.h"

namespace corvane {

std::optional<std::filesystem::path> SimPartFile(const char* setting) {
  const corvlink::ParsedPortSetting parsed = corvlink::ParsePortSetting(setting);
  if (!parsed.setting || parsed.setting->kind != corvlink::PortSetting::Kind::kSim) {
    return std::nullopt;
  }
  return std::filesystem::path(parsed.setting->path);
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error)) {
    return std::filesystem::equivalent(a, b, error);
  }
  // A missing file has no identity to compare, so symbolic links in the existing leading part are
  // resolved and the rest is normalized.
  const auto where_a = std::filesystem::weakly_canonical(a, error);
  const auto where_b = std::filesystem::weakly_canonical(b, error);
  return !error && where_a == where_b;
}

std::optional<std::filesystem::path> SimLockFile(const std::filesystem::path& part_file) {
  std::error_code error;
  const auto where = std::filesystem::weakly_canonical(part_file, error);
  if (error) return std::nullopt;
  // Appended to the resolved path: a link to /a/part.sim gives /a/part.sim.lock, beside the
  // target.
  return std::filesystem::path(where.string() + ".lock");
}

}  // namespace corvane
