#include "writer_app.h"

#include <QWidget>

#include "instance_guard.h"
#include "main_dialog.h"
#include "settings_keys.h"
#include "shell_setup.h"

namespace corvane {

WriterApp::WriterApp(int& argc, char** argv) : QApplication(argc, argv) {
  // The application name stays the executable's name: it names the settings and the guard.
  setOrganizationName(QString::fromLatin1(kSettingsOrganization));
  // Nothing but the main window's modal run ends the program; a port dialog closed at the first
  // start, before the main window shows, must not.
  setQuitOnLastWindowClosed(false);
}

int WriterApp::InitInstance() {
  InstanceGuard guard(InstanceGuard::NameFor(applicationName()));
  if (guard.Claim() == InstanceGuard::Start::kSecond) return 0;

  InitShell();
  return RunFirstCopy(guard, LibraryDevice(), {});
}

int RunFirstCopy(InstanceGuard& guard, Device& device, MainDialog::Calibration calibrate) {
  // The main window while it runs, else nullptr.
  MainDialog* main_window = nullptr;
  // Connected before the main window's set-up: a later start during the calibration or the first
  // start's port dialog brings that dialog to the front.
  const QMetaObject::Connection raise =
      QObject::connect(&guard, &InstanceGuard::RaiseRequested, &guard,
                       [&main_window] { BringToFront(main_window); });
  {
    MainDialog window(device, std::move(calibrate));
    main_window = &window;
    window.exec();
    main_window = nullptr;
  }
  QObject::disconnect(raise);
  return 0;
}

void BringToFront(QWidget* main_window) {
  const auto raise = [](QWidget* window) {
    if (window->isMinimized()) {
      window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
      window->showNormal();
    }
    window->raise();
    window->activateWindow();
  };
  // At the first start the port dialog stands alone before the main window shows.
  if (main_window != nullptr && main_window->isVisible()) raise(main_window);
  if (QWidget* modal = QApplication::activeModalWidget();
      modal != nullptr && modal != main_window) {
    raise(modal);
  }
}

}  // namespace corvane
