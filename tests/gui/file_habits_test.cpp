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

#include "gui_test_support.h"
#include "main_dialog.h"
#include "my_file.h"
#include "operations/sim_fixture.h"
#include "write_dialog.h"

namespace corvane {
namespace {

using corvane_tests::Control;
using corvane_tests::Text;

constexpr int kPathBoxId = 1000;
constexpr int kFileButtonId = 1001;
constexpr int kWriteButtonId = 1002;

QString ProgramFile(const QString& name, const std::map<int, int>& words) {
  return corvane_tests::WriteFile(name,
                                  QByteArray::fromStdString(corvane_tests::HexOfWords(words)));
}

class FileHabitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane_tests::ClearSettings();
    corvane_tests::StoreSetting("Parallel Port", 2);  // no port dialog at start
  }

  std::unique_ptr<MainDialog> Open() {
    auto main =
        std::make_unique<MainDialog>(part_.device(), [] { return corvane_tests::kTestTiming; });
    main->show();
    return main;
  }

  static void Choose(MainDialog* main, const QString& path) {
    main->SetFileDialogRunner([path](MyFile&) { return path; });
    QTest::mouseClick(corvane_tests::ControlById(main, kFileButtonId), Qt::LeftButton);
  }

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

  corvane_tests::TestPart part_;  // outlives the windows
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
  EXPECT_EQ(Text(Control<QLineEdit>(main.get(), kPathBoxId)), second);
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
  EXPECT_TRUE(Text(Control<QLineEdit>(main.get(), kPathBoxId)).isEmpty());

  ASSERT_TRUE(Drop(main.get(), {QUrl::fromLocalFile(path)}));
  EXPECT_EQ(Text(Control<QLineEdit>(main.get(), kPathBoxId)), path);
  EXPECT_EQ(main->GetConfigWord(), kFileConfig);
  EXPECT_TRUE(Control<QPushButton>(main.get(), kWriteButtonId)->isEnabled());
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
  EXPECT_TRUE(Control<QLineEdit>(main.get(), kPathBoxId)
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
  QTest::mouseClick(corvane_tests::ControlById(main.get(), kWriteButtonId), Qt::LeftButton);
  EXPECT_EQ(opened, QStringList({"fileChangedNotice", "corvane::WriteDialog"}));
  EXPECT_TRUE(notice.contains("3FF1") && notice.contains("3FF5")) << corvane_tests::Utf8(notice);
  // The editor follows the word it took from the file.
  EXPECT_EQ(main->GetConfigWord(), 0x3FF5);
}

}  // namespace
}  // namespace corvane
