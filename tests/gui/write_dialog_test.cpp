// The write dialog: its set-up texts, the mode boxes, a whole run on a simulated part, and a
// close from the window manager while a run goes; each test on a part of its own.
#include <corvlink.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "control_ids.h"
#include "face_install.h"
#include "gui_test_support.h"
#include "operations/sim_device.h"
#include "part_description.h"
#include "run_pump.h"
#include "write_dialog.h"

namespace corvane {
namespace {

using corvane_tests::Control;
using corvane_tests::Text;

constexpr int kPort = 0x378;
constexpr std::int32_t kConfig = 0x3F32;

// Word 0 = 0x0123, word 1 = 0x2FFF, then the end record.
const QByteArray kTwoWords = ":040000002301FF2FAA\r\n:00000001FF\r\n";

std::unique_ptr<WriteDialog> Open(Device& device, const QString& path) {
  auto dialog = std::make_unique<WriteDialog>(kPort, corvane_tests::kTestTiming, kConfig,
                                              path.toStdString(), device);
  dialog->show();
  return dialog;
}

TEST(WriteDialogTest, MissingFileLeavesOnlyFinishUsable) {
  corvane_tests::TestPart part;
  auto dialog = Open(part.device(), corvane_tests::ProcessFolder() + "/absent.hex");
  EXPECT_EQ(dialog->windowTitle(), "ＰＩＣ16C715 書き込み");
  EXPECT_EQ(Text(Control<QLineEdit>(dialog.get(), run_dialog_ids::kHeadingLine)), "Err Report");
  EXPECT_EQ(Text(Control<QLineEdit>(dialog.get(), run_dialog_ids::kReportLine)),
            "[ファイルが有りません]");
  EXPECT_FALSE(Control<QPushButton>(dialog.get(), run_dialog_ids::kStartButton)->isEnabled());
  EXPECT_FALSE(Control<QCheckBox>(dialog.get(), write_dialog_ids::kRsModeBox)->isEnabled());
  EXPECT_FALSE(Control<QCheckBox>(dialog.get(), write_dialog_ids::kConfigBox)->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(dialog.get(), run_dialog_ids::kFinishButton)->isEnabled());
  EXPECT_EQ(Text(Control<QLineEdit>(dialog.get(), run_dialog_ids::kConfigDisplay)), "FCC8 h");
}

struct ShortNameCase {
  const char* name;
  QString file;   // the file's name
  QString shown;  // the report line

