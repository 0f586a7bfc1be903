// The main window: its start state, the path box and the write button, the file button and the
// directory it remembers, the port taken from the settings at start and put on its idle lines, the
// keys that close the program, and the About item of its menu. Each window on a part of its own.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "about_dialog.h"
#include "common/file_text.h"
#include "control_ids.h"
#include "gui_test_support.h"
#include "main_dialog.h"
#include "my_file.h"
#include "operations/sim_device.h"
#include "port_dialog.h"
#include "port_table.h"
#include "shell_setup.h"

namespace corvane {
namespace {

using corvane_tests::Control;
using corvane_tests::Text;

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane_tests::ClearSettings();
    corvane_tests::StoreSetting("Parallel Port", 2);  // no port dialog at start
  }

  std::unique_ptr<MainDialog> Open() {
    return std::make_unique<MainDialog>(part_.device(), [] { return corvane_tests::kTestTiming; });
  }

  corvane_tests::TestPart part_;  // outlives the windows
};

TEST_F(MainWindowTest, StartsWithTitleEmptyPathDefaultWordAndFocusOnFinish) {
  auto main = Open();
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));

  EXPECT_EQ(main->windowTitle(), "PIC16C715 Writer");
  EXPECT_EQ(Text(Control<QLineEdit>(main.get(), main_window_ids::kPathBox)), "");
  EXPECT_FALSE(Control<QPushButton>(main.get(), main_window_ids::kWriteButton)->isEnabled());
  EXPECT_TRUE(Control<QRadioButton>(main.get(), main_window_ids::kOscHs)->isChecked());
  EXPECT_EQ(Text(Control<QRadioButton>(main.get(), main_window_ids::kOscHs)), "&HS");
  auto* power_up = Control<QCheckBox>(main.get(), main_window_ids::kPowerUpTimerBox);
  EXPECT_EQ(Text(power_up), "ﾊﾟﾜｰｱｯﾌﾟﾀｲﾏｰ(&U)");
  EXPECT_TRUE(power_up->isChecked());
  for (int id : {main_window_ids::kWatchdogTimerBox, main_window_ids::kBrownOutResetBox,
                 main_window_ids::kParityCheckBox})
    EXPECT_FALSE(Control<QCheckBox>(main.get(), id)->isChecked());
  EXPECT_EQ(Text(Control<QPushButton>(main.get(), main_window_ids::kConfigButton)), " FCC8 h ");
  EXPECT_EQ(main->GetConfigWord(), 0x3F32);
  EXPECT_EQ(main->GetTimingCount(), corvane_tests::kTestTiming);
  EXPECT_EQ(QApplication::focusWidget(),
            Control<QPushButton>(main.get(), main_window_ids::kFinishButton));
  EXPECT_EQ(Text(Control<QPushButton>(main.get(), main_window_ids::kFinishButton)), "終了(&E)");
}

// The device times its waits on the clock from the calibrated count on: WriterTimingSet answers
// with the setting it replaces, so the count the window gave it comes back.
TEST_F(MainWindowTest, TellsTheDeviceWhatItsCalibratedTimingCountStandsFor) {
  auto main = std::make_unique<MainDialog>(part_.device(), [] { return 4321; });
  EXPECT_EQ(main->GetTimingCount(), 4321);
  EXPECT_EQ(part_.device().WriterTimingSet(0), 4321);
}

// The calibration runs beside the window: the constructor returns before it ends, the port
// dialog's figure comes in once it is known, and the device gets it then.
TEST_F(MainWindowTest, WindowIsReadyBeforeTheCalibrationEndsAndTakesItsFigureLater) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto main = std::make_unique<MainDialog>(part_.device(), [released] {
    released.wait();
    return 77;
  });
  EXPECT_FALSE(main->TimingKnown());
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
  PortDialog port(*main);
  auto* figure = Control<QLineEdit>(&port, port_dialog_ids::kTimingDisplay);
  EXPECT_EQ(Text(figure), "");
  release.set_value();
  EXPECT_EQ(corvane_tests::TextOnceItReads(figure, "SS- 77"), "SS- 77");
  EXPECT_TRUE(main->TimingKnown());
  EXPECT_EQ(main->GetTimingCount(), 77);
  EXPECT_EQ(part_.device().WriterTimingSet(0), 77);
}

