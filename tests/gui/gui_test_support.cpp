#include "gui_test_support.h"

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

void ClearSettings() {
  QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quendrel"),
            QCoreApplication::applicationName())
      .clear();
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

}  // namespace corvane_tests