  friend void PrintTo(const ShortNameCase& c, std::ostream* os) { *os << c.name; }
};

class WriteDialogShortNameTest : public ::testing::TestWithParam<ShortNameCase> {};

TEST_P(WriteDialogShortNameTest, ReportLineShowsTheNameCutToItsFirst35Bytes) {
  const ShortNameCase& c = GetParam();
  corvane_tests::TestPart part;
  auto dialog = Open(part.device(), corvane_tests::WriteFile("dir/" + c.file, kTwoWords));
  EXPECT_EQ(Text(Control<QLineEdit>(dialog.get(), run_dialog_ids::kHeadingLine)), "File Name");
  EXPECT_EQ(Text(Control<QLineEdit>(dialog.get(), run_dialog_ids::kReportLine)), c.shown);
  EXPECT_TRUE(Control<QPushButton>(dialog.get(), run_dialog_ids::kStartButton)->isEnabled());
  EXPECT_TRUE(Control<QCheckBox>(dialog.get(), write_dialog_ids::kRsModeBox)->isEnabled());
  EXPECT_FALSE(Control<QCheckBox>(dialog.get(), write_dialog_ids::kConfigBox)->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteDialogShortNameTest,
    ::testing::Values(
        ShortNameCase{"Bytes35", QString(31, 'a') + ".hex", "[ " + QString(31, 'a') + ".hex ]"},
        ShortNameCase{"Bytes36", QString(32, 'b') + ".hex", "[ " + QString(32, 'b') + ".he ]"},
        // 12 three-byte characters: the 12th would straddle byte 35, so 11 are shown.
        ShortNameCase{"NoHalfCharacter", QString(12, QChar(0x3042)),
                      "[ " + QString(11, QChar(0x3042)) + " ]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteDialogTest, ConfigBoxIsUsableOnlyWithRsMode) {
  corvane_tests::TestPart part;
  auto dialog = Open(part.device(), corvane_tests::WriteFile("p.hex", kTwoWords));
  auto* rs = Control<QCheckBox>(dialog.get(), write_dialog_ids::kRsModeBox);
  auto* config = Control<QCheckBox>(dialog.get(), write_dialog_ids::kConfigBox);
  QTest::mouseClick(rs, Qt::LeftButton);
  EXPECT_TRUE(config->isEnabled());
  QTest::mouseClick(config, Qt::LeftButton);
  EXPECT_TRUE(config->isChecked());
  QTest::mouseClick(rs, Qt::LeftButton);
  EXPECT_FALSE(config->isChecked());
  EXPECT_FALSE(config->isEnabled());
}

// The same two words as gpasm writes them on Linux by default: INHX32 (an extended linear
// address record first), LF line ends, the configuration word above the program.
const QByteArray kTwoWordsLf =
    ":020000040000FA\n:040000002301FF2FAA\n:02400E00B23FBF\n:00000001FF\n";

class WriteDialogRunTest : public ::testing::TestWithParam<QByteArray> {};

TEST_P(WriteDialogRunTest, WholeRunProgramsThePartAndLeavesOnlyFinishUsable) {
  corvane_tests::TestPart part;
  auto dialog = Open(part.device(), corvane_tests::WriteFile("prog.hex", GetParam()));
  auto* bar = Control<QProgressBar>(dialog.get(), run_dialog_ids::kProgressBar);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), corvlink::kPic16c715.last_program_address());
  EXPECT_EQ(bar->value(), 0);

  QTest::mouseClick(Control<QPushButton>(dialog.get(), run_dialog_ids::kStartButton),
                    Qt::LeftButton);
  ASSERT_EQ(dialog->outcome(), RunOutcome::kSucceeded);
  EXPECT_EQ(Text(Control<QLineEdit>(dialog.get(), run_dialog_ids::kHeadingLine)),
            "File Name (Write Ok)");
  EXPECT_EQ(Text(Control<QLineEdit>(dialog.get(), run_dialog_ids::kReportLine)), "[ prog.hex ]");
  EXPECT_EQ(bar->value(), corvlink::kPic16c715.last_program_address());
  for (int id :
       {run_dialog_ids::kStartButton, write_dialog_ids::kRsModeBox, write_dialog_ids::kConfigBox})
    EXPECT_FALSE(corvane_tests::ControlById(dialog.get(), id)->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(dialog.get(), run_dialog_ids::kFinishButton)->isEnabled());
  EXPECT_TRUE(dialog->isVisible());

  // The part now holds the file's words and the configuration word.
  corvane_tests::SimDevice& device = part.device();
  device.WriterInit(kPort);
  device.WriterModeSet(kPort);
  EXPECT_EQ(device.RomCodeRead(kPort, corvane_tests::kTestTiming), MakeParity(0x0123));
  EXPECT_EQ(device.RomCodeRead(kPort, corvane_tests::kTestTiming), MakeParity(0x2FFF));
  EXPECT_EQ(device.RomCodeRead(kPort, corvane_tests::kTestTiming), 0xFFFF);
  EXPECT_EQ(device.ConfigRead(kPort, corvane_tests::kTestTiming) | 3, MakeParity(kConfig) | 3);
  device.WriterInit(kPort);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, WriteDialogRunTest, ::testing::Values(kTwoWords, kTwoWordsLf),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "CrLfInhx8m" : "LfInhx32");
                         });

// The pulse watch in the write report: parts that stretch their pulses (the simulated part's own
// account of each one, not a busy machine) get the line with the advice below the checksum, in
// the face in force; pulses within the bound, or not timed, add nothing.
TEST(WriteDialogTest, StretchedPulsesAddTheirLineWithTheAdviceInEitherFace) {
  struct Case {
    const char* options;
    Language face;
    bool timed;
    const char* line;  // the report's last line begins so; empty: only the checksum
  };
  const Case cases[] = {
      {",stretch=4100", Language::kJapanese, true,
       "書き込みパルスが伸びました: 最長 4.1 ms で、"
       "100 us のパルスに許す 1000 us を超えています"},
      {",stretch=4100", Language::kEnglish, true,
       "programming pulses stretched: the longest lasted 4.1 ms, more than the 1000 us allowed"},
      {",stretch=900", Language::kJapanese, true, ""},
      {",stretch=4100", Language::kEnglish, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + (c.timed ? " timed" : " not timed"));
    InstallFace(c.face);
    corvane_tests::TestPart part(c.options);
    WriteChoices choices;
    choices.pulses_timed = c.timed;
    auto dialog =
        std::make_unique<WriteDialog>(kPort, corvane_tests::kTestTiming, kConfig,
                                      corvane_tests::WriteFile("prog.hex", kTwoWords).toStdString(),
                                      part.device(), nullptr, choices);
    dialog->show();
    QTest::mouseClick(Control<QPushButton>(dialog.get(), run_dialog_ids::kStartButton),
                      Qt::LeftButton);
    ASSERT_EQ(dialog->outcome(), RunOutcome::kSucceeded);
    const QStringList lines = dialog->detail().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    // The checksum's line first, in the face's words, then the watch's.
    EXPECT_TRUE(lines.first().startsWith(c.face == Language::kEnglish
                                             ? QStringLiteral("Checksum ")
                                             : QStringLiteral("チェックサム ")))
        << lines.first().toStdString();
    if (*c.line == '\0') {
      EXPECT_EQ(lines.size(), 1) << dialog->detail().toStdString();
      continue;
    }
    ASSERT_EQ(lines.size(), 2) << dialog->detail().toStdString();
    EXPECT_TRUE(lines.last().startsWith(QString::fromUtf8(c.line))) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().contains(c.face == Language::kEnglish ? "USB FTDI cable"
                                                                   : "USB FTDI ケーブル"));
  }
  InstallFace(Language::kJapanese);
}

