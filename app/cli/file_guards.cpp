#include "file_guards.h"

#include <system_error>

namespace corvane::cli {

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error)) {
    return std::filesystem::equivalent(a, b, error);
  }
  const auto where_a = std::filesystem::weakly_canonical(a, error);
  const auto where_b = std::filesystem::weakly_canonical(b, error);
  return !error && where_a == where_b;
}

std::string SimFileClash(const std::filesystem::path& sim, const std::string& file,
                         const char* role) {
  if (!SameFile(sim, file)) return {};
  return file + " is the simulated part's own file (--sim " + sim.string() +
         "); the part would overwrite " + role + ". Give the simulated part a file of its own";
}

std::string SimLockClash(const std::filesystem::path& sim, const std::string& file) {
  std::error_code error;
  const auto lock = std::filesystem::weakly_canonical(sim, error).string() + ".lock";
  if (error || !SameFile(lock, file)) return {};
  return file + " is the lock file of the simulated part (--sim " + sim.string() +
         "), which keeps a second program off the part; read it into another file";
}

}  // namespace corvane::cli
