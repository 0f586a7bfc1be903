// Every text whole in its box, in both faces: each dialog's own texts, and every text of the
// catalogue that a run can put in one of its lines at its widest values, measured with the
// dialog's own font; and no control touching another.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <functional>
#include <iterator>
#include <memory>
#include <string_view>
#include <tuple>
#include <vector>

#include "about_dialog.h"
#include "blank_check_dialog.h"
#include "control_ids.h"
#include "face.h"
#include "face_install.h"
#include "gui_test_support.h"
#include "main_dialog.h"
#include "operations/sim_device.h"
#include "port_dialog.h"
#include "read_part_dialog.h"
#include "report_lines.h"
#include "shell_setup.h"
#include "verify_dialog.h"
#include "write_dialog.h"

namespace corvane {
namespace {

using corvane_tests::Text;

// Every value a catalogue text can take that could be its widest: each conversion filled with one
// digit repeated, for every digit, since any digit may be the widest in a face.
QStringList Values(std::string_view source) {
  const QString shown = FromUtf8(texts::Tr(source));
  if (!shown.contains('%')) return {shown};
  QStringList values;
  const QByteArray format = shown.toUtf8();
  for (int digit = 0; digit < 16; ++digit) {
    if (format.contains("%d") && digit > 9) break;
    const unsigned hex = static_cast<unsigned>(digit) * 0x1111u;
    const int decimal = digit * 111111;
    values << (format.contains("%d") ? QString::asprintf(format.constData(), decimal)
                                     : QString::asprintf(format.constData(), hex, hex, hex));
  }
  return values;
}

// The width the edit's text takes when nothing scrolls it: the cursor's travel from the first
// character to the end.
int CursorTravel(QLineEdit* edit) {
  edit->setCursorPosition(0);
  edit->grab();  // painting is where the edit scrolls to its cursor
  const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
  edit->setCursorPosition(static_cast<int>(edit->text().size()));
  edit->grab();
  return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() - start;
}

// Whole when the edit, at its size, shows the end of the text without scrolling away from its
// start: the cursor then travels as far as in an edit wide enough for anything.
bool ShowsWhole(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  const QSize size = edit->size();
  edit->resize(2000, size.height());
  const int natural = CursorTravel(edit);
  edit->resize(size);
  return CursorTravel(edit) == natural;
}

// The room a push button gives its text: inside its frame, with some air on both sides (blanks
// around a caption count as air).
bool ButtonShowsWhole(const QPushButton* button, const QString& text) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.rect = button->rect();
  option.text = text;
  const QRect contents =
      button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
  // What is drawn: a mnemonic's "&" is not ("&&" draws one).
  QString shown = text.trimmed();
  shown.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove('&').replace('\x01', '&');
  return button->fontMetrics().horizontalAdvance(shown) + 2 * 4 <= contents.width();
}

QRect TitleRect(const QGroupBox* box) {
  QStyleOptionGroupBox option;
  option.initFrom(box);
  option.rect = box->rect();
  option.text = box->title();
  option.lineWidth = 1;
  option.textAlignment = box->alignment();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  return box->style()
      ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box)
      .translated(box->pos());
}

std::string Describe(const QWidget* w) {
  return w->objectName().toStdString() + " \"" + Text(w).toStdString() + "\" at " +
         std::to_string(w->x()) + "," + std::to_string(w->y()) + " " + std::to_string(w->width()) +
         "x" + std::to_string(w->height());
}

struct Line {
  int id;
  std::vector<std::string_view> (*texts)();
};

struct DialogCase {
  const char* name;
  std::function<std::unique_ptr<QDialog>(MainDialog&, Device&)> open;
  std::vector<Line> lines;

  friend void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }
};

template <const auto& kTexts>
std::vector<std::string_view> Of() {
  return {std::begin(kTexts), std::end(kTexts)};
}

const DialogCase kDialogs[] = {
    {"Main",
     nullptr,
     {{main_window_ids::kConfigButton, Of<texts::kConfigCaptions>},
      {main_window_ids::kCodeProtectLabel, Of<texts::kCodeProtectTexts>}}},
    {"Write",
     [](MainDialog&, Device& device) {
       return std::make_unique<WriteDialog>(
           0x378, corvane_tests::kTestTiming, 0x3F32,
           corvane_tests::WriteFile("w.hex", ":00000001FF\r\n").toStdString(), device);
     },
     {{run_dialog_ids::kHeadingLine, Of<texts::kWriteHeadings>},
      {run_dialog_ids::kReportLine, texts::WriteReportTexts},
      {run_dialog_ids::kConfigDisplay, Of<texts::kWriteConfigDisplays>}}},
    {"BlankCheck",
     [](MainDialog&, Device& device) {
       return std::make_unique<BlankCheckDialog>(0x378, corvane_tests::kTestTiming, device);
     },
     {{run_dialog_ids::kReportLine, texts::BlankCheckReportTexts}}},
    {"Port",
     [](MainDialog& main, Device&) { return std::make_unique<PortDialog>(main); },
     {{port_dialog_ids::kTimingDisplay, Of<texts::kTimingDisplays>}}},
    // With a card beyond the five, whose list grows the dialog.
    {"PortWithACard",
     [](MainDialog& main, Device&) {
       const corvane_tests::FakePorts ports(/*card=*/true);
       return std::make_unique<PortDialog>(main);
     },
     {{port_dialog_ids::kTimingDisplay, Of<texts::kTimingDisplays>}}},
    {"About", [](MainDialog&, Device&) { return std::make_unique<AboutDialog>(); }, {}},
    {"Read",
     [](MainDialog&, Device& device) {
       return std::make_unique<ReadPartDialog>(0x378, corvane_tests::kTestTiming,
                                               "/nonexistent/r.hex", device);
     },
     {{run_dialog_ids::kHeadingLine, Of<texts::kReadHeadings>},
      {run_dialog_ids::kReportLine, texts::ReadReportTexts}}},
    {"Verify",
     [](MainDialog&, Device& device) {
       return std::make_unique<VerifyDialog>(
           0x378, corvane_tests::kTestTiming, 0x3F32,
           corvane_tests::WriteFile("v.hex", ":00000001FF\r\n").toStdString(), device);
     },
     {{run_dialog_ids::kHeadingLine, Of<texts::kVerifyHeadings>},
      {run_dialog_ids::kReportLine, texts::VerifyReportTexts},
      {run_dialog_ids::kConfigDisplay, Of<texts::kWriteConfigDisplays>}}},
};

