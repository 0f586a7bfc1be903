// The exit statuses of both programs' runs: 0 the run succeeded; 1 the run reported a failure;
// 2 a usage error or a port that cannot be driven; 128 + N when signal N stopped the run.
#pragma once

namespace corvane {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// A run that a signal stopped ends with 128 + the signal's number, as a shell tells it.
inline constexpr int kExitSignalBase = 128;
constexpr int ExitForSignal(int signal) { return kExitSignalBase + signal; }

}  // namespace corvane
