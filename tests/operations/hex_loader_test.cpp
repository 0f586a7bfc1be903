// The HEX loader on small files written byte for byte: line ends, record fields, the address
// rules, every message, and the report text that receives them.
#include "hex_loader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/hex_record.h"
#include "common/temp_folder.h"
#include "report_line_text.h"
#include "text_catalogue.h"

namespace corvane {
namespace {

using corvane_tests::Record;
using namespace std::string_literals;
namespace fs = std::filesystem;

// What the write dialog puts in its report text before the load; a load that succeeds leaves it.
constexpr std::string_view kDialogText = "[ blink.hex ]";

constexpr const char* kEnd = ":00000001FF\r\n";
constexpr const char* kWords01 = ":0400000001280230A1\r\n";  // 0: 0x2801, 1: 0x3002
constexpr const char* kWord8 = ":0200100064008A\r\n";        // 8: 0x0064

// The test's own folder, and files written into it.
class HexFolder : public corvane_tests::TempFolder {
 public:
  std::string Write(const std::string& name, const std::string& bytes) const {
    const fs::path file = path() / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }
};

// Open descriptors of this process: a load must leave as many as it found.
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

struct LoadCase {
  const char* name;
  std::string file;
  std::string message;  // empty: no error, report text untouched
  int highest;
  std::map<int, int> words;                  // every other entry must be 0xFFFF
  std::optional<int> config = std::nullopt;  // the configuration word noted above the image
  std::map<int, int> ids = {};               // ID words noted, by index 0..3
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

void ExpectOutcome(const HexLoader& loader, const ReportText& report, const LoadCase& c) {
  if (c.message.empty()) {
    EXPECT_EQ(loader.errorFlag(), 0);
    EXPECT_EQ(report.view(), kDialogText);
  } else {
    EXPECT_EQ(loader.errorFlag(), 1);
    EXPECT_EQ(report.view(), c.message);
  }
  EXPECT_EQ(loader.image().highestAddress, c.highest);
  const auto& words = loader.image().words;
  for (int a = 0; a < kImageWords; ++a) {
    const auto it = c.words.find(a);
    const int expected = it == c.words.end() ? 0xFFFF : it->second;
    ASSERT_EQ(words[a], expected) << "word address " << a;
  }
  EXPECT_EQ(loader.image().configWord, c.config);
  for (int i = 0; i < 4; ++i) {
    const auto it = c.ids.find(i);
    EXPECT_EQ(loader.image().idWords[i],
              it == c.ids.end() ? std::nullopt : std::optional<std::int32_t>(it->second))
        << "ID word " << i;
  }
}

class LoadTable : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadTable, GivesImageFlagAndMessage) {
  const LoadCase& c = GetParam();
  const HexFolder dir;
  const std::string path = dir.Write("case.hex", c.file);
  auto loader = std::make_unique<HexLoader>();
  ReportText report(kDialogText);

