#include "terminal_view.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "exit_status.h"
#include "part_choice.h"
#include "part_description.h"

namespace corvane::cli {

namespace {
int stdoutError = 0;  // the errno of the first flush of stdout that failed

void FlushStdout() {
  errno = 0;
  if (std::fflush(stdout) != 0 && stdoutError == 0) stdoutError = errno;
}
}  // namespace

int FinishOutput(int status) {
  FlushStdout();
  const int error = stdoutError;
  if (error == 0 && std::ferror(stdout) == 0) return status;
  std::fprintf(stderr, "corvane-cli: cannot write the output to stdout: %s\n",
               error != 0 ? std::strerror(error) : "a write failed");
  return status >= kExitSignalBase ? status : kExitUsage;
}

TerminalView::TerminalView(bool quiet, bool progress) : quiet_(quiet), progress_(progress) {}

void TerminalView::ShowProgress(int position) {
  if (!progress_ || quiet_) return;
  // A run goes over the program words once per pass; the bar going back to 0 starts the verify
  // pass.
  if (position < last_drawn_ && position == 0) ++pass_;
  constexpr int kWidth = 40;
  const int kLast = corvane::Part().last_program_address();
  const int filled = (position + 1) * kWidth / corvane::Part().program_words;
  if (position == last_drawn_ || (position % 16 != 0 && position != kLast)) {
    last_drawn_ = position;
    return;
  }
  last_drawn_ = position;
  std::fprintf(stderr, "\r pass %d [%.*s%*s] %4d/%d", pass_, filled,
               "########################################", kWidth - filled, "", position, kLast);
  std::fflush(stderr);
  bar_shown_ = true;
}

void TerminalView::ShowChecksum(const DeviceChecksum& checksum) {
  checksum_ = ChecksumLine(checksum);
}

void TerminalView::EndBar() {
  if (bar_shown_) {
    std::fputc('\n', stderr);
    bar_shown_ = false;
  }
}

void TerminalView::PrintOutcome(bool succeeded) {
  EndBar();
  if (!quiet_ || !succeeded) {
    // Quiet runs print nothing on stdout; a failure still tells what failed, on stderr.
    std::FILE* out = quiet_ ? stderr : stdout;
    if (!heading_.empty()) std::fprintf(out, "%s\n", heading_.c_str());
    if (!report_.empty()) std::fprintf(out, "%s\n", report_.c_str());
    if (succeeded && !checksum_.empty()) std::fprintf(out, "%s\n", checksum_.c_str());
    if (out == stdout) {
      FlushStdout();
    } else {
      std::fflush(out);
    }
  }
  if (!detail_.empty()) std::fprintf(stderr, "corvane-cli: %s\n", detail_.c_str());
}

}  // namespace corvane::cli
