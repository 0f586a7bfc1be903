// The dialogs by keyboard alone: Tab reaches every enabled control of each dialog, the arrow keys
// move along a radio group and check as they go, and the mnemonics follow each face's convention
// ("書き込み(&W)", "&Write"). That they act is tested on the real program under X11
// (x11_run_input_test.py): Qt's offscreen platform delivers no shortcuts.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <memory>

#include "about_dialog.h"
#include "blank_check_dialog.h"
#include "control_ids.h"
#include "face_install.h"
#include "gui_test_support.h"
#include "main_dialog.h"
#include "operations/sim_device.h"
#include "port_dialog.h"
#include "port_table.h"
#include "read_part_dialog.h"
#include "verify_dialog.h"
#include "write_dialog.h"

namespace corvane {
namespace {

using corvane_tests::Control;
using corvane_tests::Text;

// Word 0 = 0x0123, word 1 = 0x2FFF, then the end record.
const QByteArray kTwoWords = ":040000002301FF2FAA\r\n:00000001FF\r\n";

QString Name(const QWidget* widget) {
  const QVariant id = widget->property("controlId");
  return widget->objectName() + (id.isValid() ? " (" + id.toString() + ")" : QString());
}

// The controls a user works with: buttons of every kind and edit lines, enabled and shown. Of a
// radio group only the checked button is a tab stop; the arrow keys reach the others.
QList<QWidget*> ExpectedTabStops(const QDialog* dialog) {
  QList<QWidget*> expected;
  for (QWidget* child : dialog->findChildren<QWidget*>()) {
    if (!child->isEnabled() || !child->isVisibleTo(dialog)) continue;
    if (auto* radio = qobject_cast<QRadioButton*>(child); radio != nullptr) {
      if (radio->isChecked()) expected << radio;
    } else if (qobject_cast<QAbstractButton*>(child) != nullptr ||
               qobject_cast<QLineEdit*>(child) != nullptr) {
      expected << child;
    }
  }
  return expected;
}

// Presses Tab from wherever the focus is until it has gone round once; where it stood, in order.
QList<QWidget*> TabRound(QDialog* dialog) {
  QList<QWidget*> seen;
  for (int i = 0; i < 50; ++i) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus->window() != dialog) {
      ADD_FAILURE() << "the focus left the dialog";
      break;
    }
    if (!seen.isEmpty() && focus == seen.front()) break;
    seen << focus;
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  return seen;
}

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane_tests::ClearSettings();
    corvane_tests::StoreSetting("Parallel Port", 2);  // 0x378, no port dialog at start
    main_ = std::make_unique<MainDialog>(part_.device(), [] { return corvane_tests::kTestTiming; });
  }
  void TearDown() override { InstallFace(Language::kJapanese); }

  // Every dialog of the program, as it opens.
  std::vector<std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>> Dialogs() {
    const std::string hex = corvane_tests::WriteFile("two.hex", kTwoWords).toStdString();
    return {
        {"main",
         [this]() -> std::unique_ptr<QDialog> {
           auto main = std::make_unique<MainDialog>(part_.device(),
                                                    [] { return corvane_tests::kTestTiming; });
           // A path, so that the write button is enabled too.
           Control<QLineEdit>(main.get(), main_window_ids::kPathBox)->setText("a.hex");
           return main;
         }},
        {"port", [this] { return std::make_unique<PortDialog>(*main_); }},
        {"write",
         [this, hex] {
           return std::make_unique<WriteDialog>(0x378, corvane_tests::kTestTiming, 0x3F32, hex,
                                                part_.device());
         }},
        {"blank check",
         [this] {
           return std::make_unique<BlankCheckDialog>(0x378, corvane_tests::kTestTiming,
                                                     part_.device());
         }},
        {"read",
         [this] {
           return std::make_unique<ReadPartDialog>(
               0x378, corvane_tests::kTestTiming,
               (corvane_tests::ProcessFolder() + "/read.hex").toStdString(), part_.device());
         }},
        {"verify",
         [this, hex] {
           return std::make_unique<VerifyDialog>(0x378, corvane_tests::kTestTiming, 0x3F32, hex,
                                                 part_.device());
         }},
        {"about", [] { return std::make_unique<AboutDialog>(); }},
    };
  }

  corvane_tests::TestPart part_;  // outlives the windows
  std::unique_ptr<MainDialog> main_;
};

TEST_F(KeyboardTest, TabReachesEveryEnabledControlOfEveryDialog) {
  for (const auto& [name, open] : Dialogs()) {
    SCOPED_TRACE(name);
    const std::unique_ptr<QDialog> dialog = open();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    const QList<QWidget*> expected = ExpectedTabStops(dialog.get());
    ASSERT_FALSE(expected.isEmpty());
    const QList<QWidget*> seen = TabRound(dialog.get());
    for (QWidget* control : expected) {
      EXPECT_TRUE(seen.contains(control)) << Name(control).toStdString() << " never reached";
    }
    // Each stop once per round: the round closed where it began.
    EXPECT_EQ(QSet<QWidget*>(seen.begin(), seen.end()).size(), seen.size());
  }
}

