// What the main window keeps of the bench's work: the chosen file's checksum beside its name (as
// an independent computation over gpasm's output gives it), the checksum in the write dialog's
// result, a journal line, the counts and the log for every run, and the memory view of the file
// and of a part read back with the words that differ marked. Each window on a part of its own.
#include <corvlink.h>

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench_record.h"
#include "control_ids.h"
#include "gui_test_support.h"
#include "main_dialog.h"
#include "main_window_fixture.h"
#include "memory_window.h"
#include "my_file.h"
#include "operations/sim_fixture.h"
#include "support/run_command.h"
#include "write_dialog.h"

namespace corvane {
namespace {

using corvane_tests::Control;
using corvane_tests::Text;

using corvane_tests::RunCommand;

// The checksum by the programming document's rule, computed apart over intelhex's reading.
const std::string kIndependent =
    "/usr/bin/python3 '" CORVANE_SOURCE_DIR "/tests/support/independent_checksum.py' ";

std::vector<QJsonObject> JournalLines() {
  QFile file(DesktopJournalFile());
  std::vector<QJsonObject> lines;
  if (!file.open(QIODevice::ReadOnly)) return lines;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (!line.isEmpty()) lines.push_back(QJsonDocument::fromJson(line).object());
  }
  return lines;
}

class BenchRecordTest : public corvane_tests::MainWindowTest {
 protected:
  static QString ChecksumShown(const MainDialog* main) {
    return main->findChild<QLabel*>(QStringLiteral("checksumLabel"))->text();
  }
  static QString CountsShown(const MainDialog* main) {
    return main->findChild<QLabel*>(QStringLiteral("countLabel"))->text();
  }
  // Presses Start in the write dialog the write button opens; gives its checksum line.
  QString Write(MainDialog* main) {
    QString line;
    corvane_tests::WhenModalOpens(
        [&](QDialog* dialog) {
          QTest::mouseClick(Control<QPushButton>(dialog, run_dialog_ids::kStartButton),
                            Qt::LeftButton);
          // Under the controls, where a failure's detail would stand.
          if (auto* write = qobject_cast<WriteDialog*>(dialog)) line = write->detail();
          dialog->reject();
        },
        main);
    QTest::mouseClick(corvane_tests::ControlById(main, main_window_ids::kWriteButton),
                      Qt::LeftButton);
    return line;
  }
};

TEST_F(BenchRecordTest, TheChosenFilesChecksumIsTheIndependentComputationsOverGpasmOutput) {
  if (RunCommand("gpasm -v").status != 0 ||
      RunCommand("/usr/bin/python3 -c 'import intelhex'").status != 0) {
    GTEST_SKIP() << "gpasm or python3-intelhex is not installed";
  }
  const struct {
    const char* config;
    const char* shown;  // the label's words before the digits
  } cases[] = {
      {"_CP_OFF & _XT_OSC & _PWRTE_ON & _BODEN_ON & _WDT_OFF", "チェックサム "},
      {"_CP_50 & _HS_OSC", "チェックサム(CP) "},
      {"_CP_ALL & _RC_OSC & _WDT_ON", "チェックサム(CP) "},
  };
  auto main = Open();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    const QString stem = corvane_tests::ProcessFolder() + QStringLiteral("/cs%1").arg(n++);
    {
      std::ofstream out((stem + ".asm").toStdString());
      out << "        processor 16c715\n        #include <p16c715.inc>\n        __CONFIG "
          << c.config << "\n        __IDLOCS 0x1A2B\n        org 0\nloop    movlw 0x5a\n"
          << "        movwf PORTB\n        goto loop\n        org 0x500\n        retlw 0x77\n"
          << "        org 0x7ff\n        dw 0x1234\n        end\n";
    }
    ASSERT_EQ(RunCommand("gpasm -q -w 2 -o '" + (stem + ".hex").toStdString() + "' '" +
                         (stem + ".asm").toStdString() + "'")
                  .status,
              0);
    const corvane_tests::Command independent =
        RunCommand(kIndependent + "'" + (stem + ".hex").toStdString() + "'");
    ASSERT_EQ(independent.status, 0);
    ASSERT_EQ(independent.output.size(), 5u);  // four digits and the newline
    const std::string expected = independent.output.substr(0, 4);
    Choose(main.get(), stem + ".hex");
    EXPECT_EQ(ChecksumShown(main.get()),
              QString::fromUtf8(c.shown) + QString::fromStdString(expected));
  }
}

