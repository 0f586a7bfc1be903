// The simulated part's file: the Intel HEX text it writes and what it accepts, and the `sim`
// backend's persistence: loaded at the first access, saved atomically at power-off and at exit
// only when something changed, and never overwritten or used when it is corrupt or unwritable.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/file_text.h"
#include "common/temp_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "backends/sim_backend.h"
#include "backends/sim_file.h"
#include "corvlink.h"
#include "operations.h"

namespace corvlink {
namespace {

namespace fs = std::filesystem;
namespace ops = operations;

constexpr int kPort = 0x378;
constexpr int kOk = 0xFFFFF;

using corvane_tests::TempFolder;

using corvane_tests::Slurp;

using corvane_tests::Spit;

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  return names;
}

SimMemory KnownMemory() {
  SimMemory m;
  m.program[0] = 0x48D3;
  m.program[1] = 0x0007;
  m.program[9] = 0xFFFD;
  m.Cell(0x2000) = 0x1234;
  m.Cell(0x2007) = 0xFCCB;
  return m;
}

// Byte address = 2 x word address, low byte first; erased words left out.
constexpr char kKnownHex[] =
    ":020000040000FA\r\n"
    ":04000000D3480700DA\r\n"
    ":02001200FDFFF0\r\n"
    ":02400000341278\r\n"
    ":02400E00CBFCE9\r\n"
    ":00000001FF\r\n";

TEST(SimHexFormat, WritesAKnownLayout) { EXPECT_EQ(FormatSimHex(KnownMemory()), kKnownHex); }

TEST(SimHexFormat, AnErasedPartIsJustTheAddressAndEndRecords) {
  EXPECT_EQ(FormatSimHex(SimMemory{}), ":020000040000FA\r\n:00000001FF\r\n");
}

TEST(SimHexFormat, CutsRecordsAt16BytesAndLeavesNoRecordLonger) {
  SimMemory m;
  std::fill(m.program.begin(), m.program.end(), 0x1234);
  const std::string text = FormatSimHex(m);
  std::istringstream lines(text);
  std::string line;
  int data_records = 0;
  while (std::getline(lines, line)) {
    ASSERT_EQ(line.back(), '\r');
    if (line.substr(7, 2) != "00") continue;
    ++data_records;
    EXPECT_EQ(line.substr(1, 2), "10") << line;
  }
  EXPECT_EQ(data_records,
            corvlink::kPic16c715.byte_address(corvlink::kPic16c715.program_words) / 16);
}

TEST(SimHexFormat, ParsesBackToTheSameMemory) {
  std::mt19937 random(715);
  for (int round = 0; round < 20; ++round) {
    SimMemory m;
    for (auto& w : m.program) w = random() % 3 == 0 ? 0xFFFF : static_cast<std::uint16_t>(random());
    for (int a : {0x2000, 0x2001, 0x2002, 0x2003, 0x2007}) {
      m.Cell(a) = static_cast<std::uint16_t>(random());
    }
    const SimHexParse parsed = ParseSimHex(FormatSimHex(m));
    ASSERT_TRUE(parsed.memory) << parsed.error;
    ASSERT_EQ(*parsed.memory, m) << round;
  }
}

TEST(SimHexFormat, IsWhatAnotherIntelHexReaderReads) {
  if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  const TempFolder dir("simfile");
  const std::string file = dir / "part.hex";
  Spit(file, kKnownHex);
  const std::string command =
      "/usr/bin/python3 -c \"import sys, intelhex; h = intelhex.IntelHex(sys.argv[1]); "
      "print(' '.join('%04X=%02X' % (a, h[a]) for a in h.addresses()))\" " +
      file + " 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buf[512] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, pipe);
  const int status = ::pclose(pipe);
  if (status != 0) GTEST_SKIP() << "the intelhex module is not installed";
  EXPECT_EQ(std::string(buf, n),
            "0000=D3 0001=48 0002=07 0003=00 0012=FD 0013=FF 4000=34 4001=12 400E=CB 400F=FC\n");
}

struct AcceptCase {
  const char* name;
  std::string text;
  std::vector<std::pair<int, std::uint16_t>> words;  // word address, value
};

class SimHexAccepts : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(SimHexAccepts, Reads) {
  const SimHexParse parsed = ParseSimHex(GetParam().text);
  ASSERT_TRUE(parsed.memory) << "line " << parsed.line << ": " << parsed.error;
  SimMemory expected;
  for (auto [address, value] : GetParam().words) expected.Cell(address) = value;
  EXPECT_EQ(*parsed.memory, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SimHexAccepts,
    ::testing::Values(
        AcceptCase{"Empty", "", {}}, AcceptCase{"BlankLines", "\r\n \n", {}},
        AcceptCase{"OnlyTheEnd", ":00000001FF\r\n", {}},
        AcceptCase{"LowerCaseAndLf", ":02000000d348e3\n:00000001ff\n", {{0, 0x48D3}}},
        AcceptCase{
            "NoFinalNewlineTrailingBlanks", ":02000000D348E3  \r\n:00000001FF", {{0, 0x48D3}}},
        AcceptCase{
            "HalfAWordKeepsTheOtherByteErased", ":01000300AB51\r\n:00000001FF\r\n", {{1, 0xABFF}}},
        AcceptCase{"WordSplitOverRecords",
                   ":0100000034CB\r\n:0100010012EC\r\n:00000001FF\r\n",
                   {{0, 0x1234}}},
        AcceptCase{"LaterDataWins",
                   ":020000001111DC\r\n:020000002222BA\r\n:00000001FF\r\n",
                   {{0, 0x2222}}},
        AcceptCase{"LinearAddressZero",
                   ":020000040000FA\r\n:02400E00CBFCE9\r\n:00000001FF\r\n",
                   {{0x2007, 0xFCCB}}},
        // Segment 0x0400 puts offset 0 at byte 0x4000.
        AcceptCase{"SegmentAddress",
                   ":020000020400F8\r\n:020000003412B8\r\n:00000001FF\r\n",
                   {{0x2000, 0x1234}}},
        AcceptCase{"StartAddressesIgnored",
                   ":0400000300001234B3\r\n:0400000500001234B1\r\n:02000000D348E3\r\n"
                   ":00000001FF\r\n",
                   {{0, 0x48D3}}},
        AcceptCase{"AbsentConfigurationWordsIgnored", ":024008000000B6\r\n:00000001FF\r\n", {}},
        AcceptCase{
            "DosEndAfterTheEndRecord", ":02000000D348E3\r\n:00000001FF\x1A\r\n", {{0, 0x48D3}}},
        AcceptCase{
            "AfterTheEndIgnored", ":02000000D348E3\r\n:00000001FF\r\n\x1A garbage", {{0, 0x48D3}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RejectCase {
  const char* name;
  std::string text;
  int line;
  const char* what;
};

class SimHexRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(SimHexRejects, NamesTheLineAndTheFault) {
  const SimHexParse parsed = ParseSimHex(GetParam().text);
  ASSERT_FALSE(parsed.memory);
  EXPECT_EQ(parsed.line, GetParam().line);
  EXPECT_NE(parsed.error.find(GetParam().what), std::string::npos) << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, SimHexRejects,
    ::testing::Values(
        RejectCase{"NoColon", "02000000D348E3\r\n", 1, "must start with ':'"},
        RejectCase{"BadCharacter", ":020000040000FA\r\n:02000000D3G8E3\r\n", 2,
                   "'G' at column 12 is not a hex digit"},
        RejectCase{"NulByte",
                   std::string(":02000000\0"
                               "348E3\r\n",
                               17),
                   1, "byte 0x00 at column 10 is not a hex digit"},
        RejectCase{"OddDigits", ":02000000D348E\r\n", 1, "the line ends inside the checksum"},
        RejectCase{"TooShort", ":0000\r\n", 1, "too short: the line ends inside the address"},
        RejectCase{"CountDisagrees", ":03000000D348E2\r\n", 1,
                   "bad length: the byte count says 3 data bytes, the line ends inside the "
                   "checksum"},
        RejectCase{"CountShortOfTheData", ":01000000D348E3\r\n", 1,
                   "bad length: the byte count says 1 data bytes, and 'E' at column 14 follows "
                   "the checksum"},
        RejectCase{"EndsInData", ":04000000D348E3\r\n", 1,
                   "the line ends after 6 of their 8 digits"},
        RejectCase{"BadChecksum", "\r\n:02000000D348E4\r\n:00000001FF\r\n", 2, "bad checksum 0xE4"},
        RejectCase{"PastProgramMemory", ":02100000FFFFF0\r\n:00000001FF\r\n", 1,
                   "0x1000 lies outside the part's memory (program bytes 0x0000..0x0FFF, "
                   "configuration bytes 0x4000..0x400F)"},
        RejectCase{"PastConfigurationArea", ":02401000FFFFB0\r\n:00000001FF\r\n", 1,
                   "0x4010 lies outside the part's memory (program bytes 0x0000..0x0FFF, "
                   "configuration bytes 0x4000..0x400F)"},
        RejectCase{"ExtendedAddressOutside", ":020000040001F9\r\n:02000000D348E3\r\n", 2,
                   "0x10000"},
        RejectCase{"SegmentOutside", ":020000021000EC\r\n:02000000D348E3\r\n", 2, "0x10000"},
        RejectCase{"ExtendedAddressLength", ":03000004000000F9\r\n", 1, "bad length"},
        RejectCase{"EndWithData", ":01000001FFFF\r\n", 1, "bad length"},
        RejectCase{"UnknownType", ":00000006FA\r\n", 1, "unknown record type 0x06"},
        RejectCase{"CutShort", ":020000040000FA\r\n:02000000D348E3\r\n", 2, "without an end"}),
    [](const auto& info) { return std::string(info.param.name); });

// A write session as the program runs it, on a backend that lives for one "process".
void Write(PortBackend& io, const std::vector<int>& words, bool switch_off = true) {
  ASSERT_TRUE(io.Open(kPort).ok());
  ops::WriterInit(io, kPort);
  ops::WriterModeSet(io, kPort);
  for (int w : words) ASSERT_EQ(ops::RomCodeWrite(io, 0, kPort, w, 0), kOk);
  if (switch_off) ops::WriterInit(io, kPort);
}

TEST(SimBackendFile, WhatOneProcessWritesTheNextReads) {
  const TempFolder dir("simfile");
  const std::string file = dir / "part.hex";
  {
    auto sim = MakeSimBackend(file, {}, nullptr);
    Write(*sim, {0x1234, 0x0001, 0xFFFF, 0x3FFF}, false);
    ASSERT_EQ(ops::ConfigWrite(*sim, kPort, 0x3F32, 0), kOk);
    ops::WriterInit(*sim, kPort);
  }
  EXPECT_EQ(Slurp(file),
            ":020000040000FA\r\n"
            ":04000000D3480700DA\r\n"
            ":02000600FDFFFC\r\n"
            ":02400E00CBFCE9\r\n"
            ":00000001FF\r\n");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"part.hex"});  // no temporary left

  auto fresh = MakeSimBackend(file, {}, nullptr);
  ASSERT_TRUE(fresh->Open(kPort).ok());
  ops::WriterInit(*fresh, kPort);
  ops::WriterModeSet(*fresh, kPort);
  for (int expected : {0x48D3, 0x0007, 0xFFFF, 0xFFFD, 0xFFFF}) {
    EXPECT_EQ(ops::RomCodeRead(*fresh, kPort, 0), expected);
  }
  EXPECT_EQ(ops::ConfigRead(*fresh, kPort, 0), 0xFCCB);
}

TEST(SimBackendFile, IsSavedWhenThePartIsSwitchedOff) {
  const TempFolder dir("simfile");
  const std::string file = dir / "part.hex";
  auto sim = MakeSimBackend(file, {}, nullptr);
  Write(*sim, {0x1234}, false);
  EXPECT_FALSE(fs::exists(file));  // nothing is saved while the part is on
  ops::WriterInit(*sim, kPort);
  EXPECT_NE(Slurp(file).find(":02000000D348E3\r\n"), std::string::npos);
}

TEST(SimBackendFile, IsSavedWhenTheBackendGoesAwayWithThePartStillOn) {
  const TempFolder dir("simfile");
  const std::string file = dir / "part.hex";
  {
    auto sim = MakeSimBackend(file, {}, nullptr);
    Write(*sim, {0x1234}, false);
    EXPECT_FALSE(fs::exists(file));
  }
  EXPECT_NE(Slurp(file).find(":02000000D348E3\r\n"), std::string::npos);
}

TEST(SimBackendFile, IsNotRewrittenWhenNothingChanged) {
  const TempFolder dir("simfile");
  const std::string file = dir / "part.hex";
  const std::string text = ":01000000d32c\n:0100010048b6\n:00000001ff\n";  // not our layout
  Spit(file, text);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  {
    auto sim = MakeSimBackend(file, {}, nullptr);
    // A pulse that asks the cell for what it already holds, a skipped word, and reads.
    Write(*sim, {0x1234, 0xFFFF});
    ops::WriterModeSet(*sim, kPort);
    EXPECT_EQ(ops::RomCodeRead(*sim, kPort, 0), 0x48D3);
    EXPECT_EQ(ops::ElseCheck(*sim, kPort, 0), kOk);
    ops::WriterInit(*sim, kPort);
  }
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Slurp(file), text);
}

TEST(SimBackendFile, IsReadAtTheFirstAccessNotWhenTheBackendIsMade) {
  const TempFolder dir("simfile");
  const std::string file = dir / "part.hex";
  auto sim = MakeSimBackend(file, {}, nullptr);
  Spit(file, ":02000000D348E3\r\n:00000001FF\r\n");
  ASSERT_TRUE(sim->Open(kPort).ok());
  ops::WriterInit(*sim, kPort);
  ops::WriterModeSet(*sim, kPort);
  EXPECT_EQ(ops::RomCodeRead(*sim, kPort, 0), 0x48D3);
}

TEST(SimBackendFile, SavesThroughASymbolicLink) {
  const TempFolder dir("simfile");
  const std::string target = dir / "real.hex";
  const std::string link = dir / "part.hex";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  Spit(target, ":00000001FF\r\n");
  {
    auto sim = MakeSimBackend(link, {}, nullptr);
    Write(*sim, {0x1234});
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_NE(Slurp(target).find(":02000000D348E3\r\n"), std::string::npos);
}

struct CorruptCase {
  const char* name;
  std::string text;
  const char* line;
};

class CorruptSimFile : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptSimFile, IsReportedWithFileAndLineAndNeverTouched) {
  const TempFolder dir("simfile");
  const std::string file = dir / "part.hex";
  Spit(file, GetParam().text);
  {
    auto sim = MakeSimBackend(file, {}, nullptr);
    const OpenResult r = sim->Open(kPort);
    EXPECT_EQ(r.code, kPortSimFileError);
    EXPECT_NE(r.reason.find(file), std::string::npos) << r.reason;
    EXPECT_NE(r.reason.find(GetParam().line), std::string::npos) << r.reason;
    EXPECT_EQ(r.reason.find('\n'), std::string::npos);
    // The part is not used: writes change nothing, reads give what a dead port gives.
    ops::WriterInit(*sim, kPort);
    ops::WriterModeSet(*sim, kPort);
    EXPECT_EQ(ops::RomCodeWrite(*sim, 0, kPort, 0x1234, 0), 0x0000);
    ops::WriterInit(*sim, kPort);
    EXPECT_EQ(sim->Open(kPort).reason, r.reason);
  }
  EXPECT_EQ(Slurp(file), GetParam().text);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"part.hex"});
}

INSTANTIATE_TEST_SUITE_P(
    Files, CorruptSimFile,
    ::testing::Values(CorruptCase{"Checksum", ":02000000D348E3\r\n:02000200D348E3\r\n", "line 2"},
                      CorruptCase{"NotHex", "hello\r\n", "line 1"},
                      CorruptCase{"OutsideThePart", "\n\n:02100000FFFFF0\n:00000001FF\n", "line 3"},
                      CorruptCase{"CutShort", ":02000000D348E3\r\n:020002", "line 2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimBackendFile, AFileThatIsADirectoryIsAnError) {
  const TempFolder dir("simfile");
  const std::string file = dir / "part.hex";
  fs::create_directory(file);
  auto sim = MakeSimBackend(file, {}, nullptr);
  const OpenResult r = sim->Open(kPort);
  EXPECT_EQ(r.code, kPortSimFileError);
  EXPECT_NE(r.reason.find(file + " is a directory"), std::string::npos) << r.reason;
}

// Root ignores permission bits, so an unwritable place is one where no file can be made at all.
class UnwritableSimFile : public ::testing::TestWithParam<const char*> {};

TEST_P(UnwritableSimFile, IsAnErrorAtOpenAndNothingIsCreated) {
  const TempFolder dir("simfile");
  Spit(dir / "plain", "not a directory");
  const std::string file = dir / GetParam();
  auto sim = MakeSimBackend(file, {}, nullptr);
  const OpenResult r = sim->Open(kPort);
  EXPECT_EQ(r.code, kPortSimFileError);
  EXPECT_NE(r.reason.find(file), std::string::npos) << r.reason;
  EXPECT_NE(r.reason.find("cannot be written"), std::string::npos) << r.reason;
  ops::WriterInit(*sim, kPort);  // does nothing
  ops::WriterModeSet(*sim, kPort);
  EXPECT_EQ(ops::RomCodeWrite(*sim, 0, kPort, 0x1234, 0), 0x0000);
  ops::WriterInit(*sim, kPort);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"plain"});
}

INSTANTIATE_TEST_SUITE_P(Paths, UnwritableSimFile,
                         ::testing::Values("plain/part.hex", "missing/part.hex",
                                           "missing/deeper/part.hex"));

TEST(SimBackendFile, ASaveThatFailsKeepsTheOldFileAndFailsEveryLaterOpen) {
  const TempFolder dir("simfile");
  const std::string home = dir / "parts";
  const std::string file = home + "/part.hex";
  fs::create_directory(home);
  Spit(file, ":02000000D348E3\r\n:00000001FF\r\n");
  auto sim = MakeSimBackend(file, {}, nullptr);
  ASSERT_TRUE(sim->Open(kPort).ok());
  ops::WriterInit(*sim, kPort);
  ops::WriterModeSet(*sim, kPort);
  ASSERT_EQ(ops::RomCodeRead(*sim, kPort, 0), 0x48D3);
  ASSERT_EQ(ops::RomCodeWrite(*sim, 0, kPort, 0x0001, 0), kOk);

  // The directory goes away under the running process, and a plain file takes its name.
  fs::rename(home, dir / "moved");
  Spit(home, "in the way");
  ops::WriterInit(*sim, kPort);  // the save fails here

  const OpenResult r = sim->Open(kPort);
  EXPECT_EQ(r.code, kPortSimFileError);
  EXPECT_NE(r.reason.find("could not be saved to " + file), std::string::npos) << r.reason;
  EXPECT_EQ(sim->Open(kPort).code, kPortSimFileError);
  EXPECT_EQ(Slurp(dir / "moved/part.hex"), ":02000000D348E3\r\n:00000001FF\r\n");
  sim.reset();  // and nothing more happens at exit
  EXPECT_EQ(Slurp(dir / "moved/part.hex"), ":02000000D348E3\r\n:00000001FF\r\n");
  EXPECT_EQ(Slurp(home), "in the way");
}

TEST(SimBackendFile, AMissingFileIsAnErasedPart) {
  const TempFolder dir("simfile");
  auto sim = MakeSimBackend(dir / "new.hex", {}, nullptr);
  ASSERT_TRUE(sim->Open(kPort).ok());
  ops::WriterInit(*sim, kPort);
  ops::WriterModeSet(*sim, kPort);
  for (int a = 0; a < corvlink::kPic16c715.program_words; ++a)
    ASSERT_EQ(ops::ElseCheck(*sim, kPort, 0), kOk) << a;
  ops::WriterInit(*sim, kPort);
  EXPECT_FALSE(fs::exists(dir / "new.hex"));  // nothing changed, nothing to save
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A save replaces the file with one of the same mode, whatever the umask; a new file gets what
// the umask leaves of 0666.
TEST(SimBackendFile, ASaveKeepsTheFilesMode) {
  struct Case {
    const char* name;
    int mode;  // -1: no file yet
    mode_t expected;
  };
  const mode_t old_umask = ::umask(077);
  for (const Case& c :
       {Case{"0600", 0600, 0600}, Case{"0640", 0640, 0640}, Case{"0664", 0664, 0664},
        Case{"0200", 0200, 0200}, Case{"new, umask 077", -1, 0600}}) {
    const TempFolder dir("simfile");
    const std::string file = dir / "part.hex";
    if (c.mode >= 0) {
      Spit(file, ":00000001FF\r\n");
      ASSERT_EQ(::chmod(file.c_str(), static_cast<mode_t>(c.mode)), 0);
    }
    {
      auto sim = MakeSimBackend(file, {}, nullptr);
      Write(*sim, {0x1234});
    }
    EXPECT_EQ(ModeOf(file), c.expected) << c.name;
    ::chmod(file.c_str(), 0600);
    EXPECT_NE(Slurp(file).find(":02000000D348E3\r\n"), std::string::npos) << c.name;
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"part.hex"}) << c.name;
  }
  ::umask(old_umask);
}