TEST_F(KeyboardTest, TabReachesTheOscillatorAndXtIsChosenByArrowKeys) {
  main_->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
  auto* hs = Control<QRadioButton>(main_.get(), main_window_ids::kOscHs);
  ASSERT_TRUE(TabRound(main_.get()).contains(hs));
  hs->setFocus();
  // Down and up along the column; each step checks the button it reaches and sets the word's
  // oscillator bits (1..0: LP 00, XT 01, HS 10, RC 11).
  const struct {
    Qt::Key key;
    int checked;
    std::int32_t word;
  } steps[] = {
      {Qt::Key_Down, main_window_ids::kOscXt, 0x3F31},
      {Qt::Key_Down, main_window_ids::kOscRc, 0x3F33},
      {Qt::Key_Down, main_window_ids::kOscLp, 0x3F30},
      {Qt::Key_Up, main_window_ids::kOscRc, 0x3F33},
      {Qt::Key_Up, main_window_ids::kOscXt, 0x3F31},
  };
  for (const auto& step : steps) {
    QTest::keyClick(QApplication::focusWidget(), step.key);
    auto* radio = Control<QRadioButton>(main_.get(), step.checked);
    EXPECT_TRUE(radio->isChecked()) << step.checked;
    EXPECT_EQ(QApplication::focusWidget(), radio) << step.checked;
    EXPECT_EQ(main_->GetConfigWord(), step.word) << step.checked;
  }
  // Tab then leaves the group from the checked button (the unchecked ones are no tab stops), and
  // Shift+Tab comes back to it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(qobject_cast<QRadioButton*>(QApplication::focusWidget()), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(),
            Control<QRadioButton>(main_.get(), main_window_ids::kOscXt));
}

TEST_F(KeyboardTest, PortChosenAndAppliedByKeyboardAlone) {
  PortDialog dialog(*main_);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  auto* current = Control<QRadioButton>(&dialog, PortControlId(0x378));
  ASSERT_TRUE(TabRound(&dialog).contains(current));
  current->setFocus();
  QTest::keyClick(current, Qt::Key_Down);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  EXPECT_TRUE(Control<QRadioButton>(&dialog, PortControlId(0x3BC))->isChecked());
  EXPECT_EQ(dialog.pending_port(), 0x3BC);
  EXPECT_EQ(main_->GetPortAddress(), 0x378);  // pending until applied
  // Tab from the checked button goes on to "設定", which Space presses.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(),
            corvane_tests::ControlById(&dialog, port_dialog_ids::kApplyButton));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(main_->GetPortAddress(), 0x3BC);
  EXPECT_EQ(corvane_tests::StoredSetting("Parallel Port", -1).toInt(), 3);
}

// Push buttons, and the main window's editor, carry one mnemonic each, different within a
// dialog: in the Japanese face a Japanese text ends in "(&X)", in the English face the letter is
// marked inside the word. The About dialog's OK (its default button) and the configuration
// button, which shows a number, carry none.
TEST_F(KeyboardTest, MnemonicsInEachFacesConvention) {
  for (const Language language : {Language::kJapanese, Language::kEnglish}) {
    InstallFace(language);
    for (const auto& [name, open] : Dialogs()) {
      SCOPED_TRACE(std::string(name) + (language == Language::kEnglish ? " en" : " ja"));
      const std::unique_ptr<QDialog> dialog = open();
      QSet<QChar> letters;
      int marked = 0;
      for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        const int id = button->property("controlId").toInt();
        const bool needs =
            qobject_cast<QPushButton*>(button) != nullptr
                ? !(name == std::string("about") || id == main_window_ids::kConfigButton)
                : name == std::string("main");
        const QString text = button->text();
        const QRegularExpressionMatch mark =
            QRegularExpression(QStringLiteral("&([^&])")).match(text);
        if (!needs) continue;
        ASSERT_TRUE(mark.hasMatch()) << text.toStdString();
        EXPECT_EQ(text.count('&'), 1) << text.toStdString();
        const QChar letter = mark.captured(1).at(0).toUpper();
        EXPECT_FALSE(letters.contains(letter)) << text.toStdString() << ": letter taken";
        letters << letter;
        ++marked;
        const bool japanese = text.contains(QRegularExpression(QStringLiteral("[^\\x00-\\x7F]")));
        if (language == Language::kEnglish) {
          EXPECT_FALSE(japanese) << text.toStdString();
          EXPECT_FALSE(text.contains("(&")) << text.toStdString();
        } else if (japanese) {
          EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\(&[A-Z]\\)$"))))
              << text.toStdString();
        }
      }
      if (name != std::string("about")) {
        EXPECT_GE(marked, 2);
      }
    }
  }
}

}  // namespace
}  // namespace corvane
