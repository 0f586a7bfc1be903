// The signals that end a desktop session's programs: SIGTERM (shutdown, `kill`), SIGHUP (logout,
// the terminal gone) and SIGINT (Ctrl+C in the terminal that started the program). Left to their
// default they end the process at once, in the middle of a write with the supply and programming
// voltage on, the part's last words unsaved and the lock file left behind. Here the handler only
// notes the signal and writes a byte to a pipe; the user-interface thread reads the pipe through
// a QSocketNotifier (which the run's event pump serves too) and ends the program as the close box
// does: the run stops at the next word with the part switched off, then the program ends.
//
// The handlers stay for the whole process: a second signal while the program stops, saves the
// part or releases its lock only wakes the pipe again.
#pragma once

#include <QObject>
#include <functional>

#include "exit_status.h"

class QSocketNotifier;

namespace corvane {

class EndSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers of SIGTERM, SIGHUP and SIGINT, once per process (later calls do
  // nothing). Needs no Qt: call it before the application object exists, so a signal during the
  // start is noted rather than fatal. False when the pipe or a handler could not be set up.
  static bool Install();

  // The first of those signals the process received, 0 while none came. Safe on any thread.
  static int Received();

  // The exit status for a program that a signal ended: 128 + the signal's number.
  static int ExitStatus() { return ExitForSignal(Received()); }

  // Watches the pipe (Install() runs first if it has not): `on_signal` runs on this thread, in
  // whichever event loop is running, once per wake-up of the pipe, that is for the first signal
  // and again for later ones; a signal noted before this object existed is served at the first
  // event loop.
  explicit EndSignals(std::function<void()> on_signal, QObject* parent = nullptr);
  ~EndSignals() override;

 private:
  void OnReadable();

  std::function<void()> on_signal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace corvane