class TextFitTest : public ::testing::TestWithParam<std::tuple<DialogCase, Language>> {
 protected:
  void SetUp() override {
    InstallFace(std::get<1>(GetParam()));
    corvane_tests::ClearSettings();
    corvane_tests::StoreSetting("Parallel Port", 2);
    main_ = std::make_unique<MainDialog>(part_.device(), [] { return corvane_tests::kTestTiming; });
    if (Case().open) dialog_ = Case().open(*main_, part_.device());
  }
  void TearDown() override { InstallFace(Language::kJapanese); }

  static const DialogCase& Case() { return std::get<0>(GetParam()); }

  QDialog* dialog() const { return dialog_ ? dialog_.get() : main_.get(); }

  corvane_tests::TestPart part_;  // outlives the dialogs
  std::unique_ptr<MainDialog> main_;
  std::unique_ptr<QDialog> dialog_;
};

TEST_P(TextFitTest, EveryCatalogueTextShowsWholeInItsLine) {
  int checked = 0;
  for (const Line& line : Case().lines) {
    QWidget* control = corvane_tests::ControlById(dialog(), line.id);
    ASSERT_NE(control, nullptr);
    for (std::string_view source : line.texts()) {
      for (const QString& text : Values(source)) {
        ++checked;
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
          EXPECT_TRUE(ShowsWhole(edit, text)) << text.toStdString() << " in " << Describe(edit);
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
          const QString own = label->text();
          label->setText(text);
          EXPECT_LE(label->sizeHint().width(), label->width())
              << text.toStdString() << " in " << Describe(label);
          label->setText(own);
        } else {
          auto* button = qobject_cast<QPushButton*>(control);
          ASSERT_NE(button, nullptr) << line.id;
          EXPECT_TRUE(ButtonShowsWhole(button, text))
              << text.toStdString() << " in " << Describe(button);
        }
      }
    }
  }
  EXPECT_EQ(checked == 0, Case().lines.empty());
}

TEST_P(TextFitTest, EveryOwnTextShowsWhole) {
  for (QWidget* control : dialog()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const QString text = Text(control);
    if (text.isEmpty()) continue;
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      EXPECT_TRUE(ButtonShowsWhole(button, text)) << Describe(control);
    } else if (qobject_cast<QAbstractButton*>(control) != nullptr ||
               qobject_cast<QLabel*>(control) != nullptr) {
      EXPECT_LE(control->sizeHint().width(), control->width()) << Describe(control);
      EXPECT_LE(control->fontMetrics().height(), control->height()) << Describe(control);
    } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
      const QRect title = TitleRect(box);
      EXPECT_LE(title.right(), box->geometry().right() - 2) << Describe(control);
    }
  }
}

TEST_P(TextFitTest, NoControlTouchesAnotherOrLeavesItsFrame) {
  // What the dialog hides (the port dialog's list while no port needs it) is not on it.
  QList<QWidget*> controls = dialog()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  controls.removeIf([](const QWidget* w) { return w->isHidden(); });
  ASSERT_GE(controls.size(), 3);
  const QRect inside = dialog()->rect().adjusted(2, 2, -2, -2);
  for (qsizetype i = 0; i < controls.size(); ++i) {
    QWidget* a = controls[i];
    EXPECT_TRUE(inside.contains(a->geometry()))
        << Describe(a) << " beyond the dialog " << dialog()->width();
    for (qsizetype j = i + 1; j < controls.size(); ++j) {
      QWidget* b = controls[j];
      const auto* frame_a = qobject_cast<QGroupBox*>(a);
      const auto* frame_b = qobject_cast<QGroupBox*>(b);
      if (frame_a != nullptr && a->geometry().contains(b->geometry())) {
        EXPECT_TRUE(a->geometry().adjusted(2, 2, -2, -2).contains(b->geometry()))
            << Describe(b) << " on the edge of " << Describe(a);
        EXPECT_FALSE(TitleRect(frame_a).intersects(b->geometry())) << Describe(b);
        continue;
      }
      if (frame_b != nullptr && b->geometry().contains(a->geometry())) {
        EXPECT_TRUE(b->geometry().adjusted(2, 2, -2, -2).contains(a->geometry()))
            << Describe(a) << " on the edge of " << Describe(b);
        EXPECT_FALSE(TitleRect(frame_b).intersects(a->geometry())) << Describe(a);
        continue;
      }
      EXPECT_FALSE(a->geometry().adjusted(-1, -1, 1, 1).intersects(b->geometry()))
          << Describe(a) << " touches " << Describe(b);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, TextFitTest,
                         ::testing::Combine(::testing::ValuesIn(kDialogs),
                                            ::testing::Values(Language::kJapanese,
                                                              Language::kEnglish)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Language::kEnglish ? "English"
                                                                                 : "Japanese");
                         });

}  // namespace
}  // namespace corvane
