#include "writer_app.h"

#include <QMessageBox>
#include <QWidget>

#include <cstdio>

#include "end_signals.h"
#include "instance_guard.h"
#include "main_dialog.h"
#include "run_dialog.h"
#include "settings.h"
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
  if (guard.Claim() == InstanceGuard::Start::kSecond) {
    return EndSignals::Received() != 0 ? EndSignals::ExitStatus() : 0;
  }

  // A settings file that is not read (a named pipe, a directory, a link): the window runs on the
  // defaults, so the port dialog asks for the port, and nothing chosen is stored. Said before
  // the window shows, on stderr and, where a screen shows it, in a box (started from a menu,
  // stderr goes nowhere).
  if (const QString refusal = Settings().Refusal(); !refusal.isEmpty()) {
    std::fprintf(stderr, "Corvane: %s\n", refusal.toLocal8Bit().constData());
    const QString platform = platformName();
    if (platform != QStringLiteral("offscreen") && platform != QStringLiteral("minimal")) {
      ShowSettingsRefusal(refusal);
    }
    if (EndSignals::Received() != 0) return EndSignals::ExitStatus();
  }

  InitShell();
  return RunFirstCopy(guard, LibraryDevice(), {});
}

void ShowSettingsRefusal(const QString& refusal) {
  QString sentence = refusal;
  if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Corvane"),
                  sentence + QStringLiteral(".\n\nThe program runs on the defaults and stores "
                                            "nothing until then."));
  // SIGTERM, SIGHUP and SIGINT end the program here too, as the box's OK does.
  const EndSignals end_signals([&box] { box.reject(); });
  box.exec();
}

int RunFirstCopy(InstanceGuard& guard, Device& device, MainDialog::Calibration calibrate) {
  // The main window while it runs, else nullptr.
  MainDialog* main_window = nullptr;
  // Connected before the main window's set-up: a later start during the calibration or the first
  // start's port dialog brings that dialog to the front.
  const QMetaObject::Connection raise =
      QObject::connect(&guard, &InstanceGuard::RaiseRequested, &guard,
                       [&main_window] { BringToFront(main_window); });
  // From the same point on, SIGTERM, SIGHUP and SIGINT close the program as its close boxes do.
  EndSignals end_signals(
      [&main_window, &end_signals] { CloseForSignal(main_window, end_signals); });
  {
    MainDialog window(device, std::move(calibrate));
    // A signal during the set-up (the calibration, the first start's port dialog) ends the
    // program before the window shows.
    if (EndSignals::Received() == 0) {
      main_window = &window;
      window.exec();
      main_window = nullptr;
    }
    if (EndSignals::Received() != 0) {
      // Whatever was open, the part is left switched off.
      device.WriterInit(window.GetPortAddress());
    }
  }
  QObject::disconnect(raise);
  return EndSignals::Received() != 0 ? EndSignals::ExitStatus() : 0;
}

void CloseForSignal(QDialog* main_window, QObject& context) {
  // A menu runs an event loop of its own, which would hold the main window's end back.
  while (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    if (QApplication::activePopupWidget() == popup) break;
  }
  // The dialogs open over the main window, from the top one down.
  while (QWidget* top = QApplication::activeModalWidget()) {
    auto* dialog = qobject_cast<QDialog*>(top);
    if (dialog == nullptr || dialog == main_window) break;
    // A running write or blank check takes this as its close box: it stops at the next word and
    // switches the part off, then closes. The rest is done once it has.
    dialog->reject();
    if (auto* run = qobject_cast<RunDialog*>(dialog); run != nullptr && run->running()) {
      QObject::connect(
          run, &QDialog::finished, &context,
          [main_window, &context] { CloseForSignal(main_window, context); },
          static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
      return;
    }
    if (QApplication::activeModalWidget() == top) break;  // it would not close
  }
  if (main_window != nullptr) main_window->reject();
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
