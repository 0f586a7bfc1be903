// A write as a user makes it from the main window: the file's configuration word taken into the
// editor and said where it came from, a part that holds another program refused before the first
// pulse with the detail in the dialog, the file's ID words, and a file whose word protects the
// code. Each window on a part of its own.
#include <corvlink.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <string>

#include <sys/stat.h>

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
using corvane_tests::Utf8;

// __CONFIG _XT_OSC & _WDT_ON & _PWRTE_OFF, as gpasm writes it for the PIC16C715.
constexpr int kFileConfig = 0x3FFD;
// __IDLOCS 0x1234.
const std::map<int, int> kIds = {{0x2000, 1}, {0x2001, 2}, {0x2002, 3}, {0x2003, 4}};

using corvane_tests::ProgramFile;

class WriteFromMainTest : public corvane_tests::MainWindowTest {
 protected:
  // Opens the write dialog with the write button and runs `act` in it, then closes it.
  void InWriteDialog(MainDialog* main, const std::function<void(WriteDialog*)>& act) {
    bool opened = false;
    corvane_tests::WhenModalOpens(
        [&](QDialog* dialog) {
          auto* question = qobject_cast<QMessageBox*>(dialog);
          if (question != nullptr && question->objectName() == "otherWordQuestion") {
            // A word other than the file's: asked first, No by default; the user says Yes.
            other_word_question_ = question->text();
            EXPECT_EQ(question->defaultButton(), question->button(QMessageBox::No));
            corvane_tests::WhenModalOpens(
                [&](QDialog* next) {
                  opened = true;
                  auto* write = qobject_cast<WriteDialog*>(next);
                  ASSERT_NE(write, nullptr) << next->metaObject()->className();
                  act(write);
                  next->reject();
                },
                main);
            question->button(QMessageBox::Yes)->click();
            return;
          }
          opened = true;
          auto* write = qobject_cast<WriteDialog*>(dialog);
          ASSERT_NE(write, nullptr) << dialog->metaObject()->className();
          act(write);
          dialog->reject();
        },
        main);
    other_word_question_.clear();
    QTest::mouseClick(corvane_tests::ControlById(main, main_window_ids::kWriteButton),
                      Qt::LeftButton);
    EXPECT_TRUE(opened);
  }

  static QString SourceLine(const WriteDialog* dialog) {
    return dialog->findChild<QLabel*>(QStringLiteral("configSourceLabel"))->text();
  }
  static QString EditorSource(const MainDialog* main) {
    return Text(Control<QLabel>(main, main_window_ids::kCodeProtectLabel));
  }

  std::map<int, int> PartWords() const {
    return corvane_tests::WordsOfHex(corvane_tests::Slurp(part_.part()));
  }

  QString other_word_question_;  // the last write's question about a word other than the file's
};

TEST_F(WriteFromMainTest, AChosenFilesConfigurationWordIsTakenSaidAndProgrammed) {
  auto main = Open();
  Choose(main.get(), ProgramFile("xt.hex", {{0, 0x2805}, {0x2007, kFileConfig}}));
  EXPECT_EQ(main->GetConfigWord(), kFileConfig);
  EXPECT_EQ(main->config_source(), ConfigSource::kFile);
  // The editor shows the options as the file sets them, and says where they came from.
  EXPECT_TRUE(Control<QRadioButton>(main.get(), main_window_ids::kOscXt)->isChecked());  // XT
  EXPECT_FALSE(Control<QCheckBox>(main.get(), main_window_ids::kPowerUpTimerBox)
                   ->isChecked());  // _PWRTE_OFF
  EXPECT_TRUE(
      Control<QCheckBox>(main.get(), main_window_ids::kWatchdogTimerBox)->isChecked());  // _WDT_ON
  EXPECT_EQ(
      Text(Control<QPushButton>(main.get(), main_window_ids::kConfigButton)),
      QString::asprintf(" %04X h ", static_cast<unsigned>(MakeParity(kFileConfig))));  // encoded
  EXPECT_EQ(Control<QPushButton>(main.get(), main_window_ids::kConfigButton)->toolTip(),
            "__CONFIG 3FFD");  // as listed
  EXPECT_EQ(EditorSource(main.get()), "ﾌｧｲﾙの値");

  InWriteDialog(main.get(), [](WriteDialog* dialog) {
    EXPECT_EQ(SourceLine(dialog), "__CONFIG 3FFD (ファイル)");
    EXPECT_EQ(Text(Control<QLineEdit>(dialog, run_dialog_ids::kConfigDisplay)),
              QString::asprintf("%04X h", static_cast<unsigned>(MakeParity(kFileConfig))));
    QTest::mouseClick(Control<QPushButton>(dialog, run_dialog_ids::kStartButton), Qt::LeftButton);
    EXPECT_EQ(dialog->outcome(), RunOutcome::kSucceeded);
    EXPECT_EQ(Text(Control<QLineEdit>(dialog, run_dialog_ids::kHeadingLine)),
              "File Name (Write Ok)");
  });
  const auto words = PartWords();
  EXPECT_EQ(words.at(0), MakeParity(0x2805));
  EXPECT_EQ(words.at(0x2007) | 3, MakeParity(kFileConfig) | 3);
}

