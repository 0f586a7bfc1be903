#include "gui_test_support.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QTimer>

namespace corvane_tests {
namespace {

QString& Folder() {
  static QString folder;
  return folder;
}

}  // namespace

void SetProcessFolder(const QString& path) { Folder() = path; }
QString ProcessFolder() { return Folder(); }

QWidget* ControlById(const QWidget* dialog, int id) {
  for (QWidget* child : dialog->findChildren<QWidget*>()) {
    if (child->property("controlId").isValid() && child->property("controlId").toInt() == id) {
      return child;
    }
  }
  ADD_FAILURE() << "no control " << id << " in " << dialog->objectName().toStdString();
  return nullptr;
}

void WhenModalOpens(std::function<void(QDialog*)> act, const QWidget* except) {
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setObjectName(QStringLiteral("corvane_tests_modal_wait"));
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act), except] {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (modal == nullptr || modal == except || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(modal);
  });
  timer->start();
}

void CancelModalWaits() {
  for (QTimer* timer : QCoreApplication::instance()->findChildren<QTimer*>(
           QStringLiteral("corvane_tests_modal_wait"), Qt::FindDirectChildrenOnly)) {
    timer->stop();
    delete timer;
  }
}

namespace {

// Spelled out, not taken from the program: a renamed key or file would be a test failure.
QSettings ProgramSettings() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quendrel"),
                   QCoreApplication::applicationName());
}

}  // namespace

void ClearSettings() { ProgramSettings().clear(); }

QVariant StoredSetting(const QString& key, const QVariant& absent) {
  return ProgramSettings().value("ConFig Data/" + key, absent);
}

void StoreSetting(const QString& key, const QVariant& value) {
  ProgramSettings().setValue("ConFig Data/" + key, value);
}

QString Text(const QWidget* control) {
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* box = qobject_cast<const QGroupBox*>(control)) return box->title();
  return control != nullptr ? control->windowTitle() : QString();
}

QString TextOnceItReads(const QWidget* control, const QString& expected) {
  QElapsedTimer waited;
  waited.start();
  while (Text(control) != expected && waited.elapsed() < 5000) QTest::qWait(5);
  return Text(control);
}

std::string Utf8(const QString& text) { return text.toStdString(); }

QString WriteFile(const QString& name, const QByteArray& contents) {
  const QString path = QDir(Folder()).filePath(name);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(contents);
  return path;
}

FakePorts::FakePorts(bool card) {
  namespace fs = std::filesystem;
  Port(0, "888\t1912\n");
  if (card) {
    Port(1, "53264\t53272\n");
    const fs::path pci = folder_.path() / "sys/devices/pci0000:00/0000:00:1c.0/0000:03:00.0";
    fs::create_directories(pci);
    std::ofstream(pci / "max_link_speed") << "2.5 GT/s PCIe\n";
    fs::create_directories(folder_.path() / "sys/class/ppdev/parport1");
    fs::create_directory_symlink("../../../devices/pci0000:00/0000:00:1c.0/0000:03:00.0",
                                 folder_.path() / "sys/class/ppdev/parport1/device");
  }
  if (const char* root = std::getenv("CORVANE_PORTS_ROOT")) before_ = root;
  ::setenv("CORVANE_PORTS_ROOT", folder_.path().c_str(), 1);
}

FakePorts::~FakePorts() {
  if (before_) {
    ::setenv("CORVANE_PORTS_ROOT", before_->c_str(), 1);
  } else {
    ::unsetenv("CORVANE_PORTS_ROOT");
  }
}

void FakePorts::Cable(const std::string& name, const char* product, const char* serial,
                      const char* label) {
  namespace fs = std::filesystem;
  const fs::path device = folder_.path() / "sys/bus/usb/devices" / name;
  fs::create_directories(device);
  std::ofstream(device / "idVendor") << "0403\n";
  std::ofstream(device / "idProduct") << product << "\n";
  if (serial != nullptr) std::ofstream(device / "serial") << serial << "\n";
  std::ofstream(device / "product") << label << "\n";
  std::ofstream(device / "busnum") << "1\n";
  std::ofstream(device / "devnum") << "5\n";
}

void FakePorts::Port(int n, const char* base_addr) {
  namespace fs = std::filesystem;
  const std::string name = "parport" + std::to_string(n);
  fs::create_directories(folder_.path() / "proc/sys/dev/parport" / name);
  std::ofstream(folder_.path() / "proc/sys/dev/parport" / name / "base-addr") << base_addr;
  fs::create_directories(folder_.path() / "dev");
  std::ofstream(folder_.path() / "dev" / name) << "";
}

}  // namespace corvane_tests