TEST(WriteDialogTest, WindowCloseDuringARunStopsItAndThenCloses) {
  corvane_tests::TestPart part;
  auto dialog = Open(part.device(), corvane_tests::WriteFile("prog.hex", kTwoWords));
  bool running_when_closed = false;
  // The run's one-second power cycle is still going when this fires.
  QTimer::singleShot(100, dialog.get(), [&] {
    running_when_closed = dialog->running();
    dialog->close();
    EXPECT_TRUE(dialog->isVisible());  // not while the run goes
  });
  QTest::mouseClick(Control<QPushButton>(dialog.get(), run_dialog_ids::kStartButton),
                    Qt::LeftButton);
  EXPECT_TRUE(running_when_closed);
  EXPECT_EQ(dialog->outcome(), RunOutcome::kInterrupted);
  EXPECT_FALSE(dialog->isVisible());
}

// The simulated part, with a hook at the n-th word read.
class ReadHook final : public Device {
 public:
  ReadHook(Device& part, int at, std::function<void()> hook)
      : part_(part), at_(at), hook_(std::move(hook)) {}

  int RomCodeRead(int port, int timing) override {
    if (++reads_ == at_) hook_();
    return part_.RomCodeRead(port, timing);
  }
  int MakeParity(int word) override { return part_.MakeParity(word); }
  int ElseCheck(int port, int timing) override { return part_.ElseCheck(port, timing); }
  int RomCodeWrite(int mode, int port, int word, int timing) override {
    ++writes;
    return part_.RomCodeWrite(mode, port, word, timing);
  }
  int ConfigWrite(int port, int config, int timing) override {
    ++writes;
    return part_.ConfigWrite(port, config, timing);
  }
  int ConfigRead(int port, int timing) override { return part_.ConfigRead(port, timing); }
  void IdAddressSet(int port, int timing) override { part_.IdAddressSet(port, timing); }
  void WriterInit(int port) override { part_.WriterInit(port); }
  void WriterModeSet(int port) override { part_.WriterModeSet(port); }
  int WriterPortOpen(int port, char* reason, int size) override {
    return part_.WriterPortOpen(port, reason, size);
  }
  int WriterPortSelect(const char* setting) override { return part_.WriterPortSelect(setting); }
  int WriterLineSet(int port, int line_byte) override {
    return part_.WriterLineSet(port, line_byte);
  }
  int WriterTimingSet(int timing) override { return part_.WriterTimingSet(timing); }
  int WriterBitWaitSet(int microseconds) override { return part_.WriterBitWaitSet(microseconds); }
  int WriterOverprogramSet(int on) override { return part_.WriterOverprogramSet(on); }
  int WriterPulseStat(int figure) override { return part_.WriterPulseStat(figure); }

  int writes = 0;

 private:
  Device& part_;
  int at_;
  std::function<void()> hook_;
  int reads_ = 0;
};

// The pre-write check moves no bar: a close from the window manager that arrives while it reads
// the part is still seen, and stops the run before the first pulse.
TEST(WriteDialogTest, WindowCloseDuringThePreWriteCheckStopsItBeforeAnyPulse) {
  corvane_tests::TestPart part;
  std::unique_ptr<WriteDialog> dialog;
  ReadHook device(part.device(), 1000, [&] {
    QCoreApplication::postEvent(dialog.get(), new QCloseEvent);
    QTest::qSleep(2 * RunPump::kIntervalMs);  // the next read may pump
  });
  dialog = Open(device, corvane_tests::WriteFile("prog.hex", kTwoWords));
  QTest::mouseClick(Control<QPushButton>(dialog.get(), run_dialog_ids::kStartButton),
                    Qt::LeftButton);
  EXPECT_EQ(dialog->outcome(), RunOutcome::kInterrupted);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(device.writes, 0);
  EXPECT_FALSE(std::filesystem::exists(part.part()));  // no cell changed: nothing saved
}

}  // namespace
}  // namespace corvane
