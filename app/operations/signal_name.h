// The name a stop signal is told by, in the runs' messages and the batch's journal.
#pragma once

#include <csignal>
#include <string>

namespace corvane {

// "SIGINT", "SIGTERM", "SIGHUP", or "signal N".
inline std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal);
  }
}

}  // namespace corvane