  const int descriptors = OpenDescriptors();
  loader->LoadHexFile(path.c_str(), report);
  EXPECT_EQ(OpenDescriptors(), descriptors) << "the file was left open";
  ExpectOutcome(*loader, report, c);
  // Every refusal names its line and a cause; a load that succeeds has no detail.
  if (c.message.empty()) {
    EXPECT_EQ(loader->detail(), "");
  } else {
    const std::string& detail = loader->detail();
    const std::size_t mark = detail.find("行目: ");
    ASSERT_NE(mark, std::string::npos) << detail;
    EXPECT_GT(mark, 0u) << detail;
    EXPECT_TRUE(std::all_of(detail.begin(), detail.begin() + static_cast<long>(mark), [](char ch) {
      return ch >= '0' && ch <= '9';
    })) << detail;
    EXPECT_GT(detail.size(), mark + std::string_view("行目: ").size()) << detail;
  }
}

// The detail says which line and why, in the face's words (the program's own, Japanese, here).
TEST(HexLoader, RefusalDetailNamesTheLineAndTheCause) {
  const struct {
    const char* name;
    std::string file;
    std::string detail;
  } cases[] = {
      {"record shorter than its count", ":04000000341256\r\n"s,
       "1行目: レコードがバイト数より短くなっています"},
      {"letters after the checksum", kWords01 + ":020004000128D1ZZ\r\n"s + kEnd,
       "2行目: チェックサムの後の 16 桁目に行末以外の文字があります (バイト数が違うか、1行に2つの"
       "レコード)"},
      {"a word twice", kWords01 + ""s + kWords01 + kEnd,
       "2行目: 語 0000h は前のレコードが既に与えています"},
      {"a wrong checksum", ":020000000128D6\r\n"s + kEnd,
       "1行目: チェックサムは D6 ですが、このレコードには D5 が必要です"},
      {"not a hex digit", ":0200000001G8D5\r\n"s + kEnd,
       "1行目: 12 桁目の文字が16進数ではありません"},
      {"a word too wide", kWords01 + Record(0, 4, {0x00, 0x40}) + kEnd,
       "2行目: 語 0002h の値 4000h は 14 ビットを超えています"},
      {"beyond the program memory",
       kWords01 +
           Record(0, corvlink::kPic16c715.byte_address(corvlink::kPic16c715.program_words),
                  {0x00, 0x10}) +
           kEnd,
       [] {
         char text[128];
         std::snprintf(text, sizeof text,
                       "2行目: 語 %04Xh は PIC のプログラムメモリ (%d 語) の外です",
                       static_cast<unsigned>(corvlink::kPic16c715.program_words),
                       corvlink::kPic16c715.program_words);
         return std::string(text);
       }()},
      {"cut short", kWords01 + "\r\n"s + kWord8,
       "3行目: 終了レコード (:00000001FF) の前でファイルが終わっています"},
      {"empty", ""s, "1行目: ファイルにデータレコードがありません"},
      {"no LF", kWords01 + ":020000003412B8\r \n"s, "2行目: CR の後に LF がありません"},
  };
  const HexFolder dir;
  for (const auto& c : cases) {
    const std::string path = dir.Write("detail.hex", c.file);
    auto loader = std::make_unique<HexLoader>();
    ReportText report(kDialogText);
    loader->LoadHexFile(path.c_str(), report);
    EXPECT_TRUE(loader->errorFlag()) << c.name;
    EXPECT_EQ(loader->detail(), c.detail) << c.name;
  }
}

// An ID word wider than 14 bits loads (a run that leaves the ID words alone never uses it), and is
// told with the line that gave it; 0xFFFF, which leaves the cell erased, is none.
TEST(HexLoader, TooWideIdWordIsToldWithItsLine) {
  const struct {
    const char* name;
    std::string file;
    int index;  // -1: none
    int line;
  } cases[] = {
      {"all four wide", kWords01 + ":0840000001800240030004C02E\r\n"s + kEnd, 0, 2},
      {"the fourth on a later line",
       kWords01 + Record(0, 0x4000, {1, 0, 2, 0}) + Record(0, 0x4006, {0x04, 0xC0}) + kEnd, 3, 3},
      {"the lowest line wins",
       kWords01 + Record(0, 0x4006, {0x04, 0xC0}) + Record(0, 0x4000, {0x01, 0x80}) + kEnd, 3, 2},
      {"erased and 14-bit words", kWords01 + Record(0, 0x4000, {0xFF, 0xFF, 0xFF, 0x3F}) + kEnd, -1,
       0},
  };
  const HexFolder dir;
  for (const auto& c : cases) {
    const std::string path = dir.Write("ids.hex", c.file);
    auto loader = std::make_unique<HexLoader>();
    ReportText report(kDialogText);
    loader->LoadHexFile(path.c_str(), report);
    ASSERT_FALSE(loader->errorFlag()) << c.name << ": " << report.view();
    EXPECT_EQ(loader->FirstTooWideIdWord(), c.index) << c.name;
    if (c.index >= 0) {
      EXPECT_EQ(loader->idWordLine(c.index), c.line) << c.name;
    }
  }
  // A word placed over it (a batch's serial) is the batch's, not the file's.
  const std::string path = dir.Write("ids.hex", cases[0].file);
  auto loader = std::make_unique<HexLoader>();
  ReportText report(kDialogText);
  loader->LoadHexFile(path.c_str(), report);
  for (int i = 0; i < 4; ++i) loader->PlaceWord(0x2000 + i, i);
  EXPECT_EQ(loader->FirstTooWideIdWord(), -1);
}

// A message of the loader that names the line it stands on.
std::string OnLine(const char* format, int line) {
  char text[64];
  std::snprintf(text, sizeof text, format, line);
  return text;
}

// Blanks may follow the checksum, so these lines are as long as they look.
const std::string kLine254 = ":020000003412B8" + std::string(254 - 15, ' ') + "\r\n";
const std::string kLine255 = ":020000003412B8" + std::string(255 - 15, ' ') + "\r\n";

const std::string kConfig = ":02400E00323F3F\r\n";  // 0x3F32 at word 0x2007
const std::string kIds = Record(0, 0x4000, {0x01, 0, 0x02, 0, 0x0A, 0, 0x0F, 0});

// clang-format off
const LoadCase kCases[] = {
    // Ends of the data.
    {"EndRecordOnly", kEnd, "", 0, {}},
    {"DataThenEndRecord", kWords01 + ""s + kEnd, "", 1, {{0, 0x2801}, {1, 0x3002}}},
    {"LowerCaseEndRecordEndsLoad", kWords01 + ":00000001ff\r\n"s + kWord8, "", 1,
     {{0, 0x2801}, {1, 0x3002}}},
    // A record ends at its checksum: blanks may follow it, nothing else. After the end record
    // nothing is read, so a DOS end-of-file mark there (Ctrl-Z, with or without a line end
    // before it) ends the file.
    {"EndRecordWithTrailingCharactersIsRefused", kWords01 + ":00000001FF00\r\n"s + kWord8,
     texts::kFileFault10, 1, {{0, 0x2801}, {1, 0x3002}}},
    {"ByteCountThatLostWordsIsRefused", ":020000000128D530CE\r\n"s + kEnd, texts::kFileFault10,
     0, {}},
    {"SecondRecordOnTheLineIsRefused", ":020000000128D5:020002000230CA\r\n"s + kEnd,
     texts::kFileFault10, 0, {}},
    {"LettersAfterTheChecksumAreRefused", ":020000000128D5ZZ\r\n"s + kEnd, texts::kFileFault10, 0,
     {}},
    {"DosEndOfFileMarkAfterADataRecordIsRefused", ":020000000128D5\x1A\r\n"s + kEnd,
     texts::kFileFault10, 0, {}},
    {"NulAfterTheChecksumIsRefused", ":020000000128D5" "\0" "00\r\n"s + kEnd,
     texts::kFileFault10, 0, {}},
    {"BlanksAfterTheChecksumLoad", ":020000000128D5 \t \r\n"s + kEnd + "  ", "", 0, {{0, 0x2801}}},
    {"DosEndOfFileMarkRightAfterTheEndRecordLoads", kWords01 + ":00000001FF\x1A"s, "", 1,
     {{0, 0x2801}, {1, 0x3002}}},
    {"DosEndOfFileMarkAfterTheEndRecordsLineEndLoads", kWords01 + ""s + kEnd + "\x1A", "", 1,
     {{0, 0x2801}, {1, 0x3002}}},
    {"DosEndOfFileMarkAfterTheEndRecordsCrLoads", kWords01 + ":00000001FF\r\x1A"s, "", 1,
     {{0, 0x2801}, {1, 0x3002}}},
    {"CrWithoutLfAfterADataRecordIsRefused", ":020000000128D5\r\x1A"s + kEnd, texts::kNoLineFeed,
     0, {}},
    {"ShortLineEndingInACrWithoutLfIsRefused", ":0\r0"s + kEnd, texts::kNoLineFeed, 0, {}},
    {"CrWithoutLfOnAnEmptyLineIsRefused", kWords01 + "\r\x1A"s + kEnd, texts::kNoLineFeed, 1,
     {{0, 0x2801}, {1, 0x3002}}},
    {"DosEndOfFileMarkAndMoreAfterTheEndRecordLoads", kWords01 + ":00000001FF\x1A\r\n\x1A\x1A"s,
     "", 1, {{0, 0x2801}, {1, 0x3002}}},
    // A copy cut short: what it holds is part of a program, never the program.
    {"EndOfFileWithoutEndRecord", kWords01, texts::kNoEndRecord, 1, {{0, 0x2801}, {1, 0x3002}}},
    {"CutInsideTheLastRecordsLine", kWords01 + ":02000400563470"s, texts::kNoEndRecord, 2,
     {{0, 0x2801}, {1, 0x3002}, {2, 0x3456}}},
    {"CutAfterConfigWord", kWords01 + kConfig, texts::kNoEndRecord, 1,
     {{0, 0x2801}, {1, 0x3002}}, 0x3F32},
    {"EndRecordWithDataIsDamaged", kWords01 + Record(1, 0, {0x00}), texts::kBadRecordType, 1,
     {{0, 0x2801}, {1, 0x3002}}},
    {"EndRecordWithoutLineEndAfterData", kWords01 + ":00000001FF"s, "", 1,
     {{0, 0x2801}, {1, 0x3002}}},
    // The end record alone is a write of the configuration word only, with or without its CR LF.
    {"EndRecordWithoutLineEndAlone", ":00000001FF", "", 0, {}},
    {"EmptyFile", "", texts::kNoData1, 0, {}},
    {"OnlyEmptyLines", "\r\n\n\r\n", texts::kNoData1, 0, {}},
    {"AddressRecordThenEndOfFile", Record(4, 0, {0, 0}), texts::kNoData1, 0, {}},
    {"TextFile", "This is not a program.\nJust text.\n", texts::kNoColon, 0, {}},
    {"EmptyLineIsSkipped", kWords01 + "\r\n"s + kWord8 + kEnd, "", 8,
     {{0, 0x2801}, {1, 0x3002}, {8, 0x0064}}},
    {"ShortLineIsParsed", kWords01 + "hello world\r\n"s + kWord8, texts::kNoColon, 1,
     {{0, 0x2801}, {1, 0x3002}}},
    {"DataRecordOfNoBytesIsSkipped", ":0000000000\r\n"s + kWords01 + kEnd, "", 1,
     {{0, 0x2801}, {1, 0x3002}}},
    // A program whose only word is at address 0 loads.
    {"WordZeroAloneThenConfigWord", ":020000000528D1\r\n"s + kConfig + kEnd, "", 0, {{0, 0x2805}},
     0x3F32},
    {"WordZeroAloneWithoutLineEnds", ":020000003412B8\r\n:00000001FF"s, "", 0, {{0, 0x1234}}},

    // Above the image: the configuration word and the ID words are noted, the rest skipped, and
    // the load goes on.
    {"ConfigWordNotedAndLoadGoesOn", kWords01 + kConfig + kWord8 + kEnd, "", 8,
     {{0, 0x2801}, {1, 0x3002}, {8, 0x0064}}, 0x3F32},
    {"ConfigWordFirst", kConfig + kWords01 + kEnd, "", 1, {{0, 0x2801}, {1, 0x3002}}, 0x3F32},
    {"IdWordsNoted", kWords01 + kIds + kConfig + kEnd, "", 1, {{0, 0x2801}, {1, 0x3002}}, 0x3F32,
     {{0, 1}, {1, 2}, {2, 0x0A}, {3, 0x0F}}},
    {"ConfigAreaInOneRecord",
     kWords01 + Record(0, 0x4004, {0x22, 0x11, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F,
                                   0xB1, 0x3F}) + kEnd,
     "", 1, {{0, 0x2801}, {1, 0x3002}}, 0x3FB1, {{2, 0x1122}, {3, 0x3FFF}}},
    {"OtherRecordAboveImageSkipped", kWords01 + Record(0, 0x4200, {0xAA, 0x55}) + kWord8 + kEnd,
     "", 8, {{0, 0x2801}, {1, 0x3002}, {8, 0x0064}}},
    {"OnlyConfigWord", kConfig + kEnd, texts::kNoData2, 0, {}, 0x3F32},

    // Record types.
    {"LinearAddressRecordOfZeroIsTaken", ":020000040000FA\r\n:02000200BB0B36\r\n"s + kEnd, "", 1,
     {{1, 0x0BBB}}},
    {"LinearAddressRecordOfZeroThenEndRecord", ":020000040000FA\r\n"s + kEnd, "", 0, {}},
    {"SegmentAddressRecordOfZeroIsTaken", Record(2, 0, {0, 0}) + kWords01 + kEnd, "", 1,
     {{0, 0x2801}, {1, 0x3002}}},
    {"LinearAddressAboveImageSkipsWhatFollows",
     kWords01 + Record(4, 0, {0, 1}) + kWord8 + Record(4, 0, {0, 0}) + kEnd, "", 1,
     {{0, 0x2801}, {1, 0x3002}}},
    {"SegmentAddressReachesConfigWord",
     kWords01 + Record(2, 0, {0x04, 0x00}) + Record(0, 0x000E, {0x32, 0x3F}) + kEnd, "", 1,
     {{0, 0x2801}, {1, 0x3002}}, 0x3F32},
    {"StartAddressRecordSkipped", Record(3, 0, {0, 0, 0x38, 0}) + kWords01 + kEnd, "", 1,
     {{0, 0x2801}, {1, 0x3002}}},
    {"UnknownRecordType", kWords01 + Record(6, 0x10, {0x34, 0x12}) + kEnd, texts::kBadRecordType,
     1, {{0, 0x2801}, {1, 0x3002}}},
    {"AddressRecordWithoutTwoBytes", Record(4, 0, {0}) + kWords01, texts::kBadRecordType, 0, {}},
    {"AddressRecordWithAnAddressField", Record(4, 0x10, {0, 0}) + kWords01 + kEnd,
     texts::kBadRecordType, 0, {}},
    {"TwoStartRecords",
     Record(3, 0, {0, 0, 0, 0}) + kWords01 + Record(5, 0, {0, 0, 0, 0}) + kEnd,
     texts::kBadRecordType, 1, {{0, 0x2801}, {1, 0x3002}}},
    {"StartRecordOfTwoBytes", kWords01 + Record(5, 0, {0, 0}) + kEnd, texts::kBadRecordType, 1,
     {{0, 0x2801}, {1, 0x3002}}},
    // The base of a type 02 or 04 record puts what follows where the address says, inside the
    // program memory too.
    {"SegmentBaseInsideProgramMemory", ":020000020010EC\r\n"s + Record(0, 0, {0x05, 0x28}) + kEnd,
     "", 0x80, {{0x80, 0x2805}}},
    {"LinearBaseOfZeroAfterSegmentBase",
     Record(2, 0, {0x00, 0x10}) + Record(0, 2, {0x01, 0x00}) + Record(4, 0, {0, 0}) +
         Record(0, 2, {0x02, 0x00}) + kEnd,
     "", 0x81, {{0x01, 0x0002}, {0x81, 0x0001}}},
    {"SegmentBaseCarriesAcrossRecords",
     Record(2, 0, {0x00, 0x20}) + Record(0, 0x10, {0x11, 0x00}) + Record(0, 0x20, {0x22, 0x00}) +
         kEnd,
     "", 0x110, {{0x108, 0x0011}, {0x110, 0x0022}}},

    // Addresses.
    // Bytes that do not form whole words: refused, naming the line.
    {"OddAddress", ":020001003412B7\r\n"s + kEnd, OnLine(texts::kOddAddressFormat, 1), 0, {}},
    {"OddAddressAfterTwoLines", kWords01 + "\r\n"s + ":020003003412B5\r\n"s + kEnd,
     OnLine(texts::kOddAddressFormat, 3), 1, {{0, 0x2801}, {1, 0x3002}}},
    {"OddAddressFromSegmentBase", Record(2, 0, {0x00, 0x01}) + Record(0, 1, {0x34, 0x12}) + kEnd,
     OnLine(texts::kOddAddressFormat, 2), 0, {}},
    {"OddAddressAboveImage", kWords01 + Record(0, 0x400F, {0x32, 0x3F}) + kEnd,
     OnLine(texts::kOddAddressFormat, 2), 1, {{0, 0x2801}, {1, 0x3002}}},
    {"NextRecordRightAfterHighest",
     ":080000000100020003000400EE\r\n:04000800550566062E\r\n"s + kEnd, "", 5,
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0x0555}, {5, 0x0666}}},
    // Records in any order; no word given twice, wherever it is.
    {"RecordsInAnyOrder", kWord8 + ""s + kWords01 + kEnd, "", 8,
     {{0, 0x2801}, {1, 0x3002}, {8, 0x0064}}},
    {"RecordAtHighestOverlaps", ":080000000100020003000400EE\r\n:02000600AA0A44\r\n"s + kEnd,
     OnLine(texts::kWordTwiceFormat, 2), 3, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
    {"RecordBelowHighest", ":080000000100020003000400EE\r\n:02000200BB0B36\r\n"s + kEnd,
     OnLine(texts::kWordTwiceFormat, 2), 3, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
    {"TwoOneWordRecordsAtZero", ":02000000AA0A4A\r\n:020000005505A4\r\n"s + kEnd,
     OnLine(texts::kWordTwiceFormat, 2), 0, {{0, 0x0AAA}}},
    {"SameWordAtFiveTwice", kWords01 + Record(0, 10, {0x01, 0}) + Record(0, 10, {0x01, 0}) + kEnd,
     OnLine(texts::kWordTwiceFormat, 3), 5, {{0, 0x2801}, {1, 0x3002}, {5, 1}}},
    {"SameWordThroughSegmentBase",
     kWord8 + Record(2, 0, {0x00, 0x01}) + Record(0, 0, {0x07, 0x00}) + kEnd,
     OnLine(texts::kWordTwiceFormat, 3), 8, {{8, 0x0064}}},
    {"ErasedWordGivenTwice", Record(0, 0, {0xFF, 0xFF}) + Record(0, 0, {0x05, 0x28}) + kEnd,
     OnLine(texts::kWordTwiceFormat, 2), 0, {}},
    {"ConfigWordGivenTwice", kWords01 + kConfig + kConfig + kEnd,
     OnLine(texts::kWordTwiceFormat, 3), 1, {{0, 0x2801}, {1, 0x3002}}, 0x3F32},
    // Program words are 14 bits; 0xFFFF is the erased word, no word at all.
    {"WordOf15Bits", kWords01 + Record(0, 4, {0x00, 0x40}) + kEnd,
     OnLine(texts::kWordTooWideFormat, 2), 1, {{0, 0x2801}, {1, 0x3002}}},
    {"Word0xFFFE", Record(0, 0, {0xFE, 0xFF}) + kEnd, OnLine(texts::kWordTooWideFormat, 1), 0, {}},
    {"ErasedWordsAreNoWords",
     Record(0, 0, {0x05, 0x28, 0xFF, 0xFF, 0xFF, 0xFF, 0x06, 0x28, 0xFF, 0xFF}) + kEnd, "", 3,
     {{0, 0x2805}, {3, 0x2806}}},
    {"FilledToThePartsEnd", kWords01 + Record(0, 0x0FFC, {0xFF, 0xFF, 0xFF, 0xFF}) + kEnd, "", 1,
     {{0, 0x2801}, {1, 0x3002}}},
    {"ErasedWordsBeyondThePart", kWords01 + Record(0, 0x1000, {0xFF, 0xFF}) + kEnd, "", 1,
     {{0, 0x2801}, {1, 0x3002}}},
    {"OnlyErasedWords", Record(0, 0, {0xFF, 0xFF}) + kEnd, "", 0, {}},
    {"GapStaysErased", kWords01 + ":020020000D0DC4\r\n"s + kEnd, "", 0x10,
     {{0, 0x2801}, {1, 0x3002}, {0x10, 0x0D0D}}},
    {"LastWordOfPart",
     Record(0, corvlink::kPic16c715.byte_address(corvlink::kPic16c715.last_program_address()), {0xFE, 0x0F}) + kEnd, "",
     corvlink::kPic16c715.last_program_address(), {{corvlink::kPic16c715.last_program_address(), 0x0FFE}}},
    {"WordAbovePart", Record(0, corvlink::kPic16c715.byte_address(corvlink::kPic16c715.program_words), {0x00, 0x10}) + kEnd,
     texts::kTooMuchData2, corvlink::kPic16c715.program_words, {{corvlink::kPic16c715.program_words, 0x1000}}},
    {"RecordRunsPastImage", ":083FFC00110122023303440409\r\n"s + kEnd, texts::kTooMuchData1,
     8191, {{8190, 0x0111}, {8191, 0x0222}}},

    // Digits and checksums: nothing of a damaged record is stored.
    {"LowerCaseHex", ":0400a000ab3fcd1293\r\n"s + kEnd, "", 0x51,
     {{0x50, 0x3FAB}, {0x51, 0x12CD}}},
    {"WrongChecksum", ":020000003412FF\r\n"s + kEnd, texts::kChecksum, 0, {}},
    {"ChangedDataDigit", kWords01 + ":0200100064018A\r\n"s + kEnd, texts::kChecksum, 1,
     {{0, 0x2801}, {1, 0x3002}}},
    {"EndRecordWithWrongChecksum", kWords01 + ":00000001FE\r\n"s, texts::kChecksum, 1,
     {{0, 0x2801}, {1, 0x3002}}},
    {"StrayCharacterInData", ":02000000G412B8\r\n"s + kEnd, texts::kNotHexDigit, 0, {}},
    {"StrayCharacterInByteCount", ":0x000000\r\n"s + kEnd, texts::kNotHexDigit, 0, {}},
    {"StrayCharacterInAddress", ":02 0000003412B8\r\n"s + kEnd, texts::kNotHexDigit, 0, {}},
    {"StrayCharacterInType", ":020000O03412B8\r\n"s + kEnd, texts::kNotHexDigit, 0, {}},
    {"StrayCharacterInChecksum", ":020000003412BX\r\n"s + kEnd, texts::kNotHexDigit, 0, {}},
    // A data byte of its own carries no whole word; the checksum is never data.
    {"ByteCount1", ":0100000034CB\r\n"s + kWords01 + kEnd, OnLine(texts::kOddCountFormat, 1), 0,
     {}},
    {"OddByteCount", kWords01 + ":0300100034125651\r\n"s + kEnd,
     OnLine(texts::kOddCountFormat, 2), 1, {{0, 0x2801}, {1, 0x3002}}},
    {"NoColon", kWords01 + "hello world!\r\n"s, texts::kNoColon, 1, {{0, 0x2801}, {1, 0x3002}}},

    // Line ends.
    {"LfOnlyFileLoads", ":0400000001280230A1\n:0200100064008A\n:00000001FF\n", "", 8,
     {{0, 0x2801}, {1, 0x3002}, {8, 0x0064}}},
    {"LfOnlyLineOf255CharactersTooLong", std::string(":020000003412B8") + std::string(240, '0')
     + "\n", texts::kLineTooLong, 0, {}},
    {"Line254CharactersAccepted", kLine254 + kEnd, "", 0, {{0, 0x1234}}},
    {"Line255CharactersTooLong", kLine255 + kEnd, texts::kLineTooLong, 0, {}},
    {"LfThenCrLfEmptyLine", ":020000003412B8\n\r\n"s + kEnd, "", 0, {{0, 0x1234}}},
    {"LfAfterCrLfIsEmptyLine", kWords01 + "\n:02000400563470\r\n"s + kEnd, "", 2,
     {{0, 0x2801}, {1, 0x3002}, {2, 0x3456}}},
    {"CrThenSpace", ":020000003412B8\r \n"s + kEnd, texts::kNoLineFeed, 0, {}},
    {"CrThenCr", ":020000003412B8\r\r\n"s + kEnd, texts::kNoLineFeed, 0, {}},
    {"CrAtEndOfFile", ":020000003412B8\r"s, texts::kNoLineFeed, 0, {}},
    {"ShortLineWithCrOnlyEndsInNoLf", "\r:020000003412B8\r\n"s, texts::kNoLineFeed, 0, {}},

    // Lines that end inside a field.
    {"NulInByteCount", ":0" "\0" "0000003412B8\r\n"s, texts::kFileFault1, 0, {}},
    {"NulInAddress", ":0200" "\0" "00003412B8\r\n"s, texts::kFileFault2, 0, {}},
    {"LineEndsInAddress", ":00000\r\n"s, texts::kFileFault2, 0, {}},
    {"LineEndsInType", ":0000000\r\n"s, texts::kFileFault8, 0, {}},
    {"NulAtSecondWordsFirstDigit", ":040000003412" "\0" "678E8\r\n"s, texts::kFileFault4, 0, {}},
    {"LineEndsAtWordsSecondDigit", ":040000003412" "5\r\n"s, texts::kFileFault5, 0, {}},
    {"LineEndsAtWordsThirdDigit", ":04000000341256\r\n"s, texts::kFileFault6, 0, {}},
    {"FileEndsAtWordsFourthDigit", ":02000000341", texts::kFileFault7, 0, {}},
    {"LineEndsInChecksum", ":020000003412B\r\n"s + kEnd, texts::kFileFault9, 0, {}},
    {"NulBeforeChecksum", ":020000003412" "\0" "B8\r\n"s, texts::kFileFault9, 0, {}},
    {"EndRecordWithoutChecksum", kWords01 + ":00000001\r\n"s, texts::kFileFault9, 1,
     {{0, 0x2801}, {1, 0x3002}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Files, LoadTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LoadCase>& info) {
                           return std::string(info.param.name);
                         });

// Every file of the table whose CRs all stand before an LF loads with bare LFs exactly as it
// does with CR LF, as Linux tools write it.
TEST(HexLoader, LfOnlyTwinOfEveryCaseLoadsTheSame) {
  const HexFolder dir;
  int twins = 0;
  for (const LoadCase& c : kCases) {
    std::string lf;
    bool lone_cr = false;
    for (std::size_t i = 0; i < c.file.size(); ++i) {
      if (c.file[i] != '\r') {
        lf += c.file[i];
      } else if (i + 1 >= c.file.size() || c.file[i + 1] != '\n') {
        lone_cr = true;
      }
    }
    if (lone_cr || lf == c.file) continue;
    SCOPED_TRACE(c.name);
    ++twins;
    const std::string path = dir.Write("lf.hex", lf);
    auto loader = std::make_unique<HexLoader>();
    ReportText report(kDialogText);
    loader->LoadHexFile(path.c_str(), report);
    ExpectOutcome(*loader, report, c);
  }
  EXPECT_GT(twins, 40);
}

// The end flag tells where the data was seen to end: the end record or the end of the file.
TEST(HexLoader, EndFlagMarksRecognisedEndOfData) {
  const struct {
    const char* name;
    std::string file;
    bool error;
  } cases[] = {
      {"end record", kWords01 + ""s + kEnd, false},
      {"end record after an empty line", kWords01 + "\r\n"s + kEnd, false},
      {"end record with a DOS end-of-file mark", kWords01 + ":00000001FF\x1A"s, false},
      {"configuration word, then end record", kWords01 + kConfig + kEnd, false},
      {"end of file", kWords01, true},
      {"end record without CR LF", kWords01 + ":00000001FF"s, false},
  };
  const HexFolder dir;
  for (const auto& c : cases) {
    const std::string path = dir.Write("end.hex", c.file);
    auto loader = std::make_unique<HexLoader>();
    ReportText report(kDialogText);
    loader->LoadHexFile(path.c_str(), report);
    EXPECT_EQ(loader->errorFlag(), c.error) << c.name;
    EXPECT_TRUE(loader->endFlag()) << c.name;
  }
}

TEST(HexLoader, UnopenableFileLeavesImageAsItWas) {
  const HexFolder dir;
  const std::string good = dir.Write("good.hex", kWords01 + kConfig + kEnd);
  auto loader = std::make_unique<HexLoader>();
  ReportText report(kDialogText);
  loader->LoadHexFile(good.c_str(), report);
  ASSERT_EQ(loader->errorFlag(), 0);

  const std::string missing = (dir.path() / "missing.hex").string();
  loader->LoadHexFile(missing.c_str(), report);
  EXPECT_EQ(loader->errorFlag(), 1);
  EXPECT_EQ(report.view(), texts::kHardTrouble);
  EXPECT_EQ(loader->image().highestAddress, 1);
  EXPECT_EQ(loader->image().words[0], 0x2801);
  EXPECT_EQ(loader->image().words[1], 0x3002);
  EXPECT_EQ(loader->image().words[2], 0xFFFF);
  EXPECT_EQ(loader->image().configWord, 0x3F32);

  ReportText other(kDialogText);
  loader->LoadHexFile(nullptr, other);
  EXPECT_EQ(other.view(), texts::kHardTrouble);
}

TEST(HexLoader, EachLoadStartsAfresh) {
  const HexFolder dir;
  const std::string big = dir.Write(
      "big.hex", Record(0, corvlink::kPic16c715.byte_address(corvlink::kPic16c715.program_words),
                        {0x00, 0x10}) +
                     kIds + kConfig + kEnd);
  const std::string end_only = dir.Write("end.hex", kEnd);
  auto loader = std::make_unique<HexLoader>();
  ReportText report(kDialogText);
  loader->LoadHexFile(big.c_str(), report);
  ASSERT_EQ(loader->errorFlag(), 1);
  ASSERT_TRUE(loader->image().configWord.has_value());

  ReportText second(kDialogText);
  loader->LoadHexFile(end_only.c_str(), second);
  EXPECT_EQ(loader->errorFlag(), 0);
  EXPECT_EQ(second.view(), kDialogText);
  EXPECT_EQ(loader->image().highestAddress, 0);
  EXPECT_FALSE(loader->image().dataStored);
  EXPECT_EQ(loader->image().words[corvlink::kPic16c715.program_words], 0xFFFF);
  EXPECT_FALSE(loader->image().configWord.has_value());
  EXPECT_FALSE(loader->image().idWords[0].has_value());
}

// A word put in after the load stands as a record would have given it: above the file's last word
// it moves highestAddress, in an empty image it is the first, in the ID words it is noted there.
TEST(HexLoader, PlacedWordsStandAsTheFileWouldHaveGivenThem) {
  struct PlaceCase {
    std::string file;
    int address;
    std::int32_t word;
    std::int32_t highest;
    bool stored;
  };
  const std::string two_words = ":040000000528FFFFD1\r\n"s + kEnd;  // word 0, word 1 erased
  for (const PlaceCase& c :
       {PlaceCase{two_words, 0x400, 0x3412, 0x400, true},
        PlaceCase{two_words, 0x001, 0x3412, 1, true}, PlaceCase{two_words, 0x001, 0xFFFF, 0, true},
        PlaceCase{std::string(kEnd), 0x010, 0x3400, 0x010, true},
        PlaceCase{std::string(kEnd), 0x010, 0xFFFF, 0, false},
        PlaceCase{two_words, 0x2002, 0x0005, 0, true}}) {
    SCOPED_TRACE(c.address);
    HexLoader loader;
    ReportText report;
    loader.LoadHexBytes(c.file, report);
    ASSERT_EQ(loader.errorFlag(), 0) << report.view();
    loader.PlaceWord(c.address, c.word);
    EXPECT_EQ(loader.image().highestAddress, c.highest);
    EXPECT_EQ(loader.image().dataStored, c.stored);
    if (c.address >= corvlink::kPic16c715.id_address) {
      EXPECT_EQ(loader.image()
                    .idWords[static_cast<std::size_t>(c.address - corvlink::kPic16c715.id_address)],
                c.word);
    } else {
      EXPECT_EQ(loader.image().words[static_cast<std::size_t>(c.address)], c.word);
    }
  }
  // Beyond the image and the ID words: nothing changes.
  HexLoader loader;
  ReportText report;
  loader.LoadHexBytes(two_words, report);
  loader.PlaceWord(0x2007, 0x0000);
  loader.PlaceWord(-1, 0x0000);
  EXPECT_FALSE(loader.image().configWord.has_value());
  EXPECT_EQ(loader.image().highestAddress, 0);
}

// A file that opens and then fails to read: /proc/self/mem is a regular file whose first page
// is never mapped, so its read fails with EIO.
TEST(HexLoader, ReadFailureIsReadError) {
  auto loader = std::make_unique<HexLoader>();
  ReportText report(kDialogText);
  const int descriptors = OpenDescriptors();
  loader->LoadHexFile("/proc/self/mem", report);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(loader->errorFlag(), 1);
  EXPECT_EQ(report.view(), texts::kReadError);
  EXPECT_EQ(loader->message(), texts::kReadError);
  EXPECT_EQ(loader->reason(), std::strerror(EIO));
  EXPECT_TRUE(loader->fileOpened());
}

// Nothing but a regular file or a pipe is read, and the others are never opened: a device node
// (which may never end, as /dev/zero, or wait, as a terminal), a directory, a socket.
TEST(HexLoader, FilesOfOtherKindsAreRefusedByKind) {
  const HexFolder dir;
  const std::string socket_path = (dir.path() / "s.sock").string();
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const struct {
    std::string path;
    std::string_view message;
    std::string reason;
  } cases[] = {
      {dir.path().string(), texts::kIsDirectory, "a directory, not a file to load"},
      {"/dev/zero", texts::kIsCharDevice, "a character device, not a file to load"},
      {"/dev/null", texts::kIsCharDevice, "a character device, not a file to load"},
      {socket_path, texts::kIsSocket, "a socket, not a file to load"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto loader = std::make_unique<HexLoader>();
    ReportText report(kDialogText);
    const int descriptors = OpenDescriptors();
    loader->LoadHexFile(c.path.c_str(), report);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(loader->errorFlag(), 1);
    EXPECT_EQ(report.view(), c.message);
    EXPECT_EQ(loader->reason(), c.reason);
    EXPECT_EQ(loader->detail(), "");  // no line of it was read: the reason is the whole story
    EXPECT_FALSE(loader->image().dataStored);
  }
  ::close(sock);
}

// A program file of this part is never near 1 MiB: a larger one is refused by its size before
// a byte of it is read (a sparse file of 2 GiB takes no time), one of exactly 1 MiB is read.
TEST(HexLoader, FileLargerThanAnyProgramIsRefusedBySize) {
  const HexFolder dir;
  const struct {
    long long size;
    std::string message;
  } cases[] = {
      {2LL << 30, OnLine(texts::kFileTooBigFormat, 2 * 1024 * 1024)},
      {(1 << 20) + 1, OnLine(texts::kFileTooBigFormat, 1025)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string path = dir.Write("big.hex", kWords01 + ""s + kEnd);
    ASSERT_EQ(::truncate(path.c_str(), c.size), 0);
    auto loader = std::make_unique<HexLoader>();
    ReportText report(kDialogText);
    loader->LoadHexFile(path.c_str(), report);
    EXPECT_EQ(loader->errorFlag(), 1);
    EXPECT_EQ(report.view(), c.message);
    EXPECT_NE(loader->reason().find(std::to_string(c.size) + " bytes"), std::string::npos)
        << loader->reason();
    EXPECT_EQ(loader->detail(), "");
  }
  // The bound itself: the records, then empty lines up to 1 MiB, read to the end record.
  std::string whole = kWords01 + ""s + kEnd;
  whole += std::string((1 << 20) - whole.size(), '\n');
  const std::string path = dir.Write("whole.hex", whole);
  auto loader = std::make_unique<HexLoader>();
  ReportText report(kDialogText);
  loader->LoadHexFile(path.c_str(), report);
  EXPECT_EQ(loader->errorFlag(), 0) << report.view();
  EXPECT_EQ(loader->image().words[1], 0x3002);
}

// A pipe is read once, to its end; one that goes on past the bound is refused there, and the
// loader never holds more than the bound of it.
TEST(HexLoader, PipeIsReadOnceAndBounded) {
  const struct {
    std::string content;
    bool endless;
    std::string_view message;
  } cases[] = {
      {kWords01 + ""s + kWord8 + kEnd, false, ""},
      {kWords01, false, texts::kNoEndRecord},
      {"", true, ""},
  };
  // The endless writer learns of the closed pipe from its write, not from a signal.
  const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
  for (const auto& c : cases) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::thread writer([&c, fd = fds[1]] {
      std::size_t sent = 0;
      const std::string junk(4096, '\n');
      if (!c.endless) {
        sent = static_cast<std::size_t>(::write(fd, c.content.data(), c.content.size()));
      } else {
        while (::write(fd, junk.data(), junk.size()) > 0) sent += junk.size();
      }
      ::close(fd);
      (void)sent;
    });
    auto loader = std::make_unique<HexLoader>();
    ReportText report(kDialogText);
    loader->LoadHexStream(fds[0], report);
    ::close(fds[0]);  // the endless writer ends on its broken pipe
    writer.join();
    if (c.endless) {
      EXPECT_EQ(report.view(), OnLine(texts::kStreamTooBigFormat, 1024));
      EXPECT_NE(loader->reason().find("more than 1024 KiB"), std::string::npos);
    } else if (c.message.empty()) {
      EXPECT_EQ(loader->errorFlag(), 0) << report.view();
      EXPECT_EQ(loader->image().highestAddress, 8);
      EXPECT_EQ(loader->image().words[8], 0x0064);
    } else {
      EXPECT_EQ(report.view(), c.message);
    }
  }
  std::signal(SIGPIPE, old_handler);
}

// A FIFO named as the program file is opened once, read once: the writer writes the program once
// and closes, and the load has all of it.
TEST(HexLoader, FifoIsOpenedOnceAndRead) {
  const HexFolder dir;
  const std::string fifo = (dir.path() / "prog.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string program = kWords01 + ""s + kEnd;
  int opens = 0;
  std::thread writer([&] {
    // Each open for reading meets one open for writing; a second reader would hang here.
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    ++opens;
    (void)!::write(fd, program.data(), program.size());
    ::close(fd);
  });
  auto loader = std::make_unique<HexLoader>();
  ReportText report(kDialogText);
  loader->LoadHexFile(fifo.c_str(), report);
  writer.join();
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(loader->errorFlag(), 0) << report.view();
  EXPECT_EQ(loader->image().words[0], 0x2801);
}

// The bytes in memory load exactly as the same file does.
TEST(HexLoader, BytesLoadAsTheirFile) {
  const HexFolder dir;
  for (const LoadCase& c : kCases) {
    SCOPED_TRACE(c.name);
    auto loader = std::make_unique<HexLoader>();
    ReportText report(kDialogText);
    loader->LoadHexBytes(c.file, report);
    ExpectOutcome(*loader, report, c);
    EXPECT_EQ(loader->message(), c.message);
  }
}

// A loader whose line buffer holds an earlier file's end record loads each file as a fresh one:
// nothing of the earlier lines is read as part of a shorter one.
TEST(HexLoader, ALoaderThatLoadedBeforeLoadsAsAFreshOne) {
  auto loader = std::make_unique<HexLoader>();
  for (const LoadCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ReportText before(kDialogText);
    loader->LoadHexBytes(kEnd, before);
    ASSERT_FALSE(loader->errorFlag());
    ReportText report(kDialogText);
    loader->LoadHexBytes(c.file, report);
    ExpectOutcome(*loader, report, c);
    EXPECT_EQ(loader->message(), c.message);
  }
}

// Whatever byte stands in whatever place of a record, the load ends with one of the loader's
// messages or none, and never stores outside the image. A changed byte inside a record's digits
// never loads: the checksum or the digit check refuses it.
TEST(HexLoader, AnyByteAnywhereGivesKnownOutcome) {
  const std::string_view messages[] = {
      kDialogText,           texts::kReadError,   texts::kNoLineFeed,  texts::kLineTooLong,
      texts::kNoColon,       texts::kFileFault1,  texts::kFileFault2,  texts::kFileFault4,
      texts::kFileFault5,    texts::kFileFault6,  texts::kFileFault7,  texts::kFileFault8,
      texts::kFileFault9,    texts::kFileFault10, texts::kNotHexDigit, texts::kChecksum,
      texts::kBadRecordType, texts::kNoData1,     texts::kNoData2,     texts::kTooMuchData1,
      texts::kTooMuchData2,  texts::kNoEndRecord};
  // Two words at 8190 (image end), and a record of four words at 0.
  const std::string lines[] = {":083FFC00110122023303440409\r\n:00000001FF\r\n",
                               ":080000000100020003000400EE\r\n:00000001FF\r\n"};
  const HexFolder dir;
  auto loader = std::make_unique<HexLoader>();
  for (const std::string& line : lines) {
    const std::size_t digits = line.find('\r');
    for (std::size_t at = 0; at < 16; ++at) {
      for (int b = 0; b < 256; ++b) {
        std::string text = line;
        if (text[at] == static_cast<char>(b)) continue;
        text[at] = static_cast<char>(b);
        const std::string path = dir.Write("junk.hex", text);
        ReportText report(kDialogText);
        loader->LoadHexFile(path.c_str(), report);
        bool known = std::find(std::begin(messages), std::end(messages), report.view()) !=
                     std::end(messages);
        for (const char* format : {texts::kOddAddressFormat, texts::kOddCountFormat,
                                   texts::kWordTwiceFormat, texts::kWordTooWideFormat}) {
          for (int n = 1; n <= 3; ++n) known = known || report.view() == OnLine(format, n);
        }
        ASSERT_TRUE(known) << "byte " << b << " at " << at << ": " << report.view();
        ASSERT_EQ(loader->errorFlag(), report.view() == kDialogText ? 0 : 1);
        ASSERT_GE(loader->image().highestAddress, 0);
        ASSERT_LT(loader->image().highestAddress, kImageWords);
        if (at > 0 && at < digits) {
          // Only a CR or an LF may stand for a digit without an error: it ends the line early,
          // and then the rest of it is a line of its own, which is refused.
          ASSERT_EQ(loader->errorFlag(), 1) << "byte " << b << " at " << at;
        }
      }
    }
  }
}

struct DigitsCase {
  const char* text;
  std::int32_t value;
};

TEST(HexLoader, ParseHexDigitsReadsAtMostFourDigits) {
  const DigitsCase cases[] = {
      {"3FFF", 0x3FFF}, {"3fFf", 0x3FFF}, {"12345", 0x1234}, {"00a0", 0xA0}, {"FF", 0xFF},
      {"1G", 0x1},      {"G1", 0},        {"", 0},           {" 12", 0},     {"9:", 9},
  };
  for (const DigitsCase& c : cases) {
    EXPECT_EQ(HexLoader::ParseHexDigits(c.text), c.value) << '"' << c.text << '"';
  }
  const char nul_inside[] = {'1', '\0', '2', '3'};
  EXPECT_EQ(HexLoader::ParseHexDigits({nul_inside, 4}), 1);
}

// A report text holds at most 39 bytes and never ends in part of a character.
struct CutCase {
  std::string text;
  std::string kept;
};

TEST(ReportText, CutsOnlyBetweenCharacters) {
  const std::string ja13 = "データが多すぎますデータが";  // 13 characters of 3 bytes: 39 bytes
  const CutCase cases[] = {
      {"", ""},
      {"[1行データが長すぎます]", "[1行データが長すぎます]"},
      {std::string(39, 'a'), std::string(39, 'a')},
      {std::string(40, 'a'), std::string(39, 'a')},
      {ja13, ja13},
      {ja13 + "x", ja13},
      {"[" + ja13, "[データが多すぎますデータ"},                    // 1 + 12 * 3 = 37
      {"[ " + ja13, "[ データが多すぎますデータ"},                  // 2 + 12 * 3 = 38
      {std::string(36, 'a') + "\U0001F600", std::string(36, 'a')},  // a 4-byte character
      {std::string(35, 'a') + "\U0001F600!", std::string(35, 'a') + "\U0001F600"},
      {"[ab"
       "\0"
       "cd]"s,
       "[ab"},
      {std::string(38, 'a') + "\xA9\xA9", std::string(39, 'a').replace(38, 1, "\xA9")},
  };
  for (const CutCase& c : cases) {
    ReportText report;
    report.Set(c.text);
    EXPECT_EQ(report.view(), c.kept) << c.text;
    EXPECT_LE(report.size(), ReportText::kMaxBytes);
    EXPECT_EQ(std::string_view(report.c_str()), report.view());
  }
}

TEST(ReportText, ReplacesWholeContent) {
  ReportText report("[ a-long-file-name-for-the-dialog.hex ]");
  report.Set(texts::kFileFault4);
  EXPECT_EQ(report.view(), texts::kFileFault4);
  EXPECT_EQ(std::string_view(report.c_str()), texts::kFileFault4);
}

}  // namespace
}  // namespace corvane
