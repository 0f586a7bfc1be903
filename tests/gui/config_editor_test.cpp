// The configuration word editor in the main window: clicks change the word and the caption, and a
// read-back from the part (each test's own) sets the controls.
#include <corvlink.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "control_ids.h"
#include "gui_test_support.h"
#include "main_dialog.h"
#include "operations/sim_device.h"

namespace corvane {
namespace {

using corvane_tests::Control;
using corvane_tests::Text;

constexpr int kPort = 0x378;

std::unique_ptr<MainDialog> Open(Device& device) {
  corvane_tests::ClearSettings();
  corvane_tests::StoreSetting("Parallel Port", 2);
  auto main = std::make_unique<MainDialog>(device, [] { return corvane_tests::kTestTiming; });
  main->show();
  return main;
}

// The part on `device` holding the configuration word `word`, switched off again.
void ProgramConfig(corvane_tests::SimDevice& device, std::int32_t word) {
  device.WriterInit(kPort);
  device.WriterModeSet(kPort);
  ASSERT_EQ(device.ConfigWrite(kPort, word, corvane_tests::kTestTiming), kWriterOk);
  device.WriterInit(kPort);
}

// The editor's four boxes, in the order of Shown::boxes.
constexpr int kOptionBoxes[4] = {
    main_window_ids::kPowerUpTimerBox, main_window_ids::kWatchdogTimerBox,
    main_window_ids::kBrownOutResetBox, main_window_ids::kParityCheckBox};

// What the editor's controls show: radio id, then the four boxes.
struct Shown {
  int radio;
  bool boxes[4];
};

void ExpectShown(const MainDialog* main, const Shown& shown) {
  for (int id : {main_window_ids::kOscHs, main_window_ids::kOscXt, main_window_ids::kOscRc,
                 main_window_ids::kOscLp}) {
    EXPECT_EQ(Control<QRadioButton>(main, id)->isChecked(), id == shown.radio) << id;
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Control<QCheckBox>(main, kOptionBoxes[i])->isChecked(), shown.boxes[i])
        << kOptionBoxes[i];
  }
}

struct ClickCase {
  const char* name;
  int control;  // clicked once, starting from the default word
  std::int32_t word;
  const char* caption;

  friend void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }
};

class ConfigClickTest : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ConfigClickTest, ClickFromTheDefaultGivesWordAndCaption) {
  const ClickCase& c = GetParam();
  corvane_tests::TestPart part;
  auto main = Open(part.device());
  QTest::mouseClick(corvane_tests::ControlById(main.get(), c.control), Qt::LeftButton);
  EXPECT_EQ(main->GetConfigWord(), c.word);
  EXPECT_EQ(Text(Control<QPushButton>(main.get(), main_window_ids::kConfigButton)), c.caption);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigClickTest,
    ::testing::Values(
        ClickCase{"TickWatchdog", main_window_ids::kWatchdogTimerBox, 0x3F36, " FCD9 h "},
        ClickCase{"UntickPowerUpTimer", main_window_ids::kPowerUpTimerBox, 0x3F3A, " FCEA h "},
        ClickCase{"ChooseLP", main_window_ids::kOscLp, 0x3F30, " FCC2 h "},
        ClickCase{"ClickHSAgain", main_window_ids::kOscHs, 0x3F32, " FCC8 h "}),
    [](const auto& info) { return std::string(info.param.name); });

// Each radio button stands for its oscillator both ways: a click sets bits 1..0 to its value
// whatever was checked before, and a part's word read back checks that button and no other.
TEST(ConfigEditorTest, EachOscillatorButtonSetsItsBitsAndAReadBackChecksIt) {
  const struct {
    int id;
    const char* text;  // with its mnemonic
    std::int32_t bits;
  } oscillators[] = {{main_window_ids::kOscHs, "&HS", 2},
                     {main_window_ids::kOscXt, "&XT", 1},
                     {main_window_ids::kOscRc, "&RC", 3},
                     {main_window_ids::kOscLp, "&LP", 0}};
  for (const auto& read : oscillators) {
    SCOPED_TRACE(read.text);
    corvane_tests::TestPart part;
    corvane_tests::SimDevice& device = part.device();
    // Watchdog on, power-up timer off: the rest of the word must stay through every click.
    const std::int32_t programmed = 0x3F3C | read.bits;
    ASSERT_NO_FATAL_FAILURE(ProgramConfig(device, programmed));

    auto main = Open(device);
    QTest::mouseClick(Control<QPushButton>(main.get(), main_window_ids::kConfigButton),
                      Qt::LeftButton);
    ASSERT_EQ(main->GetConfigWord(), programmed);
    ExpectShown(main.get(), {read.id, {false, true, false, false}});
    EXPECT_EQ(Text(Control<QRadioButton>(main.get(), read.id)), read.text);

    for (const auto& clicked : oscillators) {
      QTest::mouseClick(Control<QRadioButton>(main.get(), clicked.id), Qt::LeftButton);
      EXPECT_EQ(main->GetConfigWord(), 0x3F3C | clicked.bits) << "after " << clicked.text;
      ExpectShown(main.get(), {clicked.id, {false, true, false, false}});
    }
  }
}

