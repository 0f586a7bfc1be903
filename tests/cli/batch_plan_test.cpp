// What a batch takes from the command line: the serial options, and each part's own simulated
// part when the setting's file name holds {n}, with the files that are some part's own found under
// any spelling.
#include "batch_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "journal.h"

namespace corvane::cli {
namespace {

using corvane_tests::TempFolder;

// The part whose own file (not its lock file) `file` is.
std::optional<int> PartNumber(const std::string& setting, const std::string& file,
                              int first_part = 1) {
  const auto match = PartOfFile(setting, file, first_part);
  if (!match || match->lock_file) return std::nullopt;
  return match->part;
}

void Touch(const std::filesystem::path& path) { std::ofstream(path) << ":00000001FF\n"; }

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

// --serial-order orders a RETLW table alone; --serial-from takes no other serial option.
TEST(ChooseSerials, TheByteOrderAndTheSqtpFile) {
  BatchRequest lsb = Request("retlw:0x400:2");
  lsb.serial_order = "lsb";
  ASSERT_TRUE(ChooseSerials(lsb).plan.has_value());
  EXPECT_TRUE(ChooseSerials(lsb).plan->layout.lsb_first);
  lsb.serial_order = "msb";
  EXPECT_FALSE(ChooseSerials(lsb).plan->layout.lsb_first);
  EXPECT_FALSE(ChooseSerials(Request("retlw:0x400:2")).plan->layout.lsb_first);
  struct Refused {
    std::string into, order, from, serial, why;
  };
  for (const Refused& c : std::vector<Refused>{
           {"retlw:0x400:2", "little", "", "", "--serial-order little"},
           {"ids", "lsb", "", "", "with --serial-into retlw:ADDR:N"},
           {"", "lsb", "", "", "with --serial-into retlw:ADDR:N"},
           {"ids", "", "s.num", "", "leave out --serial-into"},
           {"", "", "s.num", "5", "leave out --serial-into, --serial"},
           {"", "msb", "s.num", "", "--serial-order"},
       }) {
    BatchRequest r = Request(c.into, c.serial);
    r.serial_order = c.order;
    r.serial_from = c.from;
    const SerialChoice choice = ChooseSerials(r);
    EXPECT_FALSE(choice.plan.has_value()) << c.why;
    EXPECT_NE(choice.error.find(c.why), std::string::npos) << choice.error;
  }
  BatchRequest from;
  from.serial_from = "s.num";
  const SerialChoice choice = ChooseSerials(from);
  EXPECT_EQ(choice.error, "");
  EXPECT_FALSE(choice.plan.has_value());  // the records say where
}

// The file's words where the serials would go: a RETLW placeholder (0x3400) and an empty word
// leave room, any other word, or an ID word the file gives to --ids-from-file, does not.
TEST(SerialRoomRefusal, NamesTheWordTheSerialsWouldOverwrite) {
  ProgramImage image{};
  image.words.fill(kNoWord);
  image.words[0x400] = 0x3400;  // RETLW 0
  image.words[0x402] = 0x2805;  // GOTO 5
  image.idWords[1] = 0x3F05;
  // The serials of --serial-into INTO; none for "".
  const auto into = [](const char* layout) {
    BatchRequest request;
    request.serial_into = layout;
    return ChooseSerials(request);
  };
  const auto sqtp = [](int address, std::size_t words) {
    return std::optional<BatchSetup::SerialFile>(BatchSetup::SerialFile{
        "s.num", "", {{7, address, std::vector<std::int32_t>(words, 0x3412)}}});
  };
  struct Case {
    const char* label;
    SerialChoice serials;
    std::optional<BatchSetup::SerialFile> serial_file;
    bool ids_from_file;
    const char* refusal;  // the whole message, or "" for none
  };
  const Case cases[] = {
      {"table over a placeholder and an empty word", into("retlw:0x400:2"), std::nullopt, false,
       ""},
      {"table over a GOTO", into("retlw:0x401:2"), std::nullopt, false,
       "p.hex: word 0x0402 holds 0x2805, which is no RETLW (0x34kk): the serial's table "
       "retlw:0x0401:2 must be left empty in the file or hold RETLW placeholders"},
      {"ID words, which a table check leaves alone", into("ids"), std::nullopt, true, ""},
      {"record over a placeholder", into(""), sqtp(0x400, 2), false, ""},
      {"record over a GOTO", into(""), sqtp(0x401, 2), false,
       "s.num: the record on line 7 puts a serial into word 0x0402, which holds 0x2805, no RETLW "
       "(0x34kk): the serial's words must be left empty in the file or hold RETLW placeholders "
       "(p.hex)"},
      {"record over the file's ID word, which the file keeps", into(""), sqtp(0x2000, 4), true,
       "s.num: the record on line 7 puts a serial into ID word 0x2001, which --ids-from-file "
       "takes from the file: leave out one of them (p.hex)"},
      {"record over the ID words, the file's left out", into(""), sqtp(0x2000, 4), false, ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.serials.error.empty()) << c.label;
    EXPECT_EQ(SerialRoomRefusal(c.serials, c.serial_file, image, c.ids_from_file, "p.hex"),
              c.refusal)
        << c.label;
  }
}

TEST(PartSetting, NumbersEachPartsFileAndLeavesOtherSettings) {
  EXPECT_EQ(PartSetting("sim:parts/part-{n}.hex", 1), "sim:parts/part-1.hex");
  EXPECT_EQ(PartSetting("sim:parts/part-{n}.hex,realtime,pulses=2", 12),
            "sim:parts/part-12.hex,realtime,pulses=2");
  EXPECT_TRUE(PartFiles("sim:p{n}.hex"));
  // Every {n} of the file's name, folders too; none in what follows it.
  EXPECT_EQ(PartSetting("sim:d{n}/p{n}.hex,realtime", 3), "sim:d3/p3.hex,realtime");
  EXPECT_TRUE(PartFiles("sim:d{n}/prog.hex"));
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
           FileCase{parts + "/part-1.hex.lock", std::nullopt},  // part 1's lock, below
           FileCase{parts + "/other-1.hex", std::nullopt},
           FileCase{(folder.path() / "part-1.hex").string(), std::nullopt},
           FileCase{parts + "/part-1234567890.hex", std::nullopt},  // past the highest part
           FileCase{parts + "/part-" + std::to_string(kLargestPart) + ".hex", kLargestPart},
       }) {
    EXPECT_EQ(PartNumber(setting, c.file), c.part) << c.file;
  }
  const auto lock = PartOfFile(setting, parts + "/part-1.hex.lock");
  ASSERT_TRUE(lock);
  EXPECT_EQ(lock->part, 1);
  EXPECT_TRUE(lock->lock_file);
  // Only the parts the batch may still reach.
  EXPECT_EQ(PartNumber(setting, parts + "/part-3.hex", 3), 3);
  EXPECT_EQ(PartNumber(setting, parts + "/part-3.hex", 4), std::nullopt);
  // A setting without {n} in its file name names no part this way.
  EXPECT_EQ(PartOfFile("sim:" + parts + "/part-1.hex", parts + "/part-1.hex"), std::nullopt);
  EXPECT_EQ(PartOfFile("ppdev:/dev/parport0", parts + "/part-1.hex"), std::nullopt);
}

