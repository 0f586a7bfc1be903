#include "end_signals.h"

#include <QSocketNotifier>
#include <atomic>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace corvane {
namespace {

// Both are touched by the handler, which may run on any thread: lock-free atomics only.
std::atomic<int> first_signal{0};
std::atomic<int> pipe_write_end{-1};
int pipe_read_end = -1;
static_assert(std::atomic<int>::is_always_lock_free);

#ifndef _WIN32
extern "C" void OnEndSignal(int sig) {
  const int saved_errno = errno;
  int none = 0;
  first_signal.compare_exchange_strong(none, sig);
  const int fd = pipe_write_end.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(sig);
    // A full pipe already holds a wake-up: losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = saved_errno;
}
#endif

}  // namespace

bool EndSignals::Install() {
#ifdef _WIN32
  return false;
#else
  static const bool installed = [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    pipe_read_end = fds[0];
    pipe_write_end.store(fds[1]);
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    // The others are held off while one handler runs; system calls of Qt and of the port
    // backends resume rather than fail with EINTR.
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&action.sa_mask, sig);
    action.sa_flags = SA_RESTART;
    bool all = true;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) all = ::sigaction(sig, &action, nullptr) == 0 && all;
    return all;
  }();
  return installed;
#endif
}

int EndSignals::Received() { return first_signal.load(); }

EndSignals::EndSignals(std::function<void()> on_signal, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal)) {
  Install();
  if (pipe_read_end < 0) return;
  notifier_ = new QSocketNotifier(pipe_read_end, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::OnReadable);
}

EndSignals::~EndSignals() = default;

void EndSignals::OnReadable() {
#ifndef _WIN32
  // Empty the pipe first: a signal that comes while on_signal_ runs wakes it again.
  unsigned char bytes[64];
  while (::read(pipe_read_end, bytes, sizeof bytes) > 0) {
  }
#endif
  if (on_signal_) on_signal_();
}

}  // namespace corvane
