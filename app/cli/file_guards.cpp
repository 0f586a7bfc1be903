#include "file_guards.h"

#include "option_names.h"
#include "sim_part_files.h"

namespace corvane::cli {

std::string SimFileClash(const std::filesystem::path& sim, const std::string& file,
                         const char* role) {
  if (!SameFile(sim, file)) return {};
  return file + " is the simulated part's own file (" + flag::kSim + " " + sim.string() +
         "); the part would overwrite " + role + ". Give the simulated part a file of its own";
}

std::string SimLockClash(const std::filesystem::path& sim, const std::string& file) {
  const auto lock = SimLockFile(sim);
  if (!lock || !SameFile(*lock, file)) return {};
  return file + " is the lock file of the simulated part (" + flag::kSim + " " + sim.string() +
         "), which keeps a second program off the part; read it into another file";
}

}  // namespace corvane::cli
