// One copy per user and display: a second start of the real program asks the first copy to come
// to the front and ends; the first copy answers even while it is busy, and its start's port dialog
// comes to the front too. A listener that does not answer as the program does is no copy of it,
// and the socket lives in a folder only the user can enter.
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "gui_test_support.h"
#include "instance_guard.h"
#include "main_dialog.h"
#include "operations/sim_device.h"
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
  const QString config = QDir(corvane_tests::ProcessFolder()).filePath("program-config");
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

// Whether something listening at `name` answers a raise request as the program does.
bool AnswersAsTheProgram(const QString& name) {
  QLocalSocket probe;
  probe.connectToServer(name);
  if (!probe.waitForConnected(1000)) return false;
  probe.write("raise\n");
  QByteArray answer;
  QElapsedTimer timer;
  timer.start();
  while (!answer.contains('\n') && timer.elapsed() < 3000) {
    QTest::qWait(20);
    answer += probe.readAll();
  }
  return answer == "raised\n";
}

struct ListenerCase {
  const char* name;
  QByteArray answer;  // what the listener says to any request; empty: nothing

  friend void PrintTo(const ListenerCase& c, std::ostream* os) { *os << c.name; }
};

class ForeignListenerTest : public ::testing::TestWithParam<ListenerCase> {};