// A click that needs the figure before it is known waits for it: the run gets the calibrated
// figure, never the 0 it stands at before.
TEST_F(MainWindowTest, AClickBeforeTheFigureIsKnownWaitsForIt) {
  auto main = std::make_unique<MainDialog>(part_.device(), [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return 55;
  });
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
  bool opened = false;
  corvane_tests::WhenModalOpens(
      [&](QDialog* dialog) {
        opened = true;
        EXPECT_EQ(part_.device().WriterTimingSet(55), 55);
        dialog->reject();
      },
      main.get());
  QTest::mouseClick(Control<QPushButton>(main.get(), main_window_ids::kBlankCheckButton),
                    Qt::LeftButton);
  EXPECT_TRUE(opened);
  EXPECT_EQ(main->GetTimingCount(), 55);
}

// Qt's own texts, the file dialog's among them, follow the face.
TEST_F(MainWindowTest, QtsOwnTextsAreJapaneseInTheJapaneseFaceOnly) {
  EXPECT_TRUE(InstallQtTexts(Language::kJapanese));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "アドレス:");
  EXPECT_FALSE(InstallQtTexts(Language::kEnglish));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
  InstallQtTexts(Language::kJapanese);
}

// The file dialog opens at the file the path box names, that file selected, under the filter that
// lists it; a path that names no file leaves the start to the stored folder.
TEST_F(MainWindowTest, FileDialogStartsAtThePathBoxsFile) {
  const QString hex = corvane_tests::WriteFile("cur/ｂ/prog.hex", ":00000001FF\n");
  const QString text = corvane_tests::WriteFile("cur/notes.txt", "x");
  const QString stored = corvane_tests::WriteFile("stored/x.hex", ":00000001FF\n");
  corvane_tests::StoreSetting("Open Dir Name", QFileInfo(stored).absolutePath() + "/");
  const struct {
    QString current;
    QString folder;
    QString selected;  // empty: none
    QString filter;
  } cases[] = {
      {hex, QFileInfo(hex).absolutePath(), hex, MyFile::Filters().front()},
      {text, QFileInfo(text).absolutePath(), text, MyFile::Filters().back()},
      {hex + ".gone", QFileInfo(stored).absolutePath(), "", MyFile::Filters().front()},
      {QFileInfo(hex).absolutePath(), QFileInfo(stored).absolutePath(), "",
       MyFile::Filters().front()},
      {"", QFileInfo(stored).absolutePath(), "", MyFile::Filters().front()},
  };
  for (const auto& c : cases) {
    MyFile dialog(c.current);
    EXPECT_EQ(QDir(dialog.directory()).absolutePath(), c.folder) << c.current.toStdString();
    EXPECT_EQ(dialog.selectedNameFilter(), c.filter) << c.current.toStdString();
    if (!c.selected.isEmpty()) {
      EXPECT_EQ(dialog.selectedFiles(), QStringList{c.selected}) << c.current.toStdString();
    }
  }
}

TEST_F(MainWindowTest, TemplateTextsStandByTheirIds) {
  auto main = Open();
  const std::pair<int, const char*> texts[] = {
      {main_window_ids::kFileButton, "&File"},
      {main_window_ids::kWriteButton, "書き込み(&W)"},
      {main_window_ids::kBlankCheckButton, "ﾌﾞﾗﾝｸ ﾁｪｯｸ(&B)"},
      {main_window_ids::kOscXt, "&XT"},
      {main_window_ids::kOscRc, "&RC"},
      {main_window_ids::kOscLp, "&LP"},
      {main_window_ids::kWatchdogTimerBox, "ｳｵｯﾁﾄﾞｯｸﾀｲﾏｰ(&D)"},
      {main_window_ids::kBrownOutResetBox, "ﾌﾞﾗｳﾝｱｳﾄﾘｾｯﾄ(&O)"},
      {main_window_ids::kParityCheckBox, "ﾊﾟﾘﾃｨｰﾁｪｯｸ(&C)"},
      {main_window_ids::kPortButton, "ポート設定(&P)"},
  };
  for (const auto& [id, text] : texts) {
    EXPECT_EQ(Text(corvane_tests::ControlById(main.get(), id)), QString::fromUtf8(text)) << id;
  }
  // 238 x 185 dialog units at 1.5 px each.
  EXPECT_EQ(main->size(), QSize(357, 278));
}

