// Keeps a window painted while a run blocks the user-interface thread: paint and window-system
// events go through, user input does not, so the run stays modal inside its click handler.
#pragma once

#include <QElapsedTimer>

class QWidget;

namespace corvane {

class RunPump {
 public:
  // Often enough for the bar to move smoothly, seldom enough to cost the run nothing.
  static constexpr int kIntervalMs = 15;

  RunPump();

  // Repaints `widget` and handles pending non-input events, at most once per interval unless
  // `force`.
  void Pump(QWidget* widget, bool force = false);

  // A pause of `ms` milliseconds during which the window stays painted.
  void Sleep(int ms);

 private:
  QElapsedTimer since_last_;
};

}  // namespace corvane
