// The blank check dialog on an erased and on a programmed simulated part, each test on a part of
// its own.
#include <corvlink.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <QLabel>

#include "blank_check_dialog.h"
#include "control_ids.h"
#include "face_install.h"
#include "gui_test_support.h"
#include "operations/sim_device.h"
#include "operations/sim_fixture.h"
#include "part_description.h"
#include "shell_setup.h"
#include "write_dialog.h"

namespace corvane {
namespace {

using corvane_tests::Control;
using corvane_tests::Text;

// Clicks through the blank check dialog and reads the outcome, report line and progress bar it
// ends with. A test that needs a programmed part writes it with Program first, then builds the
// dialog on the same simulated device with Open. Results are checked straight after the click,
// with no wait, so the run has to be over when the click returns.
constexpr int kPort = 0x378;

// Each test's own erased part, in a folder of its own.
class BlankCheckDialogTest : public ::testing::Test {
 protected:
  std::unique_ptr<BlankCheckDialog> Open() {
    auto dialog =
        std::make_unique<BlankCheckDialog>(kPort, corvane_tests::kTestTiming, part_.device());
    dialog->show();
    return dialog;
  }

  // Writes program word 0 and the configuration word, each after its own WriterInit and
  // WriterModeSet; the last WriterInit leaves the part switched off for the dialog.
  void Program(int word, std::int32_t config) {
    corvane_tests::SimDevice& device = part_.device();
    device.WriterInit(kPort);
    device.WriterModeSet(kPort);
    ASSERT_EQ(device.RomCodeWrite(0, kPort, word, corvane_tests::kTestTiming), kWriterOk);
    device.WriterInit(kPort);
    device.WriterModeSet(kPort);
    ASSERT_EQ(device.ConfigWrite(kPort, config, corvane_tests::kTestTiming), kWriterOk);
    device.WriterInit(kPort);
  }