// The layout assumes the template face's Latin letters, 6 px on average at 12 px: IPAPGothic's
// are wider (7.1 px), so it comes one pixel smaller.
TEST_F(MainWindowTest, TemplateFaceFallsBackToIPAPGothicSizedToTheLayout) {
  if (QFontDatabase::families().contains("ＭＳ Ｐゴシック") ||
      !QFontDatabase::families().contains("IPAPGothic")) {
    GTEST_SKIP() << "needs fonts-ipafont-gothic and no template face";
  }
  auto main = Open();
  for (int id : {main_window_ids::kPowerUpTimerBox, main_window_ids::kFileButton,
                 main_window_ids::kPathBox}) {
    const QFont font = corvane_tests::ControlById(main.get(), id)->font();
    EXPECT_EQ(QFontInfo(font).family(), "IPAPGothic") << id;
    EXPECT_EQ(QFontInfo(font).pixelSize(), 11) << id;
  }
}

TEST_F(MainWindowTest, WriteButtonFollowsThePathBox) {
  auto main = Open();
  main->show();
  auto* path = Control<QLineEdit>(main.get(), main_window_ids::kPathBox);
  auto* write = Control<QPushButton>(main.get(), main_window_ids::kWriteButton);

  QTest::keyClicks(path, "a");
  EXPECT_TRUE(write->isEnabled());
  EXPECT_EQ(main->GetImagePath(), "a");
  QTest::keyClick(path, Qt::Key_Backspace);
  EXPECT_FALSE(write->isEnabled());
  EXPECT_EQ(main->GetImagePath(), "");
}

TEST_F(MainWindowTest, LongPathIsKeptWhole) {
  auto main = Open();
  const QString long_path = "/" + QString(299, QChar('d'));
  Control<QLineEdit>(main.get(), main_window_ids::kPathBox)->setText(long_path);
  EXPECT_EQ(main->GetImagePath(), long_path.toStdString());
}

TEST_F(MainWindowTest, ChosenFileFillsPathAndItsDirectoryIsRememberedForTheNextDialog) {
  auto main = Open();
  QStringList seen_directories;
  QString answer = corvane_tests::ProcessFolder() + "/hex files/ａ/blink.hex";
  main->SetFileDialogRunner([&](MyFile& dialog) {
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog.nameFilters(), QStringList({"Intel Hex Files (*.hex)", "All Files (*.*)"}));
    EXPECT_EQ(dialog.selectedNameFilter(), "Intel Hex Files (*.hex)");
    seen_directories << dialog.directory().absolutePath();
    return answer;
  });
  corvane_tests::WriteFile("hex files/ａ/blink.hex", ":00000001FF\r\n");

  QTest::mouseClick(Control<QPushButton>(main.get(), main_window_ids::kFileButton), Qt::LeftButton);
  EXPECT_EQ(Text(Control<QLineEdit>(main.get(), main_window_ids::kPathBox)), answer);
  EXPECT_EQ(main->GetImagePath(), answer.toStdString());
  EXPECT_TRUE(Control<QPushButton>(main.get(), main_window_ids::kWriteButton)->isEnabled());
  const QString stored = corvane_tests::StoredSetting("Open Dir Name", "(none)").toString();
  EXPECT_EQ(stored, corvane_tests::ProcessFolder() + "/hex files/ａ/");

  // Cancelled: nothing changes.
  answer.clear();
  QTest::mouseClick(Control<QPushButton>(main.get(), main_window_ids::kFileButton), Qt::LeftButton);
  EXPECT_EQ(Text(Control<QLineEdit>(main.get(), main_window_ids::kPathBox)),
            corvane_tests::ProcessFolder() + "/hex files/ａ/blink.hex");
  EXPECT_EQ(corvane_tests::StoredSetting("Open Dir Name", "(none)").toString(), stored);
  ASSERT_EQ(seen_directories.size(), 2);
  EXPECT_EQ(seen_directories[1] + "/", stored);
}

