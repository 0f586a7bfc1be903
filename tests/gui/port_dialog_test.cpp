// The port dialog: what it shows at opening, the pending choice, "設定" and what it stores, and
// the radio buttons held on the applied port afterwards.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "control_ids.h"
#include "gui_test_support.h"
#include "main_dialog.h"
#include "operations/sim_device.h"
#include "port_dialog.h"
#include "port_table.h"
#include "profile.h"

namespace corvane {
namespace {

using corvane_tests::Control;

class PortDialogTest : public ::testing::Test {
 protected:
  // A main window started with the stored index `index` (never 15: no dialog at start).
  void StartWith(int index) {
    corvane_tests::ClearSettings();
    WriteProfileInt(kProfileSection, kParallelPortValue, index);
    main_ = std::make_unique<MainDialog>(part_.device(), [] { return corvane_tests::kTestTiming; });
    dialog_ = std::make_unique<PortDialog>(*main_);
    dialog_->show();
  }

  void Click(int id) {
    QTest::mouseClick(corvane_tests::ControlById(dialog_.get(), id), Qt::LeftButton);
  }

  int Checked() const {
    int checked = 0;
    for (const PortEntry& entry : kPortTable) {
      if (Control<QRadioButton>(dialog_.get(), PortControlId(entry.address))->isChecked()) {
        EXPECT_EQ(checked, 0) << "two buttons checked";
        checked = PortControlId(entry.address);
      }
    }
    return checked;
  }

  int Stored() const { return GetProfileInt(kProfileSection, kParallelPortValue, -1); }

  corvane_tests::TestPart part_;  // outlives the main window
  std::unique_ptr<MainDialog> main_;
  std::unique_ptr<PortDialog> dialog_;
};

TEST_F(PortDialogTest, OpensOnThePortInForceWithTheTimingCount) {
  StartWith(3);
  EXPECT_EQ(dialog_->windowTitle(), "Ｃｏｒｖａｎｅ\u3000パラレル ポート設定");
  EXPECT_EQ(Checked(), 1006);
  EXPECT_EQ(dialog_->pending_port(), 0x3BC);
  EXPECT_EQ(dialog_->port_index(), 3);
  EXPECT_TRUE(dialog_->changes_allowed());
  EXPECT_EQ(corvane_tests::TextOnceItReads(Control<QLineEdit>(dialog_.get(), 1000), "SS- 42"),
            "SS- 42");
  EXPECT_TRUE(Control<QLineEdit>(dialog_.get(), 1000)->isReadOnly());
  for (const PortEntry& entry : kPortTable) {
    EXPECT_EQ(
        corvane_tests::Text(corvane_tests::ControlById(dialog_.get(), PortControlId(entry.address)))
            .toStdString(),
        entry.text);
  }
  EXPECT_EQ(corvane_tests::Text(corvane_tests::ControlById(dialog_.get(), 1)), "設定(&A)");
  EXPECT_EQ(corvane_tests::Text(corvane_tests::ControlById(dialog_.get(), 2)), "終了(&C)");
}

TEST_F(PortDialogTest, ChoosingThenFinishingChangesNothing) {
  StartWith(1);
  Click(1007);
  EXPECT_EQ(Checked(), 1007);
  EXPECT_EQ(dialog_->pending_port(), 0x40);
  EXPECT_EQ(dialog_->port_index(), 4);
  Click(2);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(main_->GetPortAddress(), 0x278);
  EXPECT_EQ(Stored(), 1);
}

TEST_F(PortDialogTest, ApplyStoresThePortAndHoldsTheButtonsOnIt) {
  StartWith(2);
  Click(1020);
  Click(1);
  EXPECT_EQ(main_->GetPortAddress(), 0x140);
  EXPECT_EQ(Stored(), 5);
  EXPECT_FALSE(Control<QPushButton>(dialog_.get(), 1)->isEnabled());
  EXPECT_FALSE(dialog_->changes_allowed());
  EXPECT_TRUE(dialog_->isVisible());

  Click(1004);
  EXPECT_EQ(Checked(), 1020);
  EXPECT_EQ(dialog_->pending_port(), 0x140);
  EXPECT_EQ(dialog_->port_index(), 5);
  EXPECT_EQ(Stored(), 5);
}

TEST_F(PortDialogTest, ApplyWithoutChoosingStoresThePortInForce) {
  StartWith(4);
  Click(1);
  EXPECT_EQ(main_->GetPortAddress(), 0x40);
  EXPECT_EQ(Stored(), 4);
}

TEST_F(PortDialogTest, ReopeningStartsChoosingOnTheAppliedPort) {
  StartWith(2);
  Click(1004);
  Click(1);
  Click(2);
  dialog_ = std::make_unique<PortDialog>(*main_);
  dialog_->show();
  EXPECT_EQ(Checked(), 1004);
  EXPECT_TRUE(dialog_->changes_allowed());
  EXPECT_TRUE(Control<QPushButton>(dialog_.get(), 1)->isEnabled());
  Click(1005);
  EXPECT_EQ(Checked(), 1005);
}

}  // namespace
}  // namespace corvane