// A part file without a write bit is refused at the first Open, for root as for anyone: it is
// never replaced by a writable copy.
TEST(SimBackendFile, AReadOnlyFileIsRefusedAndKept) {
  for (const mode_t mode : {0444, 0400, 0555}) {
    const TempFolder dir("simfile");
    const std::string file = dir / "part.hex";
    const std::string text = ":02000000D348E3\r\n:00000001FF\r\n";
    Spit(file, text);
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    {
      auto sim = MakeSimBackend(file, {}, nullptr);
      const OpenResult r = sim->Open(kPort);
      EXPECT_EQ(r.code, kPortSimFileError) << mode;
      EXPECT_NE(r.reason.find(file + " is read-only"), std::string::npos) << r.reason;
      ops::WriterInit(*sim, kPort);
      ops::WriterModeSet(*sim, kPort);
      EXPECT_NE(ops::RomCodeWrite(*sim, 0, kPort, 0x0000, 0), kOk);
      ops::WriterInit(*sim, kPort);
    }
    EXPECT_EQ(ModeOf(file), mode);
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(Slurp(file), text);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"part.hex"});
  }
}

TEST(SimBackendFile, AFifoOrADeviceIsRefusedWithoutBeingOpened) {
  const TempFolder dir("simfile");
  const std::string fifo = dir / "part.hex";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& file : {fifo, std::string("/dev/null")}) {
    auto sim = MakeSimBackend(file, {}, nullptr);
    const OpenResult r = sim->Open(kPort);
    EXPECT_EQ(r.code, kPortSimFileError) << file;
    EXPECT_NE(r.reason.find("not a regular file"), std::string::npos) << r.reason;
  }
}

