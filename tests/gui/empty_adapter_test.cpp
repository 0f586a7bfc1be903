// An adapter with no part in it: the configuration read-back takes nothing into the editor and
// says why at the button at once.
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolTip>

#include "gui_test_support.h"
#include "main_dialog.h"
#include "operations/sim_device.h"
#include "text_catalogue.h"

namespace corvane {
namespace {

using corvane_tests::Control;
using corvane_tests::Text;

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
  const bool boxes[4] = {
      Control<QCheckBox>(&main, 1008)->isChecked(), Control<QCheckBox>(&main, 1009)->isChecked(),
      Control<QCheckBox>(&main, 1010)->isChecked(), Control<QCheckBox>(&main, 1011)->isChecked()};

  auto* button = Control<QPushButton>(&main, 1019);
  QTest::mouseClick(button, Qt::LeftButton);

  EXPECT_EQ(main.GetConfigWord(), c.word);
  EXPECT_EQ(Text(button), c.caption);
  EXPECT_TRUE(Control<QRadioButton>(&main, 1004)->isChecked());  // not LP
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Control<QCheckBox>(&main, 1008 + i)->isChecked(), boxes[i]) << 1008 + i;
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
                                           EmptyCase{"AfterATick", 1009, 0x3F36, " FCD9 h "}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
