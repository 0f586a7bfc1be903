// The application object: one copy per user and display, the settings' home, and the main window
// run modally; the program ends when the main window closes.
#pragma once

#include <QApplication>

#include "main_dialog.h"

namespace corvane {

class WriterApp : public QApplication {
  Q_OBJECT

 public:
  WriterApp(int& argc, char** argv);

  // The start: a second copy asks the first to come to the front and ends without showing
  // anything; the first runs the main window. Gives the process's exit status.
  int InitInstance();
};

class InstanceGuard;

// Says in a box why the settings file is not used (`refusal`, as Settings::Refusal gives it) and
// waits for its OK; SIGTERM, SIGHUP and SIGINT close it as well (EndSignals::Received() then
// names the signal).
void ShowSettingsRefusal(const QString& refusal);

// The first copy's run: the main window on `device`, modally; raise requests of later starts are
// served from before its set-up on, and so are SIGTERM, SIGHUP and SIGINT, which close the
// program as its close boxes do and leave the part switched off. Gives the exit status: 0, or
// 128 + N when signal N ended the program.
int RunFirstCopy(InstanceGuard& guard, Device& device, MainDialog::Calibration calibrate);

// Closes the program as a signal asks (end_signals.h), the way its close boxes would: a menu and
// the dialogs open over the main window close, a running write or blank check first stops (the
// part switched off) and closes, then `main_window` (may be null during its set-up) closes.
// `context` owns the connection that goes on once a stopping run has closed.
void CloseForSignal(QDialog* main_window, QObject& context);

// Brings a window of this program to the front: restored if minimised, raised and activated, then
// the modal dialog it has open, if any.
void BringToFront(QWidget* main_window);

}  // namespace corvane
