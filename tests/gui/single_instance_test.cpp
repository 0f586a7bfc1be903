// One copy per user and display: a second start of the real program asks the first copy to come
// to the front and ends, also when the first copy does not answer.
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "gui_test_support.h"
#include "instance_guard.h"
#include "writer_app.h"

namespace corvane {
namespace {

// The socket name of the program started from here. Each test process gets a display name of its
// own, which the program inherits, so that tests running side by side never meet.
QString GuardName() {
  static const QString name = [] {
    qputenv("DISPLAY",
            QByteArray(":corvane-test-") + QByteArray::number(QCoreApplication::applicationPid()));
    return InstanceGuard::NameFor(QStringLiteral("Corvane"));
  }();
  return name;
}

// The program's environment: offscreen, the test's simulated part, a settings folder of its own
// where a port is already chosen, so the first start opens no port dialog.
QProcessEnvironment ProgramEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString config = QDir(test::ProcessFolder()).filePath("program-config");
  QSettings settings(config + "/Quendrel/Corvane.conf", QSettings::IniFormat);
  settings.setValue("ConFig Data/Parallel Port", 2);
  settings.sync();
  env.insert("XDG_CONFIG_HOME", config);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  return env;
}

std::unique_ptr<QProcess> Start() {
  auto process = std::make_unique<QProcess>();
  process->setProcessEnvironment(ProgramEnvironment());
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->start(CORVANE_EXECUTABLE, QStringList());
  EXPECT_TRUE(process->waitForStarted(5000));
  return process;
}

// Waits for `process` to end while this process's own event loop keeps running.
bool EndsWithin(QProcess& process, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (process.state() != QProcess::NotRunning && timer.elapsed() < ms) QTest::qWait(20);
  return process.state() == QProcess::NotRunning;
}

TEST(SingleInstanceTest, SecondStartRestoresTheFirstCopyAndItsModalDialog) {
  InstanceGuard guard(GuardName());
  ASSERT_EQ(guard.Claim(), InstanceGuard::Start::kFirst);
  QDialog main;
  main.setWindowTitle("PIC16C715 Writer");
  main.showMinimized();
  QObject::connect(&guard, &InstanceGuard::RaiseRequested, &main, [&main] { BringToFront(&main); });
  QSignalSpy raised(&guard, &InstanceGuard::RaiseRequested);

  QDialog child(&main);
  child.setWindowTitle("child");
  child.setModal(true);
  child.show();

  auto second = Start();
  ASSERT_TRUE(EndsWithin(*second, 10000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(raised.count(), 1);
  EXPECT_FALSE(main.isMinimized());
  QElapsedTimer timer;
  timer.start();
  while (QApplication::activeWindow() != &child && timer.elapsed() < 2000) QTest::qWait(20);
  EXPECT_EQ(QApplication::activeWindow(), &child);
}

TEST(SingleInstanceTest, SecondStartEndsWhenTheFirstCopyDoesNotAnswer) {
  // Listening, but its event loop never runs while the second start waits.
  QLocalServer::removeServer(GuardName());
  QLocalServer silent;
  ASSERT_TRUE(silent.listen(GuardName()));
  auto second = Start();
  EXPECT_TRUE(second->waitForFinished(15000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
}

TEST(SingleInstanceTest, RealSecondStartEndsAndTheFirstKeepsRunning) {
  QLocalServer::removeServer(GuardName());
  auto first = Start();
  // The first copy listens from its start, before its 1.5 s calibration.
  QElapsedTimer timer;
  timer.start();
  bool listening = false;
  while (!listening && timer.elapsed() < 10000) {
    QLocalSocket probe;
    probe.connectToServer(GuardName());
    listening = probe.waitForConnected(100);
    if (!listening) QTest::qWait(50);
  }
  ASSERT_TRUE(listening);

  auto second = Start();
  EXPECT_TRUE(EndsWithin(*second, 10000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first->state(), QProcess::Running);
  first->kill();
  first->waitForFinished(5000);
  QLocalServer::removeServer(GuardName());
}

}  // namespace
}  // namespace corvane