// {n} in a folder of the part's file: the folders that exist give the part numbers, and a part's
// file is the same file as another by device and inode (a hard link, a folder's link) or by its
// resolved place when neither is made yet.
TEST(PartOfFile, FindsTheFileOfAPartWhoseFolderHoldsTheNumber) {
  const TempFolder folder("batchplan");
  const std::filesystem::path root = folder.path();
  for (const char* name : {"d2", "d4", "d02", "other"})
    std::filesystem::create_directory(root / name);
  std::filesystem::create_directory_symlink(root, root / "d3");  // d3/prog.hex is prog.hex
  Touch(root / "prog.hex");
  Touch(root / "d4" / "kept.hex");
  std::filesystem::create_hard_link(root / "d4" / "kept.hex", root / "alias.hex");
  const std::string r = root.string();
  struct FolderCase {
    std::string setting;
    std::string file;
    std::optional<int> part;
  };
  for (const FolderCase& c : {
           FolderCase{"sim:" + r + "/d{n}/prog.hex", r + "/d2/prog.hex", 2},  // not made yet
           FolderCase{"sim:" + r + "/d{n}/prog.hex", r + "/prog.hex", 3},
           FolderCase{"sim:" + r + "/d{n}/prog.hex,realtime", r + "/d2/../d2/prog.hex", 2},
           FolderCase{"sim:" + r + "/d{n}/prog.hex", r + "/d02/prog.hex", std::nullopt},
           FolderCase{"sim:" + r + "/d{n}/prog.hex", r + "/d2/other.hex", std::nullopt},
           FolderCase{"sim:" + r + "/d{n}/prog.hex", r + "/other/prog.hex", std::nullopt},
           FolderCase{"sim:" + r + "/d{n}/kept.hex", r + "/alias.hex", 4},  // a hard link
           FolderCase{"sim:" + r + "/d{n}/../prog.hex", r + "/prog.hex", 2},
           FolderCase{"sim:" + r + "/d{n}/p{n}.hex", r + "/d4/p4.hex", 4},
           FolderCase{"sim:" + r + "/d{n}/p{n}.hex", r + "/d4/p2.hex", std::nullopt},
           FolderCase{"sim:" + r + "/d{n}/p{n}.hex", r + "/d2/p2.hex", 2},
       }) {
    EXPECT_EQ(PartNumber(c.setting, c.file), c.part) << c.setting << " " << c.file;
  }
}

}  // namespace
}  // namespace corvane::cli
