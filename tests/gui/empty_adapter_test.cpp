// An adapter with no part in it: the configuration read-back takes nothing into the editor and
// says why at the button at once.
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolTip>

#include "control_ids.h"
#include "gui_test_support.h"
#include "main_dialog.h"
#include "operations/sim_device.h"
#include "text_catalogue.h"

namespace corvane {
namespace {

using corvane_tests::Control;
using corvane_tests::Text;

// The editor's four boxes, in the order of the test's `boxes`.
constexpr int kOptionBoxes[4] = {
    main_window_ids::kPowerUpTimerBox, main_window_ids::kWatchdogTimerBox,
    main_window_ids::kBrownOutResetBox, main_window_ids::kParityCheckBox};

struct EmptyCase {
  const char* name;
  int clicked;  // clicked before the read-back, 0 for none
  std::int32_t word;
  const char* caption;

  friend void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }
};

class EmptyAdapterTest : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyAdapterTest, ReadBackLeavesTheEditorAsItWasAndTellsWhyAtOnce) {
  const EmptyCase& c = GetParam();
  // An adapter without a part, whose input line reads 0 on every bit.
  corvane_tests::TestPart adapter(",input=1");
  corvane_tests::ClearSettings();
  corvane_tests::StoreSetting("Parallel Port", 2);
  MainDialog main(adapter.device(), [] { return corvane_tests::kTestTiming; });
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  if (c.clicked != 0)
    QTest::mouseClick(corvane_tests::ControlById(&main, c.clicked), Qt::LeftButton);
  bool boxes[4] = {};
  for (int i = 0; i < 4; ++i) boxes[i] = Control<QCheckBox>(&main, kOptionBoxes[i])->isChecked();

  auto* button = Control<QPushButton>(&main, main_window_ids::kConfigButton);
  QTest::mouseClick(button, Qt::LeftButton);

  EXPECT_EQ(main.GetConfigWord(), c.word);
  EXPECT_EQ(Text(button), c.caption);
  EXPECT_TRUE(Control<QRadioButton>(&main, main_window_ids::kOscHs)->isChecked());  // not LP
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Control<QCheckBox>(&main, kOptionBoxes[i])->isChecked(), boxes[i]) << kOptionBoxes[i];
  }
  const QString why = button->toolTip();
  EXPECT_TRUE(
      why.startsWith(QStringLiteral("%1\n[Config  0000h: 応答なし]\n").arg(texts::kReadErrHeading)))
      << why.toStdString();
  EXPECT_TRUE(why.contains("ソケット")) << why.toStdString();
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), why);
}

INSTANTIATE_TEST_SUITE_P(Cases, EmptyAdapterTest,
                         ::testing::Values(EmptyCase{"FromTheDefault", 0, 0x3F32, " FCC8 h "},
                                           EmptyCase{"AfterATick",
                                                     main_window_ids::kWatchdogTimerBox, 0x3F36,
                                                     " FCD9 h "}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
