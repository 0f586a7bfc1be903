// A main window on a simulated part of the test's own, opened as a start of the program finds
// fresh settings with a port chosen (no port dialog at start), and a file chosen through the file
// button as a user picks it.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTest>
#include <map>
#include <memory>

#include "control_ids.h"
#include "gui_test_support.h"
#include "main_dialog.h"
#include "my_file.h"
#include "operations/sim_fixture.h"

namespace corvane_tests {

// A program file of `words` (address: encoded word) below the process folder.
inline QString ProgramFile(const QString& name, const std::map<int, int>& words) {
  return WriteFile(name, QByteArray::fromStdString(HexOfWords(words)));
}

class MainWindowTest : public ::testing::Test {
 protected:
  explicit MainWindowTest(bool traced = false) : part_("", traced) {}

  void SetUp() override {
    ClearSettings();
    StoreSetting("Parallel Port", 2);  // no port dialog at start
  }

  std::unique_ptr<corvane::MainDialog> Open() {
    auto main = std::make_unique<corvane::MainDialog>(part_.device(), [] { return kTestTiming; });
    main->show();
    return main;
  }

  // The file button, with the file dialog answering `path`.
  static void Choose(corvane::MainDialog* main, const QString& path) {
    main->SetFileDialogRunner([path](corvane::MyFile&) { return path; });
    QTest::mouseClick(ControlById(main, corvane::main_window_ids::kFileButton), Qt::LeftButton);
  }

  TestPart part_;  // outlives the windows
};

}  // namespace corvane_tests
