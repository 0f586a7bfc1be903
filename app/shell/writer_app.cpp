#include "writer_app.h"

#include <QWidget>

#include "instance_guard.h"
#include "main_dialog.h"
#include "shell_setup.h"

namespace corvane {

WriterApp::WriterApp(int& argc, char** argv) : QApplication(argc, argv) {
  // The application name stays the executable's name: it names the settings and the guard.
  setOrganizationName(QStringLiteral("Quendrel"));
  // Nothing but the main window's modal run ends the program; a port dialog closed at the first
  // start, before the main window shows, must not.
  setQuitOnLastWindowClosed(false);
}

int WriterApp::InitInstance() {
  InstanceGuard guard(InstanceGuard::NameFor(applicationName()));
  if (guard.Claim() == InstanceGuard::Start::kSecond) return 0;

  InitShell();
  MainDialog main_window;
  main_window_ = &main_window;
  connect(&guard, &InstanceGuard::RaiseRequested, &main_window,
          [&main_window] { BringToFront(&main_window); });
  main_window.exec();
  main_window_ = nullptr;
  return 0;
}

void BringToFront(QWidget* main_window) {
  // At the first start the port dialog stands alone before the main window shows.
  if (main_window != nullptr && main_window->isVisible()) {
    if (main_window->isMinimized()) {
      main_window->setWindowState(main_window->windowState() & ~Qt::WindowMinimized);
      main_window->showNormal();
    }
    main_window->raise();
    main_window->activateWindow();
  }
  if (QWidget* modal = QApplication::activeModalWidget();
      modal != nullptr && modal != main_window) {
    modal->raise();
    modal->activateWindow();
  }
}

}  // namespace corvane
