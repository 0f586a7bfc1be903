// What a batch takes from the command line: the serial options, and each part's own simulated
// part when the setting's file name holds {n}, with the files that are some part's own found under
// any spelling.
#include "batch_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/temp_folder.h"

namespace corvane::cli {
namespace {

using corvane_tests::TempFolder;

struct SerialCase {
  const char* label;
  BatchRequest request;
  bool planned;       // a plan (with --serial-into) or none
  const char* error;  // a part of the usage error, or nullptr for none
  std::optional<std::uint64_t> start = std::nullopt;
  std::uint64_t step = 1;
};

class ChooseSerialsTest : public ::testing::TestWithParam<SerialCase> {};

TEST_P(ChooseSerialsTest, GivesThePlanOrTheUsageError) {
  const SerialCase& c = GetParam();
  const SerialChoice choice = ChooseSerials(c.request);
  if (c.error != nullptr) {
    EXPECT_FALSE(choice.plan.has_value());
    EXPECT_NE(choice.error.find(c.error), std::string::npos) << choice.error;
    return;
  }
  EXPECT_EQ(choice.error, "");
  ASSERT_EQ(choice.plan.has_value(), c.planned);
  if (!c.planned) return;
  EXPECT_EQ(choice.plan->start, c.start);
  EXPECT_EQ(choice.plan->step, c.step);
}

BatchRequest Request(std::string into, std::string serial = "", std::string step = "") {
  BatchRequest r;
  r.serial_into = std::move(into);
  r.serial = std::move(serial);
  r.serial_step = std::move(step);
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Options, ChooseSerialsTest,
    ::testing::Values(SerialCase{"NoSerials", Request(""), false, nullptr},
                      SerialCase{"IdsFromTheJournal", Request("ids"), true, nullptr},
                      SerialCase{"IdsFromHex", Request("ids", "0x1F", "2"), true, nullptr, 0x1F, 2},
                      SerialCase{"TableFromDecimal", Request("retlw:0x400:2", "4660", "0x100"),
                                 true, nullptr, 4660, 0x100},
                      SerialCase{"SerialWithoutWhere", Request("", "5"), false, "--serial-into"},
                      SerialCase{"StepWithoutWhere", Request("", "", "2"), false, "--serial-into"},
                      SerialCase{"BadLayout", Request("id"), false, "--serial-into id"},
                      SerialCase{"BadSerial", Request("ids", "five"), false, "--serial five"},
                      SerialCase{"NegativeSerial", Request("ids", "-1"), false, "--serial -1"},
                      SerialCase{"StepZero", Request("ids", "1", "0"), false, "--serial-step 0"},
                      SerialCase{"StepWiderThanTheLayout", Request("ids", "1", "0x10000"), false,
                                 "--serial-step 0x10000"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PartSetting, NumbersEachPartsFileAndLeavesOtherSettings) {
  EXPECT_EQ(PartSetting("sim:parts/part-{n}.hex", 1), "sim:parts/part-1.hex");
  EXPECT_EQ(PartSetting("sim:parts/part-{n}.hex,realtime,pulses=2", 12),
            "sim:parts/part-12.hex,realtime,pulses=2");
  EXPECT_TRUE(PartFiles("sim:p{n}.hex"));
  for (const char* setting :
       {"sim:part.hex", "ppdev:/dev/parport0", "direct", "auto", "", "ppdev:/dev/{n}"}) {
    EXPECT_EQ(PartSetting(setting, 3), setting);
    EXPECT_FALSE(PartFiles(setting)) << setting;
  }
}

TEST(PartOfFile, FindsThePartWhoseFileAFileIsUnderAnySpelling) {
  const TempFolder folder("batchplan");
  std::filesystem::create_directory(folder.path() / "parts");
  std::filesystem::create_directory_symlink(folder.path() / "parts", folder.path() / "link");
  const std::string parts = (folder.path() / "parts").string();
  const std::string setting = "sim:" + parts + "/part-{n}.hex,realtime";
  struct FileCase {
    std::string file;
    std::optional<int> part;
  };
  for (const FileCase& c : {
           FileCase{parts + "/part-1.hex", 1},
           FileCase{parts + "/part-207.hex", 207},
           FileCase{parts + "/../parts/./part-3.hex", 3},
           FileCase{(folder.path() / "link" / "part-4.hex").string(), 4},
           FileCase{parts + "/part-01.hex", std::nullopt},  // never a part's name
           FileCase{parts + "/part-.hex", std::nullopt},
           FileCase{parts + "/part-1x.hex", std::nullopt},
           FileCase{parts + "/part-1.hex.lock", std::nullopt},
           FileCase{parts + "/other-1.hex", std::nullopt},
           FileCase{(folder.path() / "part-1.hex").string(), std::nullopt},
           FileCase{parts + "/part-1234567890.hex", std::nullopt},
       }) {
    EXPECT_EQ(PartOfFile(setting, c.file), c.part) << c.file;
  }
  // A setting without {n} in its file name names no part this way.
  EXPECT_EQ(PartOfFile("sim:" + parts + "/part-1.hex", parts + "/part-1.hex"), std::nullopt);
  EXPECT_EQ(PartOfFile("ppdev:/dev/parport0", parts + "/part-1.hex"), std::nullopt);
}

}  // namespace
}  // namespace corvane::cli
