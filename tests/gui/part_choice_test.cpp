// The part in the desktop program: the port dialog offers the parts when there is more than one
// (the tests' own second description beside the PIC16C715 here), the apply button takes the one
// chosen and the settings keep it for the next start; with the PIC16C715 alone offered, the
// dialog and the main window are as they always were.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "common/file_text.h"
#include "common/test_parts.h"
#include "control_ids.h"
#include "gui_test_support.h"
#include "main_dialog.h"
#include "operations/sim_device.h"
#include "part_choice.h"
#include "part_options_dialog.h"
#include "port_dialog.h"

namespace corvane {
namespace {

using corvane_tests::kPartsWithFixture;
using corvane_tests::kTestFixture16c71Shape;

class PartChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane_tests::ClearSettings();
    corvane_tests::StoreSetting("Parallel Port", 2);
  }
  void TearDown() override {
    dialog_.reset();
    main_.reset();
    OfferParts(corvlink::kParts);
    UsePart(corvlink::kPic16c715);
    corvane_tests::ClearSettings();
  }
  void Start() {
    main_ = std::make_unique<MainDialog>(part_.device(), [] { return corvane_tests::kTestTiming; });
    dialog_ = std::make_unique<PortDialog>(*main_);
    dialog_->show();
  }

  corvane_tests::TestPart part_;
  std::unique_ptr<MainDialog> main_;
  std::unique_ptr<PortDialog> dialog_;
};

TEST_F(PartChoiceTest, WithThe715AloneThereIsNoListAndTheDialogKeepsItsSize) {
  Start();
  EXPECT_EQ(dialog_->findChild<QComboBox*>(QStringLiteral("partList")), nullptr);
  const QSize size = dialog_->size();
  OfferParts(kPartsWithFixture);
  PortDialog with_list(*main_);
  with_list.show();
  EXPECT_GT(with_list.height(), size.height());
  EXPECT_NE(with_list.findChild<QComboBox*>(QStringLiteral("partList")), nullptr);
  EXPECT_EQ(&Part(), &corvlink::kPic16c715);
  EXPECT_EQ(main_->GetConfigWord(), corvlink::kPic16c715.default_config);
}

TEST_F(PartChoiceTest, TheAppliedPartIsTheWindowsAndTheNextStartsPart) {
  OfferParts(kPartsWithFixture);
  // The library of the test's own simulated part takes the description directly.
  part_.device().SelectPart(kTestFixture16c71Shape);
  Start();
  auto* list = dialog_->findChild<QComboBox*>(QStringLiteral("partList"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->currentText(), "PIC16C715");
  list->setCurrentIndex(1);
  QTest::mouseClick(corvane_tests::ControlById(dialog_.get(), port_dialog_ids::kApplyButton),
                    Qt::LeftButton);
  EXPECT_EQ(&Part(), &kTestFixture16c71Shape);
  EXPECT_EQ(corvane_tests::StoredSetting("Part", "").toString(), "T16C71FIXTURE");
  // The PIC16C715's editor does not stand for another part's word: its controls rest, and the
  // word is the part's default.
  EXPECT_EQ(main_->GetConfigWord(), kTestFixture16c71Shape.default_config);
  for (QRadioButton* radio : main_->findChildren<QRadioButton*>()) {
    if (radio->objectName().startsWith(QStringLiteral("osc"))) {
      EXPECT_FALSE(radio->isEnabled());
    }
  }

  // The next start takes the stored part; a stored name of no offered part is the PIC16C715.
  dialog_.reset();
  main_.reset();
  UsePart(corvlink::kPic16c715);
  Start();
  EXPECT_EQ(&Part(), &kTestFixture16c71Shape);
  dialog_.reset();
  main_.reset();
  corvane_tests::StoreSetting("Part", "PIC99X");
  Start();
  EXPECT_EQ(&Part(), &corvlink::kPic16c715);
}

// Another part's word in a dialog built from its options: its own options and no other, each
// value by its name and gputils' symbol; the file's __CONFIG taken as the PIC16C715's is.
TEST_F(PartChoiceTest, AnotherPartsWordIsEditedFromItsOptionsTable) {
  OfferParts(kPartsWithFixture);
  part_.device().SelectPart(kTestFixture16c71Shape);
  corvane_tests::StoreSetting("Part", "T16C71FIXTURE");
  Start();
  dialog_.reset();
  ASSERT_EQ(&Part(), &kTestFixture16c71Shape);
  bool offered = false;
  const std::unique_ptr<QMenu> menu = main_->CreateSystemMenu();
  for (QAction* action : menu->actions()) {
    offered = offered || action->text().startsWith(QStringLiteral("コンフィグワード"));
  }
  EXPECT_TRUE(offered);

  PartOptionsDialog options(main_->GetConfigWord());
  QStringList names;
  for (QComboBox* list : options.findChildren<QComboBox*>()) names << list->objectName();
  EXPECT_EQ(names, (QStringList{"option_osc", "option_pwrt", "option_wdt"}));
  auto* pwrt = options.findChild<QComboBox*>(QStringLiteral("option_pwrt"));
  EXPECT_EQ(pwrt->currentText(), "on (_PWRTE_ON)");
  pwrt->setCurrentIndex(1);
  options.findChild<QComboBox*>(QStringLiteral("option_osc"))->setCurrentIndex(1);
  // XT, power-up timer off (its bit 0 on this part), watchdog off, code protection off.
  EXPECT_EQ(options.word(), 0x3FF1);

  // A file's own __CONFIG is taken into the window's word.
  const std::filesystem::path file = part_.file("prog.hex");
  corvane_tests::Spit(file, ":020000000528D1\r\n:02400E00F53F7C\r\n:00000001FF\r\n");
  corvane_tests::ControlById(main_.get(), main_window_ids::kPathBox)
      ->setProperty("text", QString::fromStdString(file.string()));
  EXPECT_EQ(main_->GetConfigWord(), 0x3FF5);
}

// The PIC16C715's context menu stays as it was: no item for another part's word.
TEST_F(PartChoiceTest, The715OffersNoOptionsDialog) {
  Start();
  const std::unique_ptr<QMenu> menu = main_->CreateSystemMenu();
  ASSERT_FALSE(menu->actions().isEmpty());
  for (QAction* action : menu->actions()) {
    EXPECT_FALSE(action->text().startsWith(QStringLiteral("コンフィグワード")));
  }
}

}  // namespace
}  // namespace corvane