// What saves that were killed before their rename left: this user's regular files of the
// save's naming go at the next open of that part, before it is read; nothing else does.
TEST(SimBackendFile, TemporariesLeftByAKilledSaveGoAtTheNextOpen) {
  const TempFolder dir("simfile");
  const std::string file = dir / "part.hex";
  Spit(file, ":02000000D348E3\r\n:00000001FF\r\n");
  Spit(dir / "victim.txt", "precious");
  const std::vector<std::string> leftovers = {".part.hex.tmp-4711-0",
                                              ".part.hex.tmp-0123456789abcdef"};
  for (const auto& name : leftovers) Spit(dir / name, ":020000");  // cut short by the kill
  // Not of this part's naming, or not a plain file: kept.
  Spit(dir / ".other.hex.tmp-1", "x");
  Spit(dir / "part.hex.tmp-1", "x");
  // The save's prefix, but no save's name: somebody's own file.
  for (const char* name : {".part.hex.tmp-my-notes.txt", ".part.hex.tmp-0123456789ABCDEF",
                           ".part.hex.tmp-0123456789abcdef0"}) {
    Spit(dir / name, "mine");
  }
  ASSERT_EQ(::symlink((dir / "victim.txt").c_str(), (dir / ".part.hex.tmp-link").c_str()), 0);
  fs::create_directory(dir / ".part.hex.tmp-dir");
  std::vector<std::string> kept = {".other.hex.tmp-1",
                                   ".part.hex.tmp-dir",
                                   ".part.hex.tmp-link",
                                   "part.hex",
                                   "part.hex.tmp-1",
                                   "victim.txt",
                                   ".part.hex.tmp-my-notes.txt",
                                   ".part.hex.tmp-0123456789ABCDEF",
                                   ".part.hex.tmp-0123456789abcdef0"};
  if (::geteuid() == 0) {  // another user's file of the naming stays too
    Spit(dir / ".part.hex.tmp-theirs", "theirs");
    ASSERT_EQ(::chown((dir / ".part.hex.tmp-theirs").c_str(), 65534, 65534), 0);
    kept.push_back(".part.hex.tmp-theirs");
  }
  std::sort(kept.begin(), kept.end());

  auto made = MakeSimBackend(file, {}, nullptr);
  EXPECT_EQ(Entries(dir.path()).size(), kept.size() + leftovers.size());  // not when made
  ASSERT_TRUE(made->Open(kPort).ok());
  ops::WriterInit(*made, kPort);
  ops::WriterModeSet(*made, kPort);
  EXPECT_EQ(ops::RomCodeRead(*made, kPort, 0), 0x48D3);
  ops::WriterInit(*made, kPort);
  auto entries = Entries(dir.path());
  std::sort(entries.begin(), entries.end());
  entries.erase(std::remove(entries.begin(), entries.end(), "part.hex.lock"), entries.end());
  EXPECT_EQ(entries, kept);
  EXPECT_EQ(Slurp(dir / "victim.txt"), "precious");
}

