// Keeps a window painted while a run blocks the user-interface thread, and keeps the user's
// input from acting in the middle of it: while a RunInput lives, every click and key that
// arrives is dropped (not held back to act when the run ends), and a close of the running dialog
// (its close box, Alt+F4 from the window manager) goes through, so the dialog can stop the run.
#pragma once

#include <QElapsedTimer>
#include <QObject>

class QWidget;

namespace corvane {

class RunInput : public QObject {
 public:
  // For the run of `dialog`: from here until destroyed.
  explicit RunInput(QWidget* dialog);
  ~RunInput() override;

  // Whether a run is going (a RunInput lives).
  static bool Active();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* dialog_;
};

class RunPump {
 public:
  // Often enough for the bar to move smoothly, seldom enough to cost the run nothing.
  static constexpr int kIntervalMs = 15;

  RunPump();

  // Repaints `widget` and handles pending events, at most once per interval unless `force`.
  // Input is handled (and dropped) only while a RunInput lives; else it waits.
  void Pump(QWidget* widget, bool force = false);

  // A pause of `ms` milliseconds during which the window stays painted.
  void Sleep(int ms);

 private:
  QElapsedTimer since_last_;
};

}  // namespace corvane
