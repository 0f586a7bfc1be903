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

// The first copy's run: the main window on `device`, modally; raise requests of later starts are
// served from before its set-up on.
int RunFirstCopy(InstanceGuard& guard, Device& device, MainDialog::Calibration calibrate);

// Brings a window of this program to the front: restored if minimised, raised and activated, then
// the modal dialog it has open, if any.
void BringToFront(QWidget* main_window);

}  // namespace corvane
