// SIGTERM, SIGHUP and SIGINT close the desktop program as its close boxes do: whatever is open
// over the main window closes from the top down, a running write or blank check first stops at
// the next word with the part switched off, and the first copy's run then gives 128 + N.
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "blank_check_dialog.h"
#include "common/hex_record.h"
#include "control_ids.h"
#include "end_signals.h"
#include "gui_test_support.h"
#include "instance_guard.h"
#include "main_dialog.h"
#include "operations/sim_device.h"
#include "run_dialog.h"
#include "writer_app.h"

namespace corvane {
namespace {

constexpr int kPort = 0x378;

bool TraceHolds(const std::filesystem::path& path, std::string_view text) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string LastLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') last = line;
  }
  return last;
}

// What is open over the main window when the signal comes: `open` opens it from the main
// window's event loop, `ready` says when it is up.
struct OpenCase {
  const char* name;
  std::function<void(MainDialog&)> open;
  std::function<bool(MainDialog&)> ready;
  bool run;  // a blank check is running then
};

void Click(QWidget* window, int id) {
  QTest::mouseClick(corvane_tests::ControlById(window, id), Qt::LeftButton);
}

BlankCheckDialog* OpenCheck() {
  return qobject_cast<BlankCheckDialog*>(QApplication::activeModalWidget());
}

void StartCheck(MainDialog& main) {
  corvane_tests::WhenModalOpens([](QDialog* check) { Click(check, run_dialog_ids::kStartButton); },
                                &main);
  Click(&main, main_window_ids::kBlankCheckButton);
}

bool ModalUp(MainDialog& main) {
  return QApplication::activeModalWidget() != nullptr && QApplication::activeModalWidget() != &main;
}

const OpenCase kOpenCases[] = {
    {"MainWindowAlone", [](MainDialog&) {}, [](MainDialog& main) { return main.isVisible(); },
     false},
    {"AboutDialog", [](MainDialog& main) { main.OnSysCommand(MainDialog::kAboutCommand); }, ModalUp,
     false},
    {"PortDialog", [](MainDialog& main) { Click(&main, main_window_ids::kPortButton); }, ModalUp,
     false},
    {"SystemMenu", [](MainDialog& main) { main.CreateSystemMenu()->exec(QPoint(10, 10)); },
     [](MainDialog&) { return QApplication::activePopupWidget() != nullptr; }, false},
    {"BlankCheckDialogAfterItsRun", StartCheck,
     [](MainDialog&) {
       BlankCheckDialog* check = OpenCheck();
       return check != nullptr && check->outcome().has_value() && !check->running();
     },
     false},
    {"RunningBlankCheck", StartCheck,
     [](MainDialog&) {
       BlankCheckDialog* check = OpenCheck();
       return check != nullptr && check->running();
     },
     true},
};

class CloseForSignalTest : public ::testing::TestWithParam<OpenCase> {
 protected:
  void SetUp() override {
    corvane_tests::ClearSettings();
    corvane_tests::StoreSetting("Parallel Port", 2);  // no port dialog at the start
  }
};

TEST_P(CloseForSignalTest, EverythingClosesAndARunStopsWithThePartOff) {
  const OpenCase& c = GetParam();
  // In real time, so that a blank check lasts long enough to be stopped in its middle.
  corvane_tests::TestPart part(",realtime", true);
  MainDialog main(part.device(), [] { return corvane_tests::kTestTiming; });
  QObject context;
  bool was_running = false;
  QPointer<BlankCheckDialog> check;
  int closes = 0;
  QTimer::singleShot(0, &main, [&] { c.open(main); });
  // Once whatever the case opens is up (a blank check started and running, or done).
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &main, [&] {
    if (closes > 0 || !c.ready(main)) return;
    check = OpenCheck();
    was_running = check != nullptr && check->running();
    ++closes;
    CloseForSignal(&main, context);
  });
  poll.start(10);
  // Should it not close, the test fails rather than hangs.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &main, [&] {
    ADD_FAILURE() << "the main window did not close";
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    main.done(QDialog::Accepted);
  });
  guard.start(20000);
  EXPECT_EQ(main.exec(), QDialog::Rejected);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(was_running, c.run);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  if (c.run) {
    // The dialog is gone once the run returned: it stopped early, switched off.
    EXPECT_TRUE(check.isNull());
    EXPECT_EQ(LastLine(part.trace()), "W 0378 34");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseForSignalTest, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The program's own run: a signal in the middle of a write ends it with 128 + N, the part off and
// holding the words programmed before the stop. The signal is noted for the whole process, so
// this executable raises one in this test only.
TEST(EndSignalsTest, SigtermDuringAWriteEndsTheFirstCopyWith143AndThePartOff) {
  corvane_tests::ClearSettings();
  corvane_tests::StoreSetting("Parallel Port", 2);
  constexpr int kWords = 1500;
  const auto word = [](int a) { return (a * 0x123 + 0x42) & 0x3FFF; };
  std::string program = corvane_tests::Record(4, 0, {0, 0});
  for (int a = 0; a < kWords; ++a) {
    program += corvane_tests::Record(0, 2 * a, {word(a) & 0xFF, word(a) >> 8});
  }
  program += corvane_tests::Record(1, 0, {});
  const QString hex = corvane_tests::WriteFile("long.hex", QByteArray::fromStdString(program));
  ASSERT_EQ(EndSignals::Received(), 0);

  corvane_tests::TestPart part(",realtime", true);
  InstanceGuard guard(QString{});  // no socket: nothing else to meet
  bool was_running = false;
  corvane_tests::WhenModalOpens([&](QDialog* main) {
    auto* path = main->findChild<QLineEdit*>();
    ASSERT_NE(path, nullptr);
    path->setText(hex);
    corvane_tests::WhenModalOpens(
        [&](QDialog* write) {
          // In the middle of the programming: once the trace shows programming pulses, past the
          // pre-write check, which reads the whole part first. The trace reaches its file a
          // buffer at a time, a few hundred words into the programming of this file.
          auto* poll = new QTimer(write);
          QObject::connect(poll, &QTimer::timeout, write, [&, write, poll] {
            if (!TraceHolds(part.trace(), "# programming pulse")) return;
            poll->stop();
            auto* run = qobject_cast<RunDialog*>(write);
            was_running = run != nullptr && run->running();
            std::raise(SIGTERM);
          });
          poll->start(20);
          Click(write, run_dialog_ids::kStartButton);
        },
        main);
    Click(main, main_window_ids::kWriteButton);
  });
  const int status = RunFirstCopy(guard, part.device(), [] { return corvane_tests::kTestTiming; });
  EXPECT_TRUE(was_running);
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_EQ(EndSignals::Received(), SIGTERM);
  EXPECT_EQ(LastLine(part.trace()), "W 0378 34");
  EXPECT_TRUE(std::filesystem::exists(part.part()));

  // The part holds a run of the program's first words and nothing after them.
  Device& device = part.device();
  device.WriterInit(kPort);
  device.WriterModeSet(kPort);
  int programmed = 0;
  bool after_the_stop = false;
  for (int a = 0; a < kWords; ++a) {
    const bool has =
        device.RomCodeRead(kPort, corvane_tests::kTestTiming) == device.MakeParity(word(a));
    if (has && after_the_stop) ADD_FAILURE() << "word " << a << " programmed after the stop";
    if (has && !after_the_stop) ++programmed;
    if (!has) after_the_stop = true;
  }
  device.WriterInit(kPort);
  EXPECT_GT(programmed, 0);
  EXPECT_LT(programmed, kWords);
}

}  // namespace
}  // namespace corvane