TEST_F(BenchRecordTest, EachWriteIsJournaledCountedLoggedAndShowsItsChecksum) {
  // The journal lasts across the program's starts (and this process's tests): lines are added.
  const std::size_t before = JournalLines().size();
  auto main = Open();
  EXPECT_EQ(CountsShown(main.get()), "書込 0 / 失敗 0");
  const QString path = corvane_tests::WriteFile(
      "w.hex", QByteArray::fromStdString(corvane_tests::HexOfWords(
                   {{0, 0x2805}, {1, 0x0000}, {5, 0x3001}, {0x2007, 0x3F75}})));
  Choose(main.get(), path);
  const QString beside_file = ChecksumShown(main.get());
  ASSERT_TRUE(beside_file.startsWith("チェックサム ")) << beside_file.toStdString();
  // The dialog's result gives the checksum of the part as written: the file's, as shown beside it.
  EXPECT_EQ(Write(main.get()), beside_file);
  EXPECT_EQ(CountsShown(main.get()), "書込 1 / 失敗 0");

  // The part now holds another program where the next file leaves word 0 empty: refused before
  // its first pulse, a part failed.
  const QString other = corvane_tests::WriteFile(
      "other.hex",
      QByteArray::fromStdString(corvane_tests::HexOfWords({{0x10, 0x1111}, {0x2007, 0x3F75}})));
  Choose(main.get(), other);
  const QString refused = Write(main.get());
  EXPECT_TRUE(refused.startsWith(QString::fromUtf8("書き込み前の確認")))
      << "no checksum on a refusal: " << refused.toStdString();
  EXPECT_EQ(CountsShown(main.get()), "書込 1 / 失敗 1");

  auto lines = JournalLines();
  ASSERT_EQ(lines.size(), before + 2) << DesktopJournalFile().toStdString();
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(lines[0].value("operation").toString(), "write");
  EXPECT_EQ(lines[0].value("outcome").toString(), "ok");
  EXPECT_EQ(lines[0].value("file").toString(), path);
  EXPECT_EQ(lines[0].value("config").toString(), "0x3F75");
  EXPECT_EQ(lines[0].value("config_source").toString(), "file");
  EXPECT_EQ("チェックサム " + lines[0].value("checksum").toString().mid(2), beside_file);
  EXPECT_GT(lines[0].value("pulses").toObject().value("count").toInt(), 0);
  EXPECT_EQ(lines[1].value("outcome").toString(), "refused");
  EXPECT_EQ(lines[1].value("report").toArray().at(0).toString(), "Write Err Report");
  EXPECT_EQ(lines[1].value("file").toString(), other);
  EXPECT_NE(lines[0].value("sha256").toString(), lines[1].value("sha256").toString());
  EXPECT_EQ(lines[0].value("sha256").toString().size(), 64);

  // The log window holds every run's heading and report lines.
  const QStringList& log = main->bench().log();
  EXPECT_TRUE(log.contains("    File Name (Write Ok)")) << log.join('\n').toStdString();
  EXPECT_TRUE(log.contains("    [ w.hex ]")) << log.join('\n').toStdString();
  EXPECT_TRUE(log.contains("    Write Err Report")) << log.join('\n').toStdString();
  main->OpenLogWindow();
  auto* text = main->bench().LogWindow()->findChild<QPlainTextEdit*>(QStringLiteral("logText"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->toPlainText(), log.join('\n'));
}

// The checksum line a verify or read dialog shows under its controls: inside the dialog and clear
// of every other control.
QString ChecksumLineOf(QDialog* dialog) {
  auto* line = dialog->findChild<QLabel*>(QStringLiteral("checksumLine"));
  if (line == nullptr || !line->isVisibleTo(dialog)) return QString();
  EXPECT_TRUE(dialog->rect().contains(line->geometry())) << line->text().toStdString();
  EXPECT_GE(line->width(), line->sizeHint().width());
  for (QWidget* other : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other == line || !other->isVisibleTo(dialog)) continue;
    EXPECT_FALSE(other->geometry().intersects(line->geometry()))
        << other->objectName().toStdString();
  }
  return line->text();
}

