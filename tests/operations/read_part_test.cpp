#include "read_part.h"

#include <corvlink.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hex_loader.h"
#include "sim_fixture.h"
#include "write_run.h"

namespace corvane {
namespace {

using corvane_tests::RecordingView;
using corvane_tests::Slurp;
using corvane_tests::Spit;

TEST(FormatHex, WritesTheWordsWithoutParityLowByteFirstAndLeavesErasedWordsOut) {
  PartContents part;
  std::fill(part.words.begin(), part.words.end(), 0xFFFF);
  part.words[0] = MakeParity(0x2805);  // 0xA016 on the part, 0x2805 in the file
  part.words[1] = MakeParity(0x3FFF);
  part.words[3] = MakeParity(0x0000);
  part.config = 0xFCCB;
  EXPECT_EQ(FormatHex(part),
            ":040000000528FF3F91\r\n"
            ":020006000000F8\r\n"
            ":02400E00323F3F\r\n"
            ":00000001FF\r\n");
}

TEST(FormatHex, WritesTheIdWordsThatAreNotErasedWhereIdlocsPutsThem) {
  PartContents part;
  std::fill(part.words.begin(), part.words.end(), 0xFFFF);
  part.config = 0xFCCB;
  part.ids = {MakeParity(1), MakeParity(2), 0xFFFF, MakeParity(4)};
  EXPECT_EQ(FormatHex(part),
            ":0440000001000200B9\r\n"
            ":024006000400B4\r\n"
            ":02400E00323F3F\r\n"
            ":00000001FF\r\n");
  part.ids.fill(0xFFFF);
  EXPECT_EQ(FormatHex(part), ":02400E00323F3F\r\n:00000001FF\r\n");
}

TEST(FormatHex, SplitsRunsIntoRecordsOfEightWords) {
  PartContents part;
  std::fill(part.words.begin(), part.words.end(), 0xFFFF);
  for (int a = 0; a < 20; ++a) part.words[a] = MakeParity(a);
  part.words[corvlink::kPic16c715.last_program_address()] = MakeParity(0x0ABC);
  const std::string text = FormatHex(part);
  EXPECT_EQ(text.substr(0, 9), ":10000000");
  EXPECT_NE(text.find("\r\n:10001000"), std::string::npos);
  EXPECT_NE(text.find("\r\n:08002000"), std::string::npos);
  EXPECT_NE(text.find("\r\n:020FFE00BC0A"), std::string::npos);
}

class ReadPartTest : public corvane_tests::SimPartTest {};

TEST_F(ReadPartTest, AFileReadFromAPartLoadsAndVerifiesAgainstIt) {
  PresetPart({{0, MakeParity(0x2805)},
              {1, MakeParity(0x0123)},
              {9, MakeParity(0)},
              {0x2007, MakeParity(0x3F32)}});
  RecordingView view;
  // The false means that an existing file must not be overwritten.
  ReadPart read(view, 0x378, 0, file("back.hex").string(), false, device());
  ASSERT_EQ(read.Start(), RunOutcome::kSucceeded) << view.report << " " << view.detail;
  EXPECT_EQ(view.heading, "File Name (Read Ok)");
  EXPECT_EQ(view.report, "[ back.hex ]");

  HexLoader loader;
  ReportText report;
  loader.LoadHexFile(file("back.hex").c_str(), report);
  ASSERT_EQ(loader.errorFlag(), 0) << report.view();
  EXPECT_EQ(loader.image().words[0], 0x2805);
  EXPECT_EQ(loader.image().words[1], 0x0123);
  // A word missing from the file loads as 0xFFFF, which no 14-bit word can be, so it stays
  // distinct from a written 0x3FFF.
  EXPECT_EQ(loader.image().words[2], 0xFFFF);
  EXPECT_EQ(loader.image().words[9], 0x0000);
  // The configuration word at 0x2007 does not count towards the highest address.
  EXPECT_EQ(loader.image().highestAddress, 9);

  RecordingView verify_view;
  // 0x3F32 is the word preset at 0x2007 above, so the verify compares like with like.
  WriteRun verify(verify_view, {0x378, 0, 0x3F32, file("back.hex").string(), [](int) {}}, device());
  EXPECT_EQ(verify.StartVerify(), RunOutcome::kSucceeded) << verify_view.report;
}

TEST_F(ReadPartTest, TheIdWordsReadBackVerifyAgainstThePart) {
  PresetPart({{0, MakeParity(0x2805)},
              {0x2000, MakeParity(0x000A)},
              {0x2003, MakeParity(0x3FFF)},
              {0x2007, MakeParity(0x3F32)}});
  RecordingView view;
  ReadPart read(view, 0x378, 0, file("back.hex").string(), false, device());
  ASSERT_EQ(read.Start(), RunOutcome::kSucceeded) << view.report << " " << view.detail;
  EXPECT_EQ(read.contents().ids[0], MakeParity(0x000A));
  // 0x2001 was not preset, so it reads as erased, while the 0x3FFF written at 0x2003 comes back
  // with its parity.
  EXPECT_EQ(read.contents().ids[1], 0xFFFF);
  EXPECT_EQ(read.contents().ids[3], MakeParity(0x3FFF));

  HexLoader loader;
  ReportText report;
  loader.LoadHexFile(file("back.hex").c_str(), report);
  ASSERT_EQ(loader.errorFlag(), 0) << report.view();
  EXPECT_EQ(loader.image().idWords[0], 0x000A);
  EXPECT_FALSE(loader.image().idWords[1]);
  EXPECT_EQ(loader.image().idWords[3], 0x3FFF);

  RecordingView verify_view;
  WriteRun verify(verify_view, {0x378, 0, 0x3F32, file("back.hex").string(), [](int) {}}, device());
  // Set before StartVerify, so that the id words are part of this verify.
  verify.SetIdWords(true);
  EXPECT_EQ(verify.StartVerify(), RunOutcome::kSucceeded) << verify_view.report;
}

TEST_F(ReadPartTest, AnExistingFileIsKeptUnlessOverwritingIsAsked) {
  Spit(file("keep.hex"), "precious");
  RecordingView view;
  ReadPart read(view, 0x378, 0, file("keep.hex").string(), false, device());
  EXPECT_EQ(read.Start(), RunOutcome::kFailed);
  EXPECT_EQ(view.report, "[ファイルが有ります]");
  EXPECT_EQ(Slurp(file("keep.hex")), "precious");
  EXPECT_EQ(Slurp(trace()), "");  // refused before any device call

  // A fresh view, so that nothing from the refused run can pass for a result of this one.
  RecordingView again;
  ReadPart forced(again, 0x378, 0, file("keep.hex").string(), true, device());
  EXPECT_EQ(forced.Start(), RunOutcome::kSucceeded);
  EXPECT_EQ(Slurp(file("keep.hex")), ":02400E00FF3F72\r\n:00000001FF\r\n");  // an erased part
}

TEST_F(ReadPartTest, AFileThatCannotBeWrittenIsReportedAndLeavesNothingBehind) {
  RecordingView view;
  const std::string path = file("no-such-dir/back.hex").string();
  ReadPart read(view, 0x378, 0, path, false, device());
  EXPECT_EQ(read.Start(), RunOutcome::kFailed);
  EXPECT_EQ(view.heading, "File Err Report");
  EXPECT_EQ(view.report, "[ファイル書き込み不可]");
  EXPECT_NE(view.detail.find(path), std::string::npos);
}

// The file of an erased part: no program or id words, just the configuration word 0x3FFF at byte
// address 0x400E and the end record.
constexpr char kErasedPartHex[] = ":02400E00FF3F72\r\n:00000001FF\r\n";

mode_t ModeOf(const std::filesystem::path& path) {
  // lstat does not follow a link, so a symbolic link is judged itself. The result holds the file
  // type as well as the permission bits.
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
  // A directory is iterated in no set order, so the names are sorted before they are compared with
  // a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// How many temporaries of the read's naming (.NAME.read-...) lie beside `out`.
int Temporaries(const std::filesystem::path& out) {
  const std::string prefix = "." + out.filename().string() + ".read-";
  int count = 0;
  for (const auto& name : Names(out.parent_path())) count += name.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

// What others in a shared folder may have left at the names a read used to write through: the
// read goes through a temporary of its own and leaves them, and what they point at, alone.
TEST_F(ReadPartTest, FilesPlantedBesideTheOutputAreNeverWrittenThrough) {
  namespace fs = std::filesystem;
  const fs::path out_dir = file("shared");
  // A folder of its own, so that the listing below holds the output and the planted file and
  // nothing else.
  fs::create_directory(out_dir);
  Spit(file("victim.txt"), "precious");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;  // at OUT.tmp
  };
  for (const Case& c :
       {Case{"an existing OUT.tmp", [](const fs::path& at) { Spit(at, "someone's draft"); }},
        Case{"a link at OUT.tmp",
             [&](const fs::path& at) { fs::create_symlink(file("victim.txt"), at); }},
        Case{"a dangling link at OUT.tmp",
             [&](const fs::path& at) { fs::create_symlink(file("made-by-link.txt"), at); }}}) {
    const fs::path out = out_dir / "back.hex";
    const fs::path planted = out_dir / "back.hex.tmp";
    // Clears what the previous case left. fs::remove takes away a link itself, not its target, and
    // does not mind a missing file.
    fs::remove(out);
    fs::remove(planted);
    c.plant(planted);
    // For a link its target path is kept, not the contents behind it: the dangling one has none.
    const std::string before =
        fs::is_symlink(planted) ? fs::read_symlink(planted).string() : Slurp(planted);
    RecordingView view;
    ReadPart read(view, 0x378, 0, out.string(), false, device());
    ASSERT_EQ(read.Start(), RunOutcome::kSucceeded) << c.name << ": " << view.detail;
    EXPECT_EQ(Slurp(out), kErasedPartHex) << c.name;
    EXPECT_EQ(fs::is_symlink(planted) ? fs::read_symlink(planted).string() : Slurp(planted), before)
        << c.name;
    // The exact list also shows that the read removed its own temporary.
    EXPECT_EQ(Names(out_dir), (std::vector<std::string>{"back.hex", "back.hex.tmp"})) << c.name;
  }
  EXPECT_EQ(Slurp(file("victim.txt")), "precious");
  EXPECT_FALSE(fs::exists(file("made-by-link.txt")));
}

// An existing OUT with overwriting asked for: a regular file is replaced keeping its mode; one
// that is read-only or no regular file is refused before any device call and left as it is.
TEST_F(ReadPartTest, AnOverwrittenFileKeepsItsModeAndOnlyARegularWritableOneIsReplaced) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool replaced;
    mode_t mode_after;  // replaced: the permission bits OUT has afterwards
    const char* why;    // refused: in the detail
  };
  const auto with_mode = [](mode_t mode) {
    // `mode` is captured by value because the returned function runs after with_mode has ended.
    return [mode](const fs::path& p) {
      Spit(p, "old");
      ::chmod(p.c_str(), mode);
    };
  };
  // Gives the 0666 row its point: a file newly created under this mask would get 0644 at most, so
  // keeping 0666 takes more than creating it. The mask is shared by the whole process and is put
  // back after the loop.
  const mode_t old_umask = ::umask(022);
  for (const Case& c : {
           Case{"0600", with_mode(0600), true, 0600, nullptr},
           Case{"0640", with_mode(0640), true, 0640, nullptr},
           Case{"0666 under umask 022", with_mode(0666), true, 0666, nullptr},
           Case{"0444", with_mode(0444), false, 0, "is read-only"},
           Case{"a FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, false, 0,
                "is a named pipe, not a regular file"},
           Case{"a directory", [](const fs::path& p) { fs::create_directory(p); }, false, 0,
                "is a directory, not a regular file"},
       }) {
    const fs::path out = file("out.hex");
    // remove_all, since the case before may have left a directory.
    fs::remove_all(out);
    c.make(out);
    const mode_t before = ModeOf(out);
    // Emptied for each case, as the successful reads before would otherwise leave lines that the
    // check for no device call would trip over.
    Spit(trace(), "");
    RecordingView view;
    ReadPart read(view, 0x378, 0, out.string(), true, device());
    const RunOutcome outcome = read.Start();
    if (c.replaced) {
      EXPECT_EQ(outcome, RunOutcome::kSucceeded) << c.name << ": " << view.detail;
      EXPECT_EQ(Slurp(out), kErasedPartHex) << c.name;
      EXPECT_EQ(ModeOf(out) & 07777, c.mode_after) << c.name;
    } else {
      EXPECT_EQ(outcome, RunOutcome::kFailed) << c.name;
      EXPECT_EQ(view.report, "[ファイル書き込み不可]") << c.name;
      EXPECT_NE(view.detail.find(c.why), std::string::npos) << c.name << ": " << view.detail;
      // Compares the type bits too, so a FIFO must still be a FIFO and a directory a directory.
      EXPECT_EQ(ModeOf(out), before) << c.name;
      EXPECT_EQ(Slurp(trace()), "") << c.name;  // refused before any device call
    }
    ::chmod(out.c_str(), 0700);
  }
  ::umask(old_umask);
  EXPECT_EQ(Temporaries(file("out.hex")), 0);
}

// A device node given as OUT is never replaced by a regular file, even for root.
TEST_F(ReadPartTest, ADeviceIsNeverReplaced) {
  RecordingView view;
  ReadPart read(view, 0x378, 0, "/dev/null", true, device());
  EXPECT_EQ(read.Start(), RunOutcome::kFailed);
  EXPECT_NE(view.detail.find("/dev/null is a device, not a regular file"), std::string::npos)
      << view.detail;
  // Still a character device, so the node was not swapped for a regular file.
  EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));
}

