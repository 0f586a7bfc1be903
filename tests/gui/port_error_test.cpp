// A port that cannot be driven (here a simulated part whose file cannot be written): the runs say
// so in their report lines with the whole reason as a tool tip, and the read-back leaves the
// editor as it was.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolTip>

#include "blank_check_dialog.h"
#include "control_ids.h"
#include "gui_test_support.h"
#include "main_dialog.h"
#include "operations/sim_device.h"
#include "write_dialog.h"

namespace corvane {
namespace {

using corvane_tests::Control;
using corvane_tests::Text;

// Each test's own simulated part, its file in a folder that does not exist.
class PortErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    part_.device().WriterPortSelect(
        ("sim:" + part_.file("no-such-folder/part.hex").string()).c_str());
  }

  Device& device() { return part_.device(); }

  corvane_tests::TestPart part_;
};

TEST_F(PortErrorTest, WriteRunShowsPortErrReportAndTheReasonAsToolTip) {
  WriteDialog dialog(0x378, corvane_tests::kTestTiming, 0x3F32,
                     corvane_tests::WriteFile("p.hex", ":00000001FF\r\n").toStdString(), device());
  dialog.show();
  QTest::mouseClick(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton), Qt::LeftButton);
  EXPECT_EQ(dialog.outcome(), RunOutcome::kPortError);
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kHeadingLine)), "Port Err Report");
  auto* report = Control<QLineEdit>(&dialog, run_dialog_ids::kReportLine);
  EXPECT_TRUE(report->text().startsWith('[')) << report->text().toStdString();
  EXPECT_LE(report->text().toUtf8().size(), 39);
  EXPECT_TRUE(report->toolTip().contains("no-such-folder")) << report->toolTip().toStdString();
  for (int id :
       {run_dialog_ids::kStartButton, write_dialog_ids::kRsModeBox, write_dialog_ids::kConfigBox}) {
    EXPECT_FALSE(corvane_tests::ControlById(&dialog, id)->isEnabled());
  }
}

TEST_F(PortErrorTest, BlankCheckShowsTheShortReasonAndTheWholeOneAsToolTip) {
  BlankCheckDialog dialog(0x378, corvane_tests::kTestTiming, device());
  dialog.show();
  QTest::mouseClick(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton), Qt::LeftButton);
  EXPECT_EQ(dialog.outcome(), RunOutcome::kPortError);
  auto* report = Control<QLineEdit>(&dialog, run_dialog_ids::kReportLine);
  EXPECT_TRUE(report->text().startsWith('[')) << report->text().toStdString();
  EXPECT_TRUE(report->toolTip().startsWith("Port Err Report\n"));
  EXPECT_TRUE(report->toolTip().contains("no-such-folder"));
  EXPECT_FALSE(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton)->isEnabled());
}

TEST_F(PortErrorTest, ReadBackLeavesTheEditorAndTellsWhyOnTheButton) {
  corvane_tests::ClearSettings();
  corvane_tests::StoreSetting("Parallel Port", 2);
  MainDialog main(device(), [] { return corvane_tests::kTestTiming; });
  main.show();
  QTest::mouseClick(Control<QCheckBox>(&main, main_window_ids::kWatchdogTimerBox), Qt::LeftButton);
  auto* button = Control<QPushButton>(&main, main_window_ids::kConfigButton);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(main.GetConfigWord(), 0x3F36);
  EXPECT_EQ(Text(button), " FCD9 h ");
  EXPECT_TRUE(Control<QRadioButton>(&main, main_window_ids::kOscHs)->isChecked());
  EXPECT_TRUE(Control<QCheckBox>(&main, main_window_ids::kWatchdogTimerBox)->isChecked());
  EXPECT_TRUE(button->toolTip().contains("no-such-folder")) << button->toolTip().toStdString();
  // At once, at the button: not only for a hover.
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), button->toolTip());
  EXPECT_TRUE(button->toolTip().startsWith("Port Err Report\n")) << button->toolTip().toStdString();
}

}  // namespace
}  // namespace corvane
