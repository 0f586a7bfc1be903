// The blank check dialog on an erased and on a programmed simulated part, each test on a part of
// its own.
#include <corvlink.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "blank_check_dialog.h"
#include "gui_test_support.h"
#include "operations/sim_device.h"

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
  auto* report = Control<QLineEdit>(dialog.get(), 1000);
  auto* start = Control<QPushButton>(dialog.get(), 1);
  EXPECT_EQ(Text(report), "ブランクチェック");
  EXPECT_EQ(Text(start), "チェック開始(&S)");
  EXPECT_EQ(Text(Control<QPushButton>(dialog.get(), 2)), "終了(&C)");
  EXPECT_EQ(Control<QProgressBar>(dialog.get(), 1015)->maximum(), 2047);

  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_EQ(dialog->outcome(), RunOutcome::kSucceeded);
  EXPECT_EQ(Text(report), "ブランクチェック Ｏｋ");
  EXPECT_EQ(Control<QProgressBar>(dialog.get(), 1015)->value(), 2047);
  EXPECT_FALSE(start->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(dialog.get(), 2)->isEnabled());
}

TEST_F(BlankCheckDialogTest, ProgrammedWordZeroIsReportedWithTheBarAtZero) {
  Program(0x0123, 0x3F32);
  auto dialog = Open();
  QTest::mouseClick(Control<QPushButton>(dialog.get(), 1), Qt::LeftButton);
  EXPECT_EQ(dialog->outcome(), RunOutcome::kFailed);
  EXPECT_EQ(
      Text(Control<QLineEdit>(dialog.get(), 1000)),
      QString::asprintf("Err [0000 h] - [%04X h]", static_cast<unsigned>(MakeParity(0x0123))));
  // The bar stands at the address of the failing word, here the very first one.
  EXPECT_EQ(Control<QProgressBar>(dialog.get(), 1015)->value(), 0);
  EXPECT_FALSE(Control<QPushButton>(dialog.get(), 1)->isEnabled());
}

TEST_F(BlankCheckDialogTest, ProgrammedConfigurationWordAloneIsReported) {
  // 0xFFFF is never programmed: only the configuration word leaves the erased state.
  Program(0xFFFF, 0x3F32);
  auto dialog = Open();
  QTest::mouseClick(Control<QPushButton>(dialog.get(), 1), Qt::LeftButton);
  // The program words all pass, so the bar is full before the configuration word fails. The
  // expected code has its two lowest bits set: 0xFCC8 would be reported as FCCB.
  EXPECT_EQ(
      Text(Control<QLineEdit>(dialog.get(), 1000)),
      QString::asprintf("Err [Config] -- [%04X h]", static_cast<unsigned>(MakeParity(0x3F32) | 3)));
  EXPECT_EQ(Control<QProgressBar>(dialog.get(), 1015)->value(), 2047);
}

}  // namespace
}  // namespace corvane