  // Shared by Open and Program. It outlives the dialogs working on its device, since they are
  // locals of the test bodies.
  corvane_tests::TestPart part_;
};

TEST_F(BlankCheckDialogTest, ErasedPartIsReportedBlank) {
  auto dialog = Open();
  EXPECT_EQ(dialog->windowTitle(), "PIC16C715 ブランクチェック");
  auto* report = Control<QLineEdit>(dialog.get(), run_dialog_ids::kReportLine);
  auto* start = Control<QPushButton>(dialog.get(), run_dialog_ids::kStartButton);
  EXPECT_EQ(Text(report), "ブランクチェック");
  EXPECT_EQ(Text(start), "チェック開始(&S)");
  EXPECT_EQ(Text(Control<QPushButton>(dialog.get(), run_dialog_ids::kFinishButton)), "終了(&C)");
  EXPECT_EQ(Control<QProgressBar>(dialog.get(), run_dialog_ids::kProgressBar)->maximum(),
            corvlink::kPic16c715.last_program_address());

  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_EQ(dialog->outcome(), RunOutcome::kSucceeded);
  EXPECT_EQ(Text(report), "ブランクチェック Ｏｋ");
  EXPECT_EQ(Control<QProgressBar>(dialog.get(), run_dialog_ids::kProgressBar)->value(),
            corvlink::kPic16c715.last_program_address());
  EXPECT_FALSE(start->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(dialog.get(), run_dialog_ids::kFinishButton)->isEnabled());
}

TEST_F(BlankCheckDialogTest, ProgrammedWordZeroIsReportedWithTheBarAtZero) {
  Program(0x0123, 0x3F32);
  auto dialog = Open();
  QTest::mouseClick(Control<QPushButton>(dialog.get(), run_dialog_ids::kStartButton),
                    Qt::LeftButton);
  EXPECT_EQ(dialog->outcome(), RunOutcome::kFailed);
  EXPECT_EQ(
      Text(Control<QLineEdit>(dialog.get(), run_dialog_ids::kReportLine)),
      QString::asprintf("Err [0000 h] - [%04X h]", static_cast<unsigned>(MakeParity(0x0123))));
  EXPECT_EQ(Control<QProgressBar>(dialog.get(), run_dialog_ids::kProgressBar)->value(), 0);
  EXPECT_FALSE(Control<QPushButton>(dialog.get(), run_dialog_ids::kStartButton)->isEnabled());
}

TEST_F(BlankCheckDialogTest, ProgrammedConfigurationWordAloneIsReported) {
  // 0xFFFF is never programmed: only the configuration word leaves the erased state.
  Program(0xFFFF, 0x3F32);
  auto dialog = Open();
  QTest::mouseClick(Control<QPushButton>(dialog.get(), run_dialog_ids::kStartButton),
                    Qt::LeftButton);
  EXPECT_EQ(
      Text(Control<QLineEdit>(dialog.get(), run_dialog_ids::kReportLine)),
      QString::asprintf("Err [Config] -- [%04X h]", static_cast<unsigned>(MakeParity(0x3F32) | 3)));
  EXPECT_EQ(Control<QProgressBar>(dialog.get(), run_dialog_ids::kProgressBar)->value(),
            corvlink::kPic16c715.last_program_address());
}

// In each face: a part that is not blank says so in words under the controls (the dialog grown
// downward for it), with the word as the listing shows it; the bar names its phase; the dialog is
// wide enough for its whole title in a title bar.
struct FaceCase {
  const char* name;
  Language language;
  const char* detail;
  const char* phase;
};
class BlankCheckFaceTest : public ::testing::TestWithParam<FaceCase> {
 protected:
  void SetUp() override { InstallFace(GetParam().language); }
  void TearDown() override { InstallFace(Language::kJapanese); }
  corvane_tests::TestPart part_;
};

TEST_P(BlankCheckFaceTest, NotBlankIsSaidUnderTheControlsAndTheBarNamesItsPhase) {
  const FaceCase& c = GetParam();
  corvane_tests::Spit(part_.part(), corvane_tests::HexOfWords({{0x10, MakeParity(0x2805)}}));
  BlankCheckDialog dialog(kPort, corvane_tests::kTestTiming, part_.device());
  dialog.show();
  const int template_height = dialog.height();
  EXPECT_GE(dialog.width(), TitleBarWidth(dialog.windowTitle()));
  // The bar is wide enough for whatever it names, in this dialog and the write dialog.
  auto* bar = Control<QProgressBar>(&dialog, run_dialog_ids::kProgressBar);
  WriteDialog write(kPort, corvane_tests::kTestTiming, 0x3F32, "", part_.device());
  EXPECT_GE(write.width(), TitleBarWidth(write.windowTitle()));
  auto* write_bar = Control<QProgressBar>(&write, run_dialog_ids::kProgressBar);
  for (const QString& text : dialog.WidestProgressTexts()) {
    EXPECT_GT(bar->width(), bar->fontMetrics().horizontalAdvance(text) + 8)
        << corvane_tests::Utf8(text);
    EXPECT_GT(write_bar->width(), write_bar->fontMetrics().horizontalAdvance(text) + 8)
        << corvane_tests::Utf8(text);
  }
  EXPECT_TRUE(dialog.detail().isEmpty());
  QTest::mouseClick(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton), Qt::LeftButton);
  EXPECT_EQ(dialog.outcome(), RunOutcome::kFailed);
  EXPECT_EQ(corvane_tests::Utf8(dialog.detail()), c.detail);
  auto* label = dialog.findChild<QLabel*>(QStringLiteral("detailLabel"));
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisible());
  EXPECT_GE(label->geometry().top(), template_height);
  EXPECT_TRUE(dialog.rect().contains(label->geometry()));
  EXPECT_GT(dialog.height(), template_height);
  // The bar stopped before word 0x10, in the check, and says so.
  EXPECT_TRUE(dialog.progress_text().startsWith(QString::fromUtf8(c.phase)))
      << corvane_tests::Utf8(dialog.progress_text());
}

INSTANTIATE_TEST_SUITE_P(
    Faces, BlankCheckFaceTest,
    ::testing::Values(FaceCase{"Japanese", Language::kJapanese,
                               "ブランクではありません: リスト表記: ワード 0010: PIC 2805",
                               "確認 "},
                      FaceCase{"English", Language::kEnglish,
                               "not blank: as listed: word 0010: the part's 2805", "Check "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