// Neither Enter nor Esc closes the window, wherever the focus is off the push buttons: the typed
// path and the editor's changes stay. 終了 and the close box still close it.
TEST_F(MainWindowTest, EnterAndEscKeepTheWindowTheTypedPathAndTheEditor) {
  const struct {
    int focus;  // control id
    Qt::Key key;
  } cases[] = {
      {main_window_ids::kPathBox, Qt::Key_Return},
      {main_window_ids::kPathBox, Qt::Key_Enter},
      {main_window_ids::kPathBox, Qt::Key_Escape},
      {main_window_ids::kWatchdogTimerBox, Qt::Key_Return},
      {main_window_ids::kOscHs, Qt::Key_Enter},
      {main_window_ids::kWatchdogTimerBox, Qt::Key_Escape},
      {main_window_ids::kOscXt, Qt::Key_Escape},
      {main_window_ids::kParityCheckBox, Qt::Key_Enter},
  };
  for (const auto& c : cases) {
    auto main = Open();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    auto* path = Control<QLineEdit>(main.get(), main_window_ids::kPathBox);
    path->setFocus();
    QTest::keyClicks(path, "x.hex");
    auto* watchdog = Control<QCheckBox>(main.get(), main_window_ids::kWatchdogTimerBox);
    watchdog->click();
    const std::int32_t edited = main->GetConfigWord();
    QWidget* focus = corvane_tests::ControlById(main.get(), c.focus);
    focus->setFocus();
    QTest::keyClick(focus, c.key);
    QTest::qWait(20);
    EXPECT_TRUE(main->isVisible()) << c.focus << " " << c.key;
    EXPECT_EQ(path->text(), "x.hex") << c.focus << " " << c.key;
    EXPECT_EQ(main->GetImagePath(), "x.hex");
    EXPECT_EQ(main->GetConfigWord(), edited) << c.focus << " " << c.key;
    EXPECT_TRUE(Control<QPushButton>(main.get(), main_window_ids::kFinishButton)->isEnabled());
  }
}

TEST_F(MainWindowTest, FinishButtonAndCloseBoxStillCloseTheWindow) {
  for (const bool close_box : {false, true}) {
    auto main = Open();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    if (close_box) {
      main->close();
    } else {
      Control<QPushButton>(main.get(), main_window_ids::kFinishButton)->click();
    }
    EXPECT_FALSE(main->isVisible()) << close_box;
    EXPECT_EQ(main->result(), QDialog::Rejected) << close_box;
  }
}

TEST_F(MainWindowTest, EnterOnAPushButtonClicksItInsteadOfClosing) {
  auto main = Open();
  int runs = 0;
  main->SetFileDialogRunner([&](MyFile&) {
    ++runs;
    return QString();
  });
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  auto* file = Control<QPushButton>(main.get(), main_window_ids::kFileButton);
  file->setFocus();
  QTest::keyClick(file, Qt::Key_Return);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(main->isVisible());
}

// Enter with the focus off the buttons does nothing, so no button may be drawn as the one
// that Enter presses, wherever the focus is.
TEST_F(MainWindowTest, NoButtonIsDrawnAsTheDefaultButton) {
  auto main = Open();
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  QList<QWidget*> focus_places = {Control<QLineEdit>(main.get(), main_window_ids::kPathBox)};
  for (QPushButton* button : main->findChildren<QPushButton*>()) focus_places << button;
  for (QWidget* place : focus_places) {
    place->setFocus();
    QTest::qWait(10);
    for (QPushButton* button : main->findChildren<QPushButton*>()) {
      EXPECT_FALSE(button->isDefault())
          << button->objectName().toStdString() << " with the focus on "
          << place->objectName().toStdString();
    }
  }
}

TEST_F(MainWindowTest, LastMenuItemBelowASeparatorOpensTheAboutDialog) {
  auto main = Open();
  auto menu = main->CreateSystemMenu();
  const QList<QAction*> actions = menu->actions();
  ASSERT_GE(actions.size(), 2);
  EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
  QAction* about = actions.back();
  EXPECT_EQ(about->text(), "ﾊﾞｰｼﾞｮﾝ情報(Corvane) (&A)...");

  QStringList seen;
  corvane_tests::WhenModalOpens(
      [&](QDialog* dialog) {
        seen << dialog->windowTitle();
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
          if (!label->text().isEmpty()) seen << label->text();
        }
        auto* ok = corvane_tests::Control<QPushButton>(dialog, about_dialog_ids::kOkButton);
        seen << ok->text();
        QTest::mouseClick(ok, Qt::LeftButton);
      },
      main.get());
  about->trigger();
  EXPECT_EQ(seen, QStringList({"ﾊﾞｰｼﾞｮﾝ情報 Corvane", "Corvane Version 1.02", "Quendrel", "OK"}));
}

