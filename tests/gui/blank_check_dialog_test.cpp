// The blank check dialog on an erased and on a programmed simulated part.
#include <corvlink.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "blank_check_dialog.h"
#include "gui_test_support.h"

namespace corvane {
namespace {

using corvane_tests::Control;
using corvane_tests::Text;

constexpr int kPort = 0x378;

std::unique_ptr<BlankCheckDialog> Open() {
  auto dialog = std::make_unique<BlankCheckDialog>(kPort, corvane_tests::kTestTiming);
  dialog->show();
  return dialog;
}

void Program(int word, std::int32_t config) {
  WriterInit(kPort);
  WriterModeSet(kPort);
  ASSERT_EQ(RomCodeWrite(0, kPort, word, corvane_tests::kTestTiming), kWriterOk);
  WriterInit(kPort);
  WriterModeSet(kPort);
  ASSERT_EQ(ConfigWrite(kPort, config, corvane_tests::kTestTiming), kWriterOk);
  WriterInit(kPort);
}

TEST(BlankCheckDialogTest, ErasedPartIsReportedBlank) {
  if (!corvane_tests::ClaimFreshPart())
    GTEST_SKIP() << "needs a fresh simulated part: run through ctest";
  auto dialog = Open();
  EXPECT_EQ(dialog->windowTitle(), "PIC16C715 ブランクチェック");
  auto* report = Control<QLineEdit>(dialog.get(), 1000);
  auto* start = Control<QPushButton>(dialog.get(), 1);
  EXPECT_EQ(Text(report), "ブランクチェック");
  EXPECT_EQ(Text(start), "チェック開始");
  EXPECT_EQ(Text(Control<QPushButton>(dialog.get(), 2)), "終了");
  EXPECT_EQ(Control<QProgressBar>(dialog.get(), 1015)->maximum(), 2047);

  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_EQ(dialog->outcome(), RunOutcome::kSucceeded);
  EXPECT_EQ(Text(report), "ブランクチェック Ｏｋ");
  EXPECT_EQ(Control<QProgressBar>(dialog.get(), 1015)->value(), 2047);
  EXPECT_FALSE(start->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(dialog.get(), 2)->isEnabled());
}

TEST(BlankCheckDialogTest, ProgrammedWordZeroIsReportedWithTheBarAtZero) {
  corvane_tests::ClaimFreshPart();
  Program(0x0123, 0x3F32);
  auto dialog = Open();
  QTest::mouseClick(Control<QPushButton>(dialog.get(), 1), Qt::LeftButton);
  EXPECT_EQ(dialog->outcome(), RunOutcome::kFailed);
  EXPECT_EQ(
      Text(Control<QLineEdit>(dialog.get(), 1000)),
      QString::asprintf("Err [0000 h] - [%04X h]", static_cast<unsigned>(MakeParity(0x0123))));
  EXPECT_EQ(Control<QProgressBar>(dialog.get(), 1015)->value(), 0);
  EXPECT_FALSE(Control<QPushButton>(dialog.get(), 1)->isEnabled());
}

TEST(BlankCheckDialogTest, ProgrammedConfigurationWordAloneIsReported) {
  corvane_tests::ClaimFreshPart();
  // 0xFFFF is never programmed: only the configuration word leaves the erased state.
  Program(0xFFFF, 0x3F32);
  auto dialog = Open();
  QTest::mouseClick(Control<QPushButton>(dialog.get(), 1), Qt::LeftButton);
  EXPECT_EQ(
      Text(Control<QLineEdit>(dialog.get(), 1000)),
      QString::asprintf("Err [Config] -- [%04X h]", static_cast<unsigned>(MakeParity(0x3F32) | 3)));
  EXPECT_EQ(Control<QProgressBar>(dialog.get(), 1015)->value(), 2047);
}

}  // namespace
}  // namespace corvane
