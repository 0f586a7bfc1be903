// The files a run must never write through: the simulated part keeps its memory in its file and
// rewrites it at every power-off, and keeps a second program off the part with a lock file beside
// it. A program file or read's output file that is either would be overwritten.
#pragma once

#include <filesystem>
#include <string>

namespace corvane::cli {

// Why `file` may not be used as `role` ("the program file") beside the simulated part whose file
// is `sim`: it is that file. Empty when it is another file.
std::string SimFileClash(const std::filesystem::path& sim, const std::string& file,
                         const char* role);

// Why `file` may not be read's output beside the simulated part whose file is `sim`: it is the
// part's lock file, which replaced would let a second program in. Empty when it is another file.
std::string SimLockClash(const std::filesystem::path& sim, const std::string& file);

}  // namespace corvane::cli
