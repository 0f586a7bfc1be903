// The main window's habits around the chosen file: the last file back at the next start, a dropped
// file chosen as if picked, a file that does not load said at once, and a file changed on disk
// before a write said before the write dialog opens.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <map>

#include "control_ids.h"
#include "gui_test_support.h"
#include "main_dialog.h"
#include "main_window_fixture.h"
#include "my_file.h"
#include "operations/sim_fixture.h"
#include "write_dialog.h"

namespace corvane {
namespace {

using corvane_tests::Control;
using corvane_tests::Text;

using corvane_tests::ProgramFile;

class FileHabitsTest : public corvane_tests::MainWindowTest {
 protected:
  // A drag of `urls` from a file manager onto the window, and its drop when the window takes it;
  // whether it took the drag.
  static bool Drop(MainDialog* main, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(main, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(main, &drop);
    QCoreApplication::processEvents();  // the file is taken once the drop has ended
    return true;
  }
};

constexpr int kFileConfig = 0x3FF1;  // __CONFIG _XT_OSC & _PWRTE_ON & _WDT_OFF

TEST_F(FileHabitsTest, TheLastFileChosenComesBackAtTheNextStartWithItsWord) {
  const QString first = ProgramFile("first.hex", {{0, 0x2805}});
  const QString second = ProgramFile("second.hex", {{0, 0x2805}, {0x2007, kFileConfig}});
  {
    auto main = Open();
    Choose(main.get(), first);
    Choose(main.get(), second);
  }
  auto main = Open();
  EXPECT_EQ(Text(Control<QLineEdit>(main.get(), main_window_ids::kPathBox)), second);
  EXPECT_EQ(main->GetConfigWord(), kFileConfig);
  EXPECT_EQ(corvane_tests::StoredSetting("Recent Files").toStringList(),
            QStringList({second, first}));
}

TEST_F(FileHabitsTest, ADroppedFileIsChosenAsIfPickedAndAFolderOrSeveralFilesAreNot) {
  const QString path = ProgramFile("dropped.hex", {{0, 0x2805}, {0x2007, kFileConfig}});
  auto main = Open();
  EXPECT_FALSE(Drop(main.get(), {QUrl::fromLocalFile(corvane_tests::ProcessFolder())}));
  EXPECT_FALSE(Drop(main.get(), {QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)}));
  EXPECT_FALSE(Drop(main.get(), {QUrl(QStringLiteral("https://example.com/p.hex"))}));
  EXPECT_TRUE(Text(Control<QLineEdit>(main.get(), main_window_ids::kPathBox)).isEmpty());

