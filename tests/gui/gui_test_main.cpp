// Every GUI test process: offscreen, with a fresh settings folder of its own. The tests hand the
// dialogs parts of their own; the process's port, which only the real program started from a test
// drives, is a simulated part in the process's folder too, never the machine's port.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "gui_test_support.h"
#include "shell_setup.h"

namespace {

// Each test ends with nothing of its own still waiting to run.
class ModalWaitsEnd final : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { corvane_tests::CancelModalWaits(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QTemporaryDir folder;
  if (!folder.isValid()) return 2;
  corvane_tests::SetProcessFolder(folder.path());
  qputenv("XDG_CONFIG_HOME", QDir(folder.path()).filePath("config").toLocal8Bit());
  // The program's instance socket and anything else of the session's goes below the folder too.
  const QString runtime = QDir(folder.path()).filePath("runtime");
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
  qputenv("XDG_CACHE_HOME", QDir(folder.path()).filePath("cache").toLocal8Bit());
  // The journal of the runs (QStandardPaths::AppDataLocation), never the user's own.
  qputenv("XDG_DATA_HOME", QDir(folder.path()).filePath("data").toLocal8Bit());
  const QString temporary = QDir(folder.path()).filePath("tmp");
  QDir().mkpath(temporary);
  qputenv("TMPDIR", temporary.toLocal8Bit());
  qputenv("CORVLINK_PORT", ("sim:" + QDir(folder.path()).filePath("part.hex")).toLocal8Bit());
  qunsetenv("CORVLINK_TRACE");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  corvane::InitShell();
  ::testing::UnitTest::GetInstance()->listeners().Append(new ModalWaitsEnd);
  return RUN_ALL_TESTS();
}