// An erased part holds no word: its 3FFF (RC, watchdog on) is never taken over what the editor
// holds, and the label beside the button says the part is blank.
TEST(ConfigEditorTest, ReadBackOfAnErasedPartLeavesTheEditorAndSaysBlank) {
  corvane_tests::TestPart part;
  auto main = Open(part.device());
  QTest::mouseClick(Control<QCheckBox>(main.get(), main_window_ids::kWatchdogTimerBox),
                    Qt::LeftButton);
  const std::int32_t edited = main->GetConfigWord();
  const QString caption = Text(Control<QPushButton>(main.get(), main_window_ids::kConfigButton));
  QTest::mouseClick(Control<QPushButton>(main.get(), main_window_ids::kConfigButton),
                    Qt::LeftButton);
  EXPECT_EQ(main->GetConfigWord(), edited);
  EXPECT_EQ(Text(Control<QPushButton>(main.get(), main_window_ids::kConfigButton)), caption);
  ExpectShown(main.get(), {main_window_ids::kOscHs, {true, true, false, false}});
  auto* label = Control<QLabel>(main.get(), main_window_ids::kCodeProtectLabel);
  EXPECT_EQ(Text(label), "ﾌﾞﾗﾝｸ");
  EXPECT_TRUE(label->toolTip().startsWith("PIC のコンフィグワード: 3FFFh\n消去されたまま"))
      << corvane_tests::Utf8(label->toolTip());
  EXPECT_EQ(main->config_source(), ConfigSource::kEditor);
}

TEST(ConfigEditorTest, ReadBackTakesTheProgrammedWordAndLaterClicksChangeOneBit) {
  corvane_tests::TestPart part;
  corvane_tests::SimDevice& device = part.device();
  // XT, watchdog and parity check on, power-up timer off, brown-out reset off.
  const std::int32_t programmed = 0x3FBD;
  ASSERT_NO_FATAL_FAILURE(ProgramConfig(device, programmed));

  auto main = Open(device);
  QTest::mouseClick(Control<QPushButton>(main.get(), main_window_ids::kConfigButton),
                    Qt::LeftButton);
  EXPECT_EQ(main->GetConfigWord(), programmed);
  EXPECT_EQ(Text(Control<QPushButton>(main.get(), main_window_ids::kConfigButton)),
            QString::asprintf(" %04X h ", static_cast<unsigned>(MakeParity(programmed))));
  ExpectShown(main.get(), {main_window_ids::kOscXt, {false, true, false, true}});

  // The other boxes already agree with their bits: only bit 6 moves.
  QTest::mouseClick(Control<QCheckBox>(main.get(), main_window_ids::kBrownOutResetBox),
                    Qt::LeftButton);
  EXPECT_EQ(main->GetConfigWord(), programmed | 0x40);
}

// The editor sets the code-protect bits to 1 whatever the part holds, so the caption of a
// protected part is that of an unprotected one; the label beside it tells them apart.
struct ProtectCase {
  const char* name;
  std::int32_t programmed;
  const char* caption;
  const char* label;
  bool protected_detail;  // the tool tip says the program can be neither read nor verified

  friend void PrintTo(const ProtectCase& c, std::ostream* os) { *os << c.name; }
};

class CodeProtectTest : public ::testing::TestWithParam<ProtectCase> {};

TEST_P(CodeProtectTest, ReadBackSaysWhetherThePartIsProtectedBesideTheWord) {
  const ProtectCase& c = GetParam();
  corvane_tests::TestPart part;
  corvane_tests::SimDevice& device = part.device();
  if (c.programmed != 0x3FFF) {
    ASSERT_NO_FATAL_FAILURE(ProgramConfig(device, c.programmed));
  }
  auto main = Open(device);
  auto* label = Control<QLabel>(main.get(), main_window_ids::kCodeProtectLabel);
  EXPECT_EQ(Text(label), "");  // nothing read yet

  QTest::mouseClick(Control<QPushButton>(main.get(), main_window_ids::kConfigButton),
                    Qt::LeftButton);
  EXPECT_EQ(Text(Control<QPushButton>(main.get(), main_window_ids::kConfigButton)), c.caption);
  EXPECT_EQ(Text(label), c.label);
  EXPECT_TRUE(label->isVisible());
  const QString tip = label->toolTip();
  EXPECT_TRUE(tip.startsWith(
      QString::asprintf("PIC のコンフィグワード: %04Xh", static_cast<unsigned>(c.programmed))))
      << tip.toStdString();
  EXPECT_EQ(tip.contains("読み出しも照合もできません"), c.protected_detail) << tip.toStdString();
  // Whole in its place: the template's room beside the button, touching nothing.
  EXPECT_LE(label->sizeHint().width(), label->width());
  EXPECT_LT(label->geometry().right(),
            Control<QPushButton>(main.get(), main_window_ids::kConfigButton)->x());

  // Once the word is edited it is the user's, no longer what the part holds.
  QTest::mouseClick(Control<QCheckBox>(main.get(), main_window_ids::kBrownOutResetBox),
                    Qt::LeftButton);
  EXPECT_EQ(Text(label), "");
  EXPECT_TRUE(label->toolTip().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CodeProtectTest,
                         ::testing::Values(
                             // Every code-protect bit 0: HS, power-up timer on, the rest off.
                             ProtectCase{"AllProtected", 0x00F2, " FFCB h ", "ｺｰﾄﾞﾌﾟﾛﾃｸﾄ ｵﾝ", true},
                             // One code-protect bit 0 (bit 12) protects too.
                             ProtectCase{"OneBitProtects", 0x2FF2, " FFCB h ", "ｺｰﾄﾞﾌﾟﾛﾃｸﾄ ｵﾝ",
                                         true},
                             ProtectCase{"Unprotected", 0x3FF2, " FFCB h ", "ｺｰﾄﾞﾌﾟﾛﾃｸﾄ ｵﾌ", false},
                             // Nothing taken from an erased part: the default stays.
                             ProtectCase{"Erased", 0x3FFF, " FCC8 h ", "ﾌﾞﾗﾝｸ", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