// A symbolic link given as OUT with overwriting is replaced itself: its target, which may be
// anyone's, is not written through.
TEST_F(ReadPartTest, ALinkAsTheOutputIsReplacedNotWrittenThrough) {
  namespace fs = std::filesystem;
  Spit(file("victim.txt"), "precious");
  fs::create_symlink(file("victim.txt"), file("out.hex"));
  RecordingView view;
  ReadPart read(view, 0x378, 0, file("out.hex").string(), true, device());
  ASSERT_EQ(read.Start(), RunOutcome::kSucceeded) << view.detail;
  // The name now holds a regular file of its own, and the link is gone.
  EXPECT_FALSE(fs::is_symlink(file("out.hex")));
  EXPECT_EQ(Slurp(file("out.hex")), kErasedPartHex);
  EXPECT_EQ(Slurp(file("victim.txt")), "precious");
}

// Without overwriting, a file that appears while the part is read is kept.
TEST_F(ReadPartTest, AFileThatAppearsDuringTheReadIsKept) {
  struct AppearingView : RecordingView {
    std::string path;
    void ShowProgress(int position) override {
      // By this position the first look for an existing file has passed, so the late file has to
      // be noticed when the finished one is put in place.
      if (position == 1000) Spit(path, "arrived meanwhile");
      RecordingView::ShowProgress(position);
    }
  } view;
  view.path = file("late.hex").string();
  ReadPart read(view, 0x378, 0, view.path, false, device());
  EXPECT_EQ(read.Start(), RunOutcome::kFailed);
  EXPECT_EQ(view.report, "[ファイルが有ります]");
  EXPECT_EQ(Slurp(view.path), "arrived meanwhile");
  // The refused read must also clear away the temporary it had started.
  EXPECT_EQ(Temporaries(view.path), 0);
}

