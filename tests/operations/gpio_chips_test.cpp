// The GPIO chip listing on a fake /dev in a temporary folder, each chip's information from a
// stand-in query: no real chip is ever opened.
#include "gpio_chips.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/temp_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

struct Answer {
  int error = 0;
  bool ioctl_failed = false;
  GpioChipInfo info;
};

class GpioChipTree : public ::testing::Test {
 protected:
  corvane_tests::TempFolder folder_;
  std::map<std::string, Answer> answers_;  // by name under dev
  std::vector<std::string> asked_;

  void SetUp() override { fs::create_directories(folder_.path() / "dev"); }
  void Node(const std::string& name) { std::ofstream(folder_.path() / "dev" / name) << ""; }

  std::vector<GpioChip> Scan() {
    return ScanGpioChips(folder_.path().string(),
                         [this](const std::string& path, GpioChipInfo& info, bool& ioctl_failed) {
                           asked_.push_back(path);
                           const Answer& a = answers_[fs::path(path).filename().string()];
                           info = a.info;
                           ioctl_failed = a.ioctl_failed;
                           return a.error;
                         });
  }
};

TEST_F(GpioChipTree, ListsTheChipsByNumberWithTheirInformationAndTheSettingThatDrivesEach) {
  for (const char* n :
       {"gpiochip10", "gpiochip0", "gpiochip1", "gpiochip", "gpiochipX", "tty0", "parport0"}) {
    Node(n);
  }
  answers_["gpiochip0"] = {0, false, {"gpiochip0", "pinctrl-bcm2711", 58}};
  answers_["gpiochip1"] = {0, false, {"gpiochip1", "raspberrypi-exp-gpio", 8}};
  answers_["gpiochip10"] = {EACCES, false, {}};
  const std::vector<GpioChip> chips = Scan();
  ASSERT_EQ(chips.size(), 3u);
  EXPECT_EQ(chips[0].number, 0);
  EXPECT_EQ(chips[1].number, 1);
  EXPECT_EQ(chips[2].number, 10);
  EXPECT_EQ(asked_.size(), 3u) << "only the gpiochipN are asked";
  EXPECT_EQ(GpioPortSetting(chips[0]), "gpio:/dev/gpiochip0");
  EXPECT_EQ(GpioChipLabel(chips[0]), "gpiochip0 pinctrl-bcm2711 (58 lines)");
  EXPECT_EQ(GpioChipLabel(chips[2]), "gpiochip10 (GPIO)");

  const std::string text = DescribeGpioChips(chips);
  for (const char* line : {
           "gpiochip0: GPIO chip pinctrl-bcm2711, 58 lines (a Raspberry Pi's 40-pin header)\n"
           "  CORVLINK_PORT=gpio:/dev/gpiochip0 (or --port gpio:/dev/gpiochip0) drives the "
           "adapter on it with the Raspberry Pi line map: D0-D5 on GPIO 17, 27, 22, 23, 24, 25, "
           "BUSY on GPIO 4",
           "gpiochip1: GPIO chip raspberrypi-exp-gpio, 8 lines\n",
           "  it has lines 0 to 7 only, so the default map does not fit",
           "gpiochip10: GPIO chip\n  /dev/gpiochip10: this user may not open it (Permission "
           "denied): join the gpio group (sudo adduser $USER gpio",
           "CORVLINK_PORT=gpio:/dev/gpiochip10",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << "\"" << line << "\" not in:\n" << text;
  }
  // The header's chip has room for the default map: no warning under it.
  const std::string first = text.substr(0, text.find("gpiochip1:"));
  EXPECT_EQ(first.find("does not fit"), std::string::npos) << first;
}

TEST_F(GpioChipTree, ANodeThatGivesNoChipInformationIsListedAsSuch) {
  Node("gpiochip3");
  answers_["gpiochip3"] = {ENOTTY, true, {}};
  const std::string text = DescribeGpioChips(Scan());
  EXPECT_NE(text.find("gpiochip3: GPIO chip, but it gives no chip information (Inappropriate "
                      "ioctl for device): it may not be a GPIO chip\n"),
            std::string::npos)
      << text;
}

TEST_F(GpioChipTree, NoChipsNoText) {
  Node("parport0");
  EXPECT_TRUE(Scan().empty());
  EXPECT_EQ(DescribeGpioChips({}), "");
  // A root without /dev at all is no error either.
  EXPECT_TRUE(ScanGpioChips((folder_.path() / "nothing").string()).empty());
}

// The real query on a node that is no GPIO chip: the open works, the chip information does not.
TEST_F(GpioChipTree, TheSystemQueryOnAPlainFileFailsAtTheChipInformation) {
  Node("gpiochip0");
  GpioChipInfo info;
  bool ioctl_failed = false;
  EXPECT_EQ(SystemGpioChipQuery((folder_.path() / "dev/gpiochip0").string(), info, ioctl_failed),
            ENOTTY);
  EXPECT_TRUE(ioctl_failed);
  EXPECT_EQ(SystemGpioChipQuery((folder_.path() / "dev/gpiochip9").string(), info, ioctl_failed),
            ENOENT);
  EXPECT_FALSE(ioctl_failed);
}

}  // namespace
}  // namespace corvane