  ASSERT_TRUE(Drop(main.get(), {QUrl::fromLocalFile(path)}));
  EXPECT_EQ(Text(Control<QLineEdit>(main.get(), main_window_ids::kPathBox)), path);
  EXPECT_EQ(main->GetConfigWord(), kFileConfig);
  EXPECT_TRUE(Control<QPushButton>(main.get(), main_window_ids::kWriteButton)->isEnabled());
  EXPECT_EQ(corvane_tests::StoredSetting("Recent Files").toStringList(), QStringList({path}));
}

TEST_F(FileHabitsTest, AFileThatDoesNotLoadSaysWhyWhenItIsChosen) {
  const QString path = corvane_tests::WriteFile("broken.hex", "0A000000\n");
  auto main = Open();
  QString said;
  corvane_tests::WhenModalOpens(
      [&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        said = box->text();
        box->button(QMessageBox::Ok)->click();
      },
      main.get());
  Choose(main.get(), path);
  EXPECT_TRUE(said.contains(path)) << corvane_tests::Utf8(said);
  EXPECT_TRUE(said.contains(QString::fromUtf8("[':'が有りません！]"))) << corvane_tests::Utf8(said);
  // The reason stays at the path box.
  EXPECT_TRUE(Control<QLineEdit>(main.get(), main_window_ids::kPathBox)
                  ->toolTip()
                  .contains(QString::fromUtf8("[':'が有りません！]")));
}

TEST_F(FileHabitsTest, AFileChangedOnDiskSinceItWasChosenIsSaidBeforeTheWriteDialogOpens) {
  const QString path = ProgramFile("changing.hex", {{0, 0x2805}, {0x2007, kFileConfig}});
  auto main = Open();
  Choose(main.get(), path);
  ProgramFile("changing.hex", {{0, 0x2806}, {0x2007, 0x3FF5}});
  QStringList opened;
  QString notice;
  corvane_tests::WhenModalOpens(
      [&](QDialog* dialog) {
        opened << dialog->objectName();
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        notice = box->text();
        corvane_tests::WhenModalOpens(
            [&](QDialog* next) {
              opened << next->metaObject()->className();
              next->reject();
            },
            main.get());
        box->button(QMessageBox::Ok)->click();
      },
      main.get());
  QTest::mouseClick(corvane_tests::ControlById(main.get(), main_window_ids::kWriteButton),
                    Qt::LeftButton);
  EXPECT_EQ(opened, QStringList({"fileChangedNotice", "corvane::WriteDialog"}));
  EXPECT_TRUE(notice.contains("3FF1") && notice.contains("3FF5")) << corvane_tests::Utf8(notice);
  // The editor follows the word it took from the file.
  EXPECT_EQ(main->GetConfigWord(), 0x3FF5);
}

// The write dialog reads the file once, at Start, and takes the configuration word from that load:
// a file replaced after the dialog opened is never written as its new program with the old word.
struct ReplacedCase {
  const char* name;
  ConfigSource source;  // the file's own word, or the editor's (which the user agreed to)
  int dialog_word;      // the word the dialog was opened with
  int new_file_word;    // the word the replaced file gives
  bool written;         // the run programs the part
  int programmed;       // its configuration word then
};
class ReplacedFileTest : public ::testing::TestWithParam<ReplacedCase> {
 protected:
  corvane_tests::TestPart part_;
};

TEST_P(ReplacedFileTest, TheWordComesFromTheLoadAtStart) {
  const ReplacedCase& c = GetParam();
  const QString path = ProgramFile("replaced.hex", {{0, 0x2805}, {0x2007, kFileConfig}});
  WriteChoices choices;
  choices.config_source = c.source;
  choices.file_config_word = kFileConfig;
  choices.word_from_load = true;
  WriteDialog dialog(0x378, corvane_tests::kTestTiming, c.dialog_word, path.toStdString(),
                     part_.device(), nullptr, choices);
  dialog.show();
  ProgramFile("replaced.hex", {{0, 0x2806}, {0x2007, c.new_file_word}});
  const std::string before = corvane_tests::Slurp(part_.part());
  QTest::mouseClick(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton), Qt::LeftButton);
  EXPECT_TRUE(dialog.detail().contains(QString::fromUtf8("変わりました")))
      << corvane_tests::Utf8(dialog.detail());
  if (!c.written) {
    EXPECT_EQ(dialog.outcome(), RunOutcome::kFailed);
    EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kReportLine)),
              QString::fromUtf8("[ファイルが変わりました]"));
    EXPECT_EQ(corvane_tests::Slurp(part_.part()), before);  // no device call wrote anything
    EXPECT_FALSE(dialog.programmed_config_word().has_value());
    return;
  }
  EXPECT_EQ(dialog.outcome(), RunOutcome::kSucceeded);
  const auto words = corvane_tests::WordsOfHex(corvane_tests::Slurp(part_.part()));
  EXPECT_EQ(words.at(0), MakeParity(0x2806));  // the new program
  EXPECT_EQ(words.at(0x2007) | 3, MakeParity(c.programmed) | 3);
  EXPECT_EQ(dialog.programmed_config_word(), c.programmed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacedFileTest,
    ::testing::Values(
        // The file's own word: the new file's, said in the detail.
        ReplacedCase{"FilesWordTakesTheNewWord", ConfigSource::kFile, kFileConfig, 0x3FF5, true,
                     0x3FF5},
        // The new word protects the code: never programmed unasked.
        ReplacedCase{"NowProtectingIsRefused", ConfigSource::kFile, kFileConfig, 0x3F85, false, 0},
        // The editor's word over a file whose word has changed since: asked about another word.
        ReplacedCase{"EditorsWordOverAChangedFileIsRefused", ConfigSource::kEditor, 0x3FB1, 0x3FF5,
                     false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