// A code-protected part gives something else than its program for the protected words: no file
// is made of it, whichever of gputils' three settings protects it, and the report names the range.
struct ProtectedCase {
  int config;
  const char* report;
};

class ReadPartProtected : public ReadPartTest,
                          public ::testing::WithParamInterface<ProtectedCase> {};

TEST_P(ReadPartProtected, IsNotReadIntoAFile) {
  {
    const ProtectedCase& c = GetParam();
    PresetPart({{0, MakeParity(0x2805)},
                {corvlink::kPic16c715.last_program_address(), MakeParity(0x0123)},
                {0x2007, MakeParity(c.config)}});
    RecordingView view;
    const std::string out = file("protected.hex").string();
    ReadPart read(view, 0x378, 0, out, false, device());
    EXPECT_EQ(read.Start(), RunOutcome::kFailed) << c.config;
    EXPECT_EQ(view.heading, "Read Err Report");
    EXPECT_EQ(view.report, c.report);
    EXPECT_NE(view.detail.find("コードプロテクト"), std::string::npos) << view.detail;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, ReadPartProtected,
                         ::testing::Values(ProtectedCase{0x00CF, "[保護 0000h-07FFh 読出不可]"},
                                           ProtectedCase{0x15DF, "[保護 0200h-07FFh 読出不可]"},
                                           ProtectedCase{0x2AEF, "[保護 0400h-07FFh 読出不可]"}));

// Cells that are no codeword (parity bits that do not match the data: another program's bits
// AND-ed in) make no file either; the detail lists them with what they gave.
TEST_F(ReadPartTest, CellsThatAreNoCodewordMakeNoFileAndAreListed) {
  PresetPart({{0, MakeParity(0x2805)},
              {0x86, MakeParity(0x0086) & ~3},  // 14 bits 0086, parity bits cleared
              {0x90, MakeParity(0x3FFF) & MakeParity(0x0001)},
              {0x2001, MakeParity(1) & ~1},
              {0x2007, MakeParity(0x3F32)}});
  RecordingView view;
  const std::string out = file("anded.hex").string();
  ReadPart read(view, 0x378, 0, out, false, device());
  EXPECT_EQ(read.Start(), RunOutcome::kFailed);
  EXPECT_EQ(view.heading, "Read Err Report");
  EXPECT_EQ(view.report, "[パリティ異常 0086h]");
  char list[128];
  std::snprintf(list, sizeof list, "0086h (%04Xh), 0090h (%04Xh), 2001h (%04Xh)",
                MakeParity(0x0086) & ~3, MakeParity(0x3FFF) & MakeParity(0x0001),
                MakeParity(1) & ~1);
  EXPECT_NE(view.detail.find(list), std::string::npos) << view.detail;
  EXPECT_EQ(view.detail.rfind("3 語が", 0), 0u) << view.detail;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace corvane
