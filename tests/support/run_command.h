// A shell command's standard output and exit status, for tests that ask outside tools (gpasm,
// gpdasm, python3 with intelhex) to judge.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace corvane_tests {

struct Command {
  int status = -1;  // the exit status; -1 when the command did not run or did not exit
  std::string output;
};

// Runs `command` through the shell with its standard error discarded.
inline Command RunCommand(const std::string& command) {
  Command result;
  std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace corvane_tests
