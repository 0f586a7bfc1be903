// Every GUI test process: offscreen, a fresh settings folder and a simulated part of its own, set
// before the first library call.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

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
  const QString temporary = QDir(folder.path()).filePath("tmp");
  QDir().mkpath(temporary);
  qputenv("TMPDIR", temporary.toLocal8Bit());
  const QString part = std::strcmp(CORVANE_TEST_PORT, "broken") == 0
                           ? QDir(folder.path()).filePath("no-such-folder/part.hex")
                           : corvane_tests::SimPartPath();
  // "empty": an adapter without a part, whose input line reads 0 on every bit.
  const QString options = std::strcmp(CORVANE_TEST_PORT, "empty") == 0 ? ",input=1" : "";
  qputenv("CORVLINK_PORT", ("sim:" + part + options).toLocal8Bit());
  qunsetenv("CORVLINK_TRACE");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  corvane::InitShell();
  ::testing::UnitTest::GetInstance()->listeners().Append(new ModalWaitsEnd);
  return RUN_ALL_TESTS();
}