TEST_P(ForeignListenerTest, StartGoesOnAsTheFirstCopyAndTakesTheSocketOver) {
  QLocalServer::removeServer(GuardName());
  QLocalServer listener;
  ASSERT_TRUE(listener.listen(GuardName()));
  QObject::connect(&listener, &QLocalServer::newConnection, [&] {
    while (QLocalSocket* socket = listener.nextPendingConnection()) {
      if (!GetParam().answer.isEmpty()) {
        QObject::connect(socket, &QLocalSocket::readyRead, socket,
                         [socket] { socket->write(GetParam().answer); });
      }
    }
  });
  auto program = Start();
  // The program goes on with its start (its 1.5 s calibration, then the main window) and then
  // answers as the first copy does.
  EXPECT_FALSE(EndsWithin(*program, 6000));
  // The name now leads to the program, not to the listener (which closing would unlink).
  EXPECT_TRUE(AnswersAsTheProgram(GuardName()));
  program->kill();
  program->waitForFinished(5000);
  QLocalServer::removeServer(GuardName());
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignListenerTest,
                         ::testing::Values(ListenerCase{"Silent", {}},
                                           ListenerCase{"OtherAnswer", "hello\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SingleInstanceTest, FirstCopyAnswersWhileItsUserInterfaceThreadIsBusy) {
  InstanceGuard guard(GuardName());
  ASSERT_EQ(guard.Claim(), InstanceGuard::Start::kFirst);
  QSignalSpy raised(&guard, &InstanceGuard::RaiseRequested);
  auto second = Start();
  // Blocks this thread, as the calibration or a run does, until the second start has ended.
  EXPECT_TRUE(second->waitForFinished(10000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(raised.count(), 0);  // the raise waits for this thread
  raised.wait(2000);
  EXPECT_EQ(raised.count(), 1);
}

TEST(SingleInstanceTest, SecondStartRaisesTheFirstStartsPortDialog) {
  corvane_tests::ClearSettings();  // no port chosen yet: the port dialog comes before the main
                                   // window
  InstanceGuard guard(GuardName());
  ASSERT_EQ(guard.Claim(), InstanceGuard::Start::kFirst);
  bool second_ended = false;
  bool dialog_restored = false;
  bool dialog_active = false;
  corvane_tests::WhenModalOpens([&](QDialog* port_dialog) {
    port_dialog->showMinimized();
    auto second = Start();
    second_ended = EndsWithin(*second, 10000);
    QElapsedTimer timer;
    timer.start();
    while (QApplication::activeWindow() != port_dialog && timer.elapsed() < 3000) {
      QTest::qWait(20);
    }
    dialog_restored = !port_dialog->isMinimized();
    dialog_active = QApplication::activeWindow() == port_dialog;
    // Then the main window comes; close it as well.
    corvane_tests::WhenModalOpens([](QDialog* main) { main->reject(); }, port_dialog);
    port_dialog->reject();
  });
  corvane_tests::TestPart part;
  RunFirstCopy(guard, part.device(), [] { return corvane_tests::kTestTiming; });
  EXPECT_TRUE(second_ended);
  EXPECT_TRUE(dialog_restored);
  EXPECT_TRUE(dialog_active);
}

struct FolderCase {
  const char* name;
  // Prepares the environment below `root`; gives the folder the socket must be in.
  std::function<QString(const QString& root)> prepare;

  friend void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }
};

QString Made(const QString& path, QFile::Permissions permissions) {
  QDir().mkpath(path);
  QFile::setPermissions(path, permissions);
  return path;
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kOpen =
    kOwnerOnly | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

const FolderCase kFolderCases[] = {
    {"RuntimeFolder",
     [](const QString& root) {
       qputenv("XDG_RUNTIME_DIR", Made(root + "/run", kOwnerOnly).toLocal8Bit());
       return root + "/run";
     }},
    {"RuntimeFolderOthersCanEnter",
     [](const QString& root) {
       qputenv("XDG_RUNTIME_DIR", Made(root + "/run", kOpen).toLocal8Bit());
       return root + "/cache/Quendrel";
     }},
    {"NoRuntimeFolder",
     [](const QString& root) {
       qunsetenv("XDG_RUNTIME_DIR");
       return root + "/cache/Quendrel";
     }},
    // A folder of the user's own that others could enter is closed first.
    {"OwnCacheFolderOthersCanEnter",
     [](const QString& root) {
       qunsetenv("XDG_RUNTIME_DIR");
       Made(root + "/cache/Quendrel", kOpen | QFile::WriteOther);
       return root + "/cache/Quendrel";
     }},
    {"CacheFolderIsALink",
     [](const QString& root) {
       qunsetenv("XDG_RUNTIME_DIR");
       Made(root + "/elsewhere", kOwnerOnly);
       QDir().mkpath(root + "/cache");
       QFile::link(root + "/elsewhere", root + "/cache/Quendrel");
       return root + "/tmp/corvane-" + QString::number(::getuid());
     }},
};

class SocketFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(SocketFolderTest, SocketLivesInAFolderOnlyTheUserCanEnter) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QByteArray saved[] = {qgetenv("XDG_RUNTIME_DIR"), qgetenv("XDG_CACHE_HOME"),
                              qgetenv("TMPDIR")};
  qputenv("XDG_CACHE_HOME", (root.path() + "/cache").toLocal8Bit());
  qputenv("TMPDIR", Made(root.path() + "/tmp", kOpen).toLocal8Bit());
  const QString folder = GetParam().prepare(root.path());

  const QString name = InstanceGuard::NameFor(QStringLiteral("Corvane"));
  EXPECT_EQ(QFileInfo(name).path(), folder);
  EXPECT_EQ(QFileInfo(name).fileName(), "Corvane-" + QString(qgetenv("DISPLAY")).replace(':', '_'));
  const QFileInfo info(folder);
  EXPECT_TRUE(info.isDir() && !info.isSymLink());
  EXPECT_EQ(info.ownerId(), ::getuid());
  EXPECT_EQ(info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
            kOwnerOnly);
  {
    InstanceGuard guard(name);
    ASSERT_EQ(guard.Claim(), InstanceGuard::Start::kFirst);
    EXPECT_TRUE(guard.listening());
    EXPECT_TRUE(QFileInfo::exists(name));
  }
  EXPECT_FALSE(QFileInfo::exists(name));  // the socket goes with the guard

  qputenv("XDG_RUNTIME_DIR", saved[0]);
  qputenv("XDG_CACHE_HOME", saved[1]);
  qputenv("TMPDIR", saved[2]);
}

INSTANTIATE_TEST_SUITE_P(Cases, SocketFolderTest, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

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

// The real program's start on a settings file that is a named pipe: it opens nothing there (the
// open would wait for good, beyond SIGTERM), says why on stderr, goes on on the defaults (offscreen
// there is no box to wait for), and ends on SIGTERM; the pipe is left as it was.
TEST(SingleInstanceTest, RealStartOnASettingsFileThatIsANamedPipe) {
  QLocalServer::removeServer(GuardName());
  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString config = folder.filePath("config");
  ASSERT_TRUE(QDir().mkpath(config + "/Quendrel"));
  const QString conf = config + "/Quendrel/Corvane.conf";
  ASSERT_EQ(::mkfifo(QFile::encodeName(conf).constData(), 0600), 0);
  QProcessEnvironment env = ProgramEnvironment();
  env.insert("XDG_CONFIG_HOME", config);
  QProcess program;
  program.setProcessEnvironment(env);
  program.start(CORVANE_EXECUTABLE, QStringList());
  ASSERT_TRUE(program.waitForStarted(5000));
  const QByteArray said = "Corvane: the settings file " + QFile::encodeName(conf) +
                          " is a named pipe, not a regular file";
  QByteArray err;
  QElapsedTimer timer;
  timer.start();
  while (!err.contains(said) && timer.elapsed() < 20000) {
    QTest::qWait(20);
    err += program.readAllStandardError();
  }
  EXPECT_TRUE(err.contains(said)) << err.toStdString();
  // It is the first copy, and goes on.
  bool listening = false;
  while (!listening && timer.elapsed() < 20000) {
    QLocalSocket probe;
    probe.connectToServer(GuardName());
    listening = probe.waitForConnected(100);
    if (!listening) QTest::qWait(50);
  }
  EXPECT_TRUE(listening);
  EXPECT_EQ(program.state(), QProcess::Running);
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  EXPECT_TRUE(EndsWithin(program, 20000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 128 + SIGTERM);
  QFileInfo after(conf);
  EXPECT_FALSE(after.isFile());
  EXPECT_TRUE(after.exists());
  if (program.state() != QProcess::NotRunning) {
    program.kill();
    program.waitForFinished(5000);
  }
  QLocalServer::removeServer(GuardName());
}

}  // namespace
}  // namespace corvane