TEST_F(BenchRecordTest, VerifyAndReadShowThePartsChecksumAndTheWritesLineHasItOnce) {
  const std::size_t before = JournalLines().size();
  auto main = Open();
  const QString path = corvane_tests::WriteFile(
      "v.hex", QByteArray::fromStdString(corvane_tests::HexOfWords(
                   {{0, 0x2805}, {1, 0x0000}, {5, 0x3001}, {0x2007, 0x3F75}})));
  Choose(main.get(), path);
  const QString beside_file = ChecksumShown(main.get());
  ASSERT_EQ(Write(main.get()), beside_file);

  // From the window's menu: 読み出し(&R)... and 照合(&V)..., each after its file dialog.
  const auto run_from_menu = [&](int action, const QString& file) {
    QString shown;
    main->SetFileDialogRunner([file](MyFile&) { return file; });
    corvane_tests::WhenModalOpens(
        [&](QDialog* dialog) {
          QTest::mouseClick(Control<QPushButton>(dialog, run_dialog_ids::kStartButton),
                            Qt::LeftButton);
          shown = ChecksumLineOf(dialog);
          dialog->reject();
        },
        main.get());
    main->CreateSystemMenu()->actions().at(action)->trigger();
    return shown;
  };
  EXPECT_EQ(run_from_menu(3, path), beside_file);  // verify
  const QString saved = corvane_tests::ProcessFolder() + "/verified.hex";
  EXPECT_EQ(run_from_menu(2, saved), beside_file);  // read
  // A file that differs: the verify fails and shows no checksum.
  const QString other = corvane_tests::WriteFile(
      "v2.hex", QByteArray::fromStdString(
                    corvane_tests::HexOfWords({{0, 0x2805}, {1, 0x0001}, {0x2007, 0x3F75}})));
  EXPECT_EQ(run_from_menu(3, other), QString());

  auto lines = JournalLines();
  ASSERT_EQ(lines.size(), before + 4);
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
  const QString digits = "0x" + beside_file.section(' ', -1);
  const char* operations[] = {"write", "verify", "read", "verify"};
  const char* outcomes[] = {"ok", "ok", "ok", "failed"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].value("operation").toString(), operations[i]);
    EXPECT_EQ(lines[i].value("outcome").toString(), outcomes[i]);
    if (i < 3) {
      EXPECT_EQ(lines[i].value("checksum").toString(), digits);
    }
  }
  // The write's checksum is its own key, no detail; the log shows it once per run.
  EXPECT_FALSE(lines[0].contains("detail"));
  EXPECT_EQ(main->bench().log().count("    " + beside_file), 3)
      << main->bench().log().join('\n').toStdString();
  EXPECT_EQ(CountsShown(main.get()), "書込 1 / 失敗 1");
}

TEST_F(BenchRecordTest, TheMemoryViewShowsTheFileAndThePartReadBackWithDifferencesMarked) {
  // The part's cells hold encoded words.
  corvane_tests::Spit(part_.part(), corvane_tests::HexOfWords({{0, MakeParity(0x2805)},
                                                               {9, MakeParity(0x2005)},
                                                               {0x2007, MakeParity(0x3F32)}}));
  const std::size_t before = JournalLines().size();
  auto main = Open();
  const QString file = corvane_tests::WriteFile(
      "m.hex", QByteArray::fromStdString(
                   corvane_tests::HexOfWords({{0, 0x2805}, {9, 0x2805}, {0x2007, 0x3F32}})));
  Choose(main.get(), file);
  const QSize size_before = main->size();
  main->OpenMemoryWindow();
  MemoryWindow& view = main->memory_window();
  EXPECT_EQ(main->size(), size_before);
  QTableWidget* rows = view.rows();
  EXPECT_EQ(rows->item(1, 0)->text(), "0008");
  EXPECT_EQ(rows->item(1, 2)->text(), "2805");  // word 9
  EXPECT_EQ(rows->item(0, 1)->text(), "2805");
  EXPECT_EQ(rows->item(0, 2)->text(), "3FFF");
  EXPECT_EQ(view.instructions()->item(0, 2)->text(), "goto 0x0005");

  // The part read back, saved to a file of the user's choosing, is the other side.
  const QString saved = corvane_tests::ProcessFolder() + "/read.hex";
  main->SetFileDialogRunner([saved](MyFile&) { return saved; });
  corvane_tests::WhenModalOpens(
      [&](QDialog* dialog) {
        QTest::mouseClick(Control<QPushButton>(dialog, run_dialog_ids::kStartButton),
                          Qt::LeftButton);
        dialog->reject();
      },
      main.get());
  main->CreateSystemMenu()->actions().at(2)->trigger();  // 読み出し(&R)...
  view.Show(MemoryWindow::Side::kPart);
  ASSERT_NE(rows->item(1, 2), nullptr)
      << view.summary().toStdString() << " " << main->bench().log().join('\n').toStdString();
  EXPECT_EQ(rows->item(1, 2)->text(), "2005");
  EXPECT_NE(rows->item(1, 2)->background(), rows->item(1, 3)->background());  // marked
  EXPECT_EQ(rows->item(0, 1)->background(), rows->item(1, 3)->background());  // the same: not
  EXPECT_TRUE(view.summary().contains("ファイルと PIC で違うワード: 1"))
      << view.summary().toStdString();
  const auto lines = JournalLines();
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_EQ(lines.back().value("operation").toString(), "read");
  EXPECT_EQ(lines.back().value("outcome").toString(), "ok");
  EXPECT_EQ(lines.back().value("config").toString(), "0x3F32");
  EXPECT_EQ(lines.back().value("file").toString(), saved);
}

}  // namespace
}  // namespace corvane
