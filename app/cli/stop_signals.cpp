#include "stop_signals.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "part_choice.h"
#include "part_description.h"
#include "part_text.h"
#include "signal_name.h"

namespace corvane::cli {

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "stopSignal is stored by a signal handler");

namespace {

void OnSignal(int sig) {
  if (stopSignal == 0) stopSignal = sig;
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe must not end the run with the part switched on
}

StdinLine ReadStdinLine(std::string& line) {
  line.clear();
  for (;;) {
    if (stopSignal != 0) return StdinLine::kSignal;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&fd, 1, 100);
    if (stopSignal != 0) return StdinLine::kSignal;
    if (ready < 0 && errno != EINTR) return StdinLine::kEndOfInput;
    if (ready <= 0) continue;
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 0) return stopSignal != 0 ? StdinLine::kSignal : StdinLine::kEndOfInput;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return StdinLine::kEndOfInput;
    }
    if (c == '\n') return stopSignal != 0 ? StdinLine::kSignal : StdinLine::kLine;
    if (line.size() < 4096) line += c;
  }
}

void SleepUntilSignal(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (stopSignal == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 10)));
  }
}

int StopStatus() {
  const int signal = stopSignal;
  return ExitForSignal(signal != 0 ? signal : SIGINT);
}

void ReportStop(const StopPoint& stop, bool verify_only) {
  const std::string where = stop.address == corvane::Part().config_address
                                ? std::string("the configuration word")
                                : "word " + Hex4(stop.address);
  const std::string name = SignalName(stopSignal);
  switch (stop.phase) {
    case RunPhase::kPrecheck:
      std::fprintf(stderr,
                   "corvane-cli: stopped by %s at %s of the pre-write check; the part was "
                   "switched off, nothing was programmed\n",
                   name.c_str(), where.c_str());
      return;
    case RunPhase::kProgramming:
    case RunPhase::kConfigWord:
      std::fprintf(stderr,
                   "corvane-cli: stopped by %s at %s while programming; the part was switched "
                   "off and may be partly programmed\n",
                   name.c_str(), where.c_str());
      return;
    case RunPhase::kPowerCycle:
      std::fprintf(stderr,
                   "corvane-cli: stopped by %s at the power cycle after programming; the part "
                   "was switched off and may be partly programmed: it was not verified\n",
                   name.c_str());
      return;
    case RunPhase::kVerifying:
    case RunPhase::kNotStarted:
      break;
  }
  std::fprintf(stderr,
               "corvane-cli: stopped by %s at %s while verifying; the part was switched off%s\n",
               name.c_str(), where.c_str(),
               verify_only ? ", nothing was programmed"
                           : " and may be partly programmed: it was not verified to the end");
}

void ReportReadStop() {
  std::fprintf(stderr, "corvane-cli: stopped by %s; the part was switched off\n",
               SignalName(stopSignal).c_str());
}

void ReportLoadStop() {
  std::fprintf(stderr,
               "corvane-cli: stopped by %s while reading the program file; the part "
               "was not touched\n",
               SignalName(stopSignal).c_str());
}

}  // namespace corvane::cli