// Where the word comes from, as the write dialog says it before Start.
struct SourceCase {
  const char* name;
  std::map<int, int> file;
  bool typed;         // the path typed into the path box rather than chosen
  int click;          // an editor control clicked afterwards, or 0
  std::int32_t word;  // the word the run programs
  QString line;       // the write dialog's line under the configuration display
  QString editor;     // what the editor says beside its button
};

class WriteFromMainSource : public WriteFromMainTest,
                            public ::testing::WithParamInterface<SourceCase> {};

TEST_P(WriteFromMainSource, TheWriteDialogSaysWhichWordAndWhereItCameFrom) {
  const SourceCase& c = GetParam();
  auto main = Open();
  const QString path = ProgramFile("p.hex", c.file);
  if (c.typed) {
    auto* box = Control<QLineEdit>(main.get(), main_window_ids::kPathBox);
    box->setFocus();
    QTest::keyClicks(box, path);
  } else {
    Choose(main.get(), path);
  }
  if (c.click != 0)
    QTest::mouseClick(corvane_tests::ControlById(main.get(), c.click), Qt::LeftButton);
  EXPECT_EQ(main->GetConfigWord(), c.word);
  EXPECT_EQ(EditorSource(main.get()), c.editor);
  InWriteDialog(main.get(), [&](WriteDialog* dialog) { EXPECT_EQ(SourceLine(dialog), c.line); });
  // Only a word other than the file's own is asked about.
  EXPECT_EQ(!other_word_question_.isEmpty(), c.line.contains("ファイルは")) << Utf8(c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFromMainSource,
    ::testing::Values(
        SourceCase{"FileChosen",
                   {{0, 1}, {0x2007, kFileConfig}},
                   false,
                   0,
                   kFileConfig,
                   "__CONFIG 3FFD (ファイル)",
                   "ﾌｧｲﾙの値"},
        SourceCase{"FileTyped",
                   {{0, 1}, {0x2007, kFileConfig}},
                   true,
                   0,
                   kFileConfig,
                   "__CONFIG 3FFD (ファイル)",
                   "ﾌｧｲﾙの値"},
        // The user unticks the watchdog after the file's word was taken: the editor's word is
        // programmed, and the file's is named beside it.
        SourceCase{"EditedAfterTheFile",
                   {{0, 1}, {0x2007, kFileConfig}},
                   false,
                   main_window_ids::kWatchdogTimerBox,
                   0x3FF9,
                   "__CONFIG 3FF9 (エディタ, ファイルは 3FFD)",
                   ""},
        SourceCase{"FileWithoutAWord", {{0, 1}}, false, 0, 0x3F32, "__CONFIG 3F32 (既定値)", ""},
        SourceCase{"EditedFileWithoutAWord",
                   {{0, 1}},
                   true,
                   main_window_ids::kOscLp,
                   0x3F30,
                   "__CONFIG 3F30 (エディタ)",
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteFromMainTest, APartHoldingAnotherProgramIsRefusedBeforeTheFirstPulse) {
  // The part holds another program: 5A0D at word 0, where the file wants goto 5 (A016).
  corvane_tests::Spit(part_.part(), corvane_tests::HexOfWords({{0, 0x5A0D}, {1, 0x0000}}));
  const std::string before = corvane_tests::Slurp(part_.part());
  auto main = Open();
  Choose(main.get(), ProgramFile("goto.hex", {{0, 0x2805}, {1, 0x0000}}));
  InWriteDialog(main.get(), [](WriteDialog* dialog) {
    const int template_height = dialog->height();
    QTest::mouseClick(Control<QPushButton>(dialog, run_dialog_ids::kStartButton), Qt::LeftButton);
    EXPECT_EQ(dialog->outcome(), RunOutcome::kFailed);
    EXPECT_EQ(Text(Control<QLineEdit>(dialog, run_dialog_ids::kHeadingLine)), "Write Err Report");
    EXPECT_EQ(Text(Control<QLineEdit>(dialog, run_dialog_ids::kReportLine)),
              "[0000h]-[A016h - 0004h]");
    // The detail stands in the dialog, under the template's controls, in the dialog's face: which
    // word, what the part holds, what the file needs, and the words as the listing shows them.
    auto* detail = dialog->findChild<QLabel*>(QStringLiteral("detailLabel"));
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isVisible());
    const QString text = detail->text();
    EXPECT_TRUE(text.contains(QString::fromUtf8(
        "ワード 0000h には A016h が要りますが、PIC はそこに 5A0Dh を持っています")))
        << Utf8(text);
    EXPECT_TRUE(text.contains(QString::fromUtf8("パルスは与えていません"))) << Utf8(text);
    EXPECT_TRUE(text.contains(QString::fromUtf8("ワード 0000: ファイル 2805、PIC 1683")))
        << Utf8(text);
    EXPECT_GT(dialog->height(), template_height);
    EXPECT_TRUE(dialog->rect().contains(detail->geometry()));
    EXPECT_GE(detail->geometry().top(), template_height);
    EXPECT_GE(detail->height(), detail->heightForWidth(detail->width()));
  });
  EXPECT_EQ(corvane_tests::Slurp(part_.part()), before);  // not one cell changed
}

TEST_F(WriteFromMainTest, TheFilesIdWordsAreOfferedTickedAndWritten) {
  std::map<int, int> words = {{0, 0x2805}};
  words.insert(kIds.begin(), kIds.end());
  auto main = Open();
  Choose(main.get(), ProgramFile("ids.hex", words));
  InWriteDialog(main.get(), [](WriteDialog* dialog) {
    auto* ids = Control<QCheckBox>(dialog, write_dialog_ids::kIdWordsBox);
    EXPECT_TRUE(ids->isEnabled());
    EXPECT_TRUE(ids->isChecked());
    QTest::mouseClick(Control<QPushButton>(dialog, run_dialog_ids::kStartButton), Qt::LeftButton);
    EXPECT_EQ(dialog->outcome(), RunOutcome::kSucceeded);
    EXPECT_FALSE(ids->isEnabled());
  });
  const auto part = PartWords();
  for (const auto& [address, id] : kIds) EXPECT_EQ(part.at(address), MakeParity(id)) << address;
}

TEST_F(WriteFromMainTest, UntickedIdWordsAreLeftAloneAndAFileWithoutThemOffersNone) {
  std::map<int, int> words = {{0, 0x2805}};
  words.insert(kIds.begin(), kIds.end());
  auto main = Open();
  Choose(main.get(), ProgramFile("ids.hex", words));
  InWriteDialog(main.get(), [](WriteDialog* dialog) {
    QTest::mouseClick(Control<QCheckBox>(dialog, write_dialog_ids::kIdWordsBox), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(dialog, run_dialog_ids::kStartButton), Qt::LeftButton);
    EXPECT_EQ(dialog->outcome(), RunOutcome::kSucceeded);
  });
  const auto part = PartWords();
  for (const auto& [address, id] : kIds) EXPECT_EQ(part.count(address), 0u) << address;

  Choose(main.get(), ProgramFile("plain.hex", {{0, 0x2805}}));
  InWriteDialog(main.get(), [](WriteDialog* dialog) {
    auto* ids = Control<QCheckBox>(dialog, write_dialog_ids::kIdWordsBox);
    EXPECT_FALSE(ids->isEnabled());
    EXPECT_FALSE(ids->isChecked());
  });
}

// Bits 4 and 5 clear: the program memory protected, for good on a one-time-programmable part.
constexpr int kProtecting = 0x3FCD;

TEST_F(WriteFromMainTest, AProtectingFileWordIsRefusedUnlessTheUserConfirmsIt) {
  auto main = Open();
  Choose(main.get(), ProgramFile("cp.hex", {{0, 0x2805}, {0x2007, kProtecting}}));
  // The editor cannot make such a word: it shows the file's options, and says the file protects.
  EXPECT_EQ(main->GetConfigWord(), kProtecting | corvlink::kPic16c715.code_protect_bits);
  EXPECT_EQ(EditorSource(main.get()), "ﾌｧｲﾙ:保護");

  // No: the write dialog does not open, and the part is not touched.
  QString question;
  bool write_opened = false;
  corvane_tests::WhenModalOpens(
      [&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        question = box->text();
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        box->button(QMessageBox::No)->click();
        corvane_tests::WhenModalOpens(
            [&](QDialog* next) {
              write_opened = true;
              next->reject();
            },
            main.get());
      },
      main.get());
  QTest::mouseClick(corvane_tests::ControlById(main.get(), main_window_ids::kWriteButton),
                    Qt::LeftButton);
  QTest::qWait(50);
  corvane_tests::CancelModalWaits();
  EXPECT_TRUE(question.contains("3FCD")) << Utf8(question);
  EXPECT_TRUE(question.contains("二度と読み出しも照合もできなくなり")) << Utf8(question);
  EXPECT_FALSE(write_opened);
  EXPECT_FALSE(std::filesystem::exists(part_.part()));

  // Yes: the file's word is programmed, and the dialog says so.
  QString line;
  std::optional<RunOutcome> outcome;
  corvane_tests::WhenModalOpens(
      [&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Yes)->click();
        corvane_tests::WhenModalOpens(
            [&](QDialog* next) {
              auto* write = qobject_cast<WriteDialog*>(next);
              ASSERT_NE(write, nullptr);
              line = SourceLine(write);
              QTest::mouseClick(Control<QPushButton>(write, run_dialog_ids::kStartButton),
                                Qt::LeftButton);
              outcome = write->outcome();
              next->reject();
            },
            main.get());
      },
      main.get());
  QTest::mouseClick(corvane_tests::ControlById(main.get(), main_window_ids::kWriteButton),
                    Qt::LeftButton);
  EXPECT_EQ(line, "__CONFIG 3FCD (ファイル)");
  EXPECT_EQ(outcome, RunOutcome::kSucceeded);
  EXPECT_EQ(PartWords().at(0x2007) | 3, MakeParity(kProtecting) | 3);
}

// The path box is read at every key: a FIFO or a file far larger than any program is not read
// (a FIFO would block the window for good), and the editor keeps its word.
TEST_F(WriteFromMainTest, APathBoxNamingNoProgramFileLeavesTheEditorAlone) {
  const QString fifo = corvane_tests::ProcessFolder() + "/pipe.hex";
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  std::string big = corvane_tests::HexOfWords({{0, 0x2805}, {0x2007, kFileConfig}});
  big = std::string(2 << 20, '\n') + big;  // empty lines first: a loadable file of 2 MiB
  const QString large = corvane_tests::WriteFile("large.hex", QByteArray::fromStdString(big));
  auto main = Open();
  for (const QString& path : {fifo, large}) {
    Control<QLineEdit>(main.get(), main_window_ids::kPathBox)->setText(path);
    EXPECT_EQ(main->GetConfigWord(), 0x3F32) << Utf8(path);
    EXPECT_EQ(main->config_source(), ConfigSource::kDefault);
    EXPECT_EQ(EditorSource(main.get()), "");
  }
}

// One label beside the configuration button tells both where the word came from and what a
// read-back found: each replaces the other, and an edit clears either.
// An erased part's word (3FFF: RC, watchdog on) never replaces the file's: the read-back says the
// part is blank, and the write that follows programs the file's own word.
TEST_F(WriteFromMainTest, AReadBackOfAnErasedPartLeavesTheFilesWordForTheWrite) {
  auto main = Open();
  QTest::mouseClick(Control<QPushButton>(main.get(), main_window_ids::kConfigButton),
                    Qt::LeftButton);  // erased part
  EXPECT_EQ(EditorSource(main.get()), "ﾌﾞﾗﾝｸ");
  EXPECT_EQ(main->GetConfigWord(), corvlink::kPic16c715.default_config);
  Choose(main.get(), ProgramFile("xt.hex", {{0, 0x2805}, {0x2007, kFileConfig}}));
  EXPECT_EQ(EditorSource(main.get()), "ﾌｧｲﾙの値");
  QTest::mouseClick(Control<QPushButton>(main.get(), main_window_ids::kConfigButton),
                    Qt::LeftButton);
  EXPECT_EQ(EditorSource(main.get()), "ﾌﾞﾗﾝｸ");
  EXPECT_EQ(main->GetConfigWord(), kFileConfig);
  EXPECT_EQ(main->config_source(), ConfigSource::kFile);
  InWriteDialog(main.get(), [](WriteDialog* dialog) {
    EXPECT_EQ(SourceLine(dialog), "__CONFIG 3FFD (ファイル)");
    QTest::mouseClick(Control<QPushButton>(dialog, run_dialog_ids::kStartButton), Qt::LeftButton);
    EXPECT_EQ(dialog->outcome(), RunOutcome::kSucceeded);
  });
  EXPECT_TRUE(other_word_question_.isEmpty()) << Utf8(other_word_question_);
  EXPECT_EQ(PartWords().at(0x2007) | 3, MakeParity(kFileConfig) | 3);
  EXPECT_EQ(main->last_written_word(), kFileConfig);
}

// A part that holds another word than the file's: the user says which the editor keeps (the
// file's by default); the part's taken, the write asks before it programs it.
TEST_F(WriteFromMainTest, AReadBackOtherThanTheFilesWordAsksWhichToKeep) {
  corvane_tests::Spit(part_.part(), corvane_tests::HexOfWords({{0x2007, MakeParity(0x3FF9)}}));
  for (const bool keep_file : {true, false}) {
    auto main = Open();
    Choose(main.get(), ProgramFile("xt.hex", {{0, 0x2805}, {0x2007, kFileConfig}}));
    QString asked;
    corvane_tests::WhenModalOpens(
        [&](QDialog* dialog) {
          auto* box = qobject_cast<QMessageBox*>(dialog);
          ASSERT_NE(box, nullptr);
          asked = box->text();
          const QList<QAbstractButton*> buttons = box->buttons();
          ASSERT_EQ(buttons.size(), 2);
          QAbstractButton* file_button = box->defaultButton();
          ASSERT_NE(file_button, nullptr);
          EXPECT_TRUE(file_button->text().contains("3FFD")) << Utf8(file_button->text());
          QAbstractButton* part_button = buttons[0] == file_button ? buttons[1] : buttons[0];
          EXPECT_TRUE(part_button->text().contains("3FF9")) << Utf8(part_button->text());
          (keep_file ? file_button : part_button)->click();
        },
        main.get());
    QTest::mouseClick(Control<QPushButton>(main.get(), main_window_ids::kConfigButton),
                      Qt::LeftButton);
    corvane_tests::CancelModalWaits();
    EXPECT_TRUE(asked.contains("3FF9") && asked.contains("3FFD")) << Utf8(asked);
    EXPECT_TRUE(asked.contains("wdt on/off")) << Utf8(asked);
    EXPECT_EQ(main->GetConfigWord(), keep_file ? kFileConfig : 0x3FF9) << keep_file;
    EXPECT_EQ(EditorSource(main.get()), "ｺｰﾄﾞﾌﾟﾛﾃｸﾄ ｵﾌ");
    InWriteDialog(main.get(), [&](WriteDialog* dialog) {
      EXPECT_EQ(SourceLine(dialog), keep_file ? "__CONFIG 3FFD (ファイル)"
                                              : "__CONFIG 3FF9 (エディタ, ファイルは 3FFD)");
    });
    EXPECT_EQ(other_word_question_.isEmpty(), keep_file) << Utf8(other_word_question_);
  }
}

// A write of a word other than the file's asks first, naming both words and the options that
// differ; No (the default) opens no write dialog and leaves the part alone.
TEST_F(WriteFromMainTest, AWordOtherThanTheFilesIsWrittenOnlyAfterTheUserSaysSo) {
  auto main = Open();
  Choose(main.get(), ProgramFile("xt.hex", {{0, 0x2805}, {0x2007, kFileConfig}}));
  QTest::mouseClick(corvane_tests::ControlById(main.get(), main_window_ids::kOscHs),
                    Qt::LeftButton);  // HS
  QString question;
  bool write_opened = false;
  corvane_tests::WhenModalOpens(
      [&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        question = box->text();
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        corvane_tests::WhenModalOpens(
            [&](QDialog* next) {
              write_opened = true;
              next->reject();
            },
            main.get());
        // Enter does what the focused (default) button says: No.
        QTest::keyClick(box, Qt::Key_Return);
      },
      main.get());
  QTest::mouseClick(corvane_tests::ControlById(main.get(), main_window_ids::kWriteButton),
                    Qt::LeftButton);
  QTest::qWait(50);
  corvane_tests::CancelModalWaits();
  EXPECT_TRUE(question.contains("3FFE") && question.contains("3FFD")) << Utf8(question);
  EXPECT_TRUE(question.contains("osc XT/HS")) << Utf8(question);
  EXPECT_FALSE(write_opened);
  EXPECT_FALSE(std::filesystem::exists(part_.part()));
  EXPECT_TRUE(main->isVisible());
}

}  // namespace
}  // namespace corvane