TEST(SimBackendOptions, InputFixesWhatEveryReadGives) {
  const TempFolder dir("simfile");
  for (int input : {0, 1}) {
    SimOptions options;
    options.input = input;
    auto sim = MakeSimBackend(dir / "part.hex", options, nullptr);
    ASSERT_TRUE(sim->Open(0x40).ok());
    ops::WriterInit(*sim, 0x40);
    ops::WriterModeSet(*sim, 0x40);
    EXPECT_EQ(ops::RomCodeRead(*sim, 0x40, 0), input == 1 ? 0x0000 : 0xFFFF);
    EXPECT_EQ(sim->PortIn(0x42), input == 1 ? 0xFF : 0xFB);
  }
}

TEST(SimBackendOptions, PulsesMakesTheWriteRetry) {
  const TempFolder dir("simfile");
  SimOptions options;
  options.pulses = 26;
  auto sim = MakeSimBackend(dir / "part.hex", options, nullptr);
  ASSERT_TRUE(sim->Open(kPort).ok());
  ops::WriterInit(*sim, kPort);
  ops::WriterModeSet(*sim, kPort);
  EXPECT_EQ(ops::RomCodeWrite(*sim, 0, kPort, 0x1234, 0), 0xFFFF);
}

// realtime changes how long a wait lasts, never what the part does.
TEST(SimBackendOptions, RealtimeStillProgramsAndReads) {
  const TempFolder dir("simfile");
  SimOptions options;
  options.realtime = true;
  auto sim = MakeSimBackend(dir / "part.hex", options, nullptr);
  Write(*sim, {0x1234}, false);
  EXPECT_EQ(ops::ConfigWrite(*sim, kPort, 0x3F32, 20), kOk);
  ops::WriterInit(*sim, kPort);
  ops::WriterModeSet(*sim, kPort);
  EXPECT_EQ(ops::RomCodeRead(*sim, kPort, 20), 0x48D3);
}

}  // namespace
}  // namespace corvlink