// The port at start, from the stored index, and the part switched off on it; 15 is the first start,
// handled by its own tests.
TEST(MainWindowPortTest, StoredIndexGivesThePortWithoutTheDialog) {
  const std::pair<int, int> cases[] = {{1, 0x278}, {2, 0x378}, {3, 0x3BC}, {4, 0x40},
                                       {5, 0x140}, {0, 0x378}, {6, 0x378}, {-1, 0x378}};
  for (const auto& [index, port] : cases) {
    corvane_tests::TestPart part("", /*traced=*/true);
    corvane_tests::ClearSettings();
    corvane_tests::StoreSetting("Parallel Port", index);
    bool dialog_shown = false;
    // Should a dialog come up after all, close it so the test fails instead of hanging.
    corvane_tests::WhenModalOpens([&](QDialog* dialog) {
      dialog_shown = true;
      dialog->reject();
    });
    MainDialog main(part.device(), [] { return corvane_tests::kTestTiming; });
    QTest::qWait(30);
    EXPECT_EQ(main.GetPortAddress(), port) << index;
    EXPECT_FALSE(dialog_shown) << index;
    EXPECT_EQ(corvane_tests::StoredSetting("Parallel Port", 99).toInt(), index);
    // The idle byte, the part unpowered, on that port's data register and no other.
    char idle[16];
    std::snprintf(idle, sizeof idle, "W %04X 34\n", static_cast<unsigned>(port));
    const std::string trace = corvane_tests::Slurp(part.trace());
    EXPECT_TRUE(trace.ends_with(idle)) << index << ": " << trace;
    EXPECT_EQ(trace.find("W "), trace.rfind("W ")) << index << ": " << trace;
  }
}

struct FirstStartCase {
  const char* name;
  int radio;         // the port dialog's button clicked first, or 0
  bool apply;        // "設定" pressed before "終了"
  int port;          // the port in force afterwards
  int stored_index;  // "Parallel Port" afterwards, -1 for absent

  friend void PrintTo(const FirstStartCase& c, std::ostream* os) { *os << c.name; }
};

class FirstStartTest : public ::testing::TestWithParam<FirstStartCase> {};

TEST_P(FirstStartTest, PortDialogComesBeforeTheMainWindow) {
  const FirstStartCase& c = GetParam();
  corvane_tests::TestPart part;
  corvane_tests::ClearSettings();
  bool main_visible_then = true;
  bool closed_by_apply = false;
  QString checked_then;
  corvane_tests::WhenModalOpens([&](QDialog* dialog) {
    main_visible_then = false;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible() && window->windowTitle() == "PIC16C715 Writer") {
        main_visible_then = true;
      }
    }
    for (const PortEntry& entry : kPortTable) {
      if (corvane_tests::Control<QRadioButton>(dialog, PortControlId(entry.address))->isChecked()) {
        checked_then = QString::fromUtf8(entry.text.data(), entry.text.size());
      }
    }
    if (c.radio != 0)
      QTest::mouseClick(corvane_tests::ControlById(dialog, c.radio), Qt::LeftButton);
    if (c.apply) {
      QTest::mouseClick(corvane_tests::ControlById(dialog, port_dialog_ids::kApplyButton),
                        Qt::LeftButton);
      // Once a port is applied the start goes on to the main window by itself.
      closed_by_apply = !dialog->isVisible();
      if (closed_by_apply) return;
    }
    QTest::mouseClick(corvane_tests::ControlById(dialog, port_dialog_ids::kFinishButton),
                      Qt::LeftButton);
  });
  MainDialog main(part.device(), [] { return corvane_tests::kTestTiming; });
  EXPECT_FALSE(main_visible_then);
  EXPECT_EQ(closed_by_apply, c.apply);
  EXPECT_EQ(checked_then, "0378h(DOS/V)");
  EXPECT_EQ(main.GetPortAddress(), c.port);
  EXPECT_EQ(corvane_tests::StoredSetting("Parallel Port", -1).toInt(), c.stored_index);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstStartTest,
    ::testing::Values(FirstStartCase{"ApplyUnchanged", 0, true, 0x378, 2},
                      FirstStartCase{"Apply03BC", port_dialog_ids::kPort03BC, true, 0x3BC, 3},
                      FirstStartCase{"CloseAfterChoosing", port_dialog_ids::kPort0140, false, 0x378,
                                     -1},
                      FirstStartCase{"CloseAtOnce", 0, false, 0x378, -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
