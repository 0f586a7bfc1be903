// The batch's journal: lines appended and read back, resumed after its last part and serial, a
// line cut by a power loss kept and not counted, anything that is not a journal left untouched.
#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <sstream>

#include "common/file_text.h"
#include "common/temp_folder.h"

namespace corvane {
namespace {

using corvane_tests::Slurp;
using corvane_tests::Spit;
using corvane_tests::TempFolder;

JournalEntry Entry(int part, std::optional<std::uint64_t> serial, bool used,
                   const std::string& outcome = "ok") {
  JournalEntry e;
  e.time = "2026-12-20T17:40:12Z";
  e.part = part;
  e.serial = serial;
  e.serial_used = used;
  e.file = "prog.hex";
  e.sha256 = std::string(64, 'a');
  e.config = 0x3F32;
  e.ids = {{0x0, 0x0, 0x1, 0x2}};
  e.outcome = outcome;
  e.seconds = 7.1234;
  e.pulses.count = 28;
  e.pulses.timed = true;
  e.pulses.median_us = 100.5;
  e.pulses.longest_us = 100.60000000000001;  // as a division of nanoseconds gives it
  e.bit_wait_us = 10;
  return e;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

QJsonObject Object(const std::string& line) {
  QJsonParseError error{};
  const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
  EXPECT_TRUE(d.isObject()) << line;
  return d.object();
}

class JournalTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name = "prog.journal.jsonl") { return folder_ / name; }
  TempFolder folder_{"journal"};
};

TEST_F(JournalTest, EachPartIsOneLineWithItsKeysWrittenAtOnce) {
  Journal journal;
  std::string error;
  ASSERT_TRUE(journal.Open(Path(), error)) << error;
  EXPECT_FALSE(journal.existed());
  EXPECT_FALSE(std::filesystem::exists(Path()));  // nothing made before the batch begins
  ASSERT_TRUE(journal.Begin(error)) << error;
  ASSERT_TRUE(journal.Append(Entry(1, 5, true), error)) << error;
  JournalEntry failed = Entry(2, 6, true, "failed");
  failed.report = {"Verify Err Report", "[0001h]-[2805h - FFFFh]"};
  failed.ids.reset();
  ASSERT_TRUE(journal.Append(failed, error)) << error;
  // On the disk already, as another program reads it.
  const auto lines = Lines(Slurp(Path()));
  ASSERT_EQ(lines.size(), 2u);
  const QJsonObject first = Object(lines[0]);
  EXPECT_EQ(first.value("time").toString(), "2026-12-20T17:40:12Z");
  EXPECT_EQ(first.value("part").toInteger(), 1);
  EXPECT_EQ(first.value("serial").toInteger(), 5);
  EXPECT_TRUE(first.value("serial_used").toBool());
  EXPECT_EQ(first.value("file").toString(), "prog.hex");
  EXPECT_EQ(first.value("sha256").toString().size(), 64);
  EXPECT_EQ(first.value("config").toString(), "0x3F32");
  EXPECT_EQ(first.value("ids").toArray(), (QJsonArray{"0x0000", "0x0000", "0x0001", "0x0002"}));
  EXPECT_EQ(first.value("outcome").toString(), "ok");
  EXPECT_FALSE(first.contains("report"));
  EXPECT_DOUBLE_EQ(first.value("seconds").toDouble(), 7.123);
  EXPECT_EQ(first.value("pulses").toObject().value("count").toInt(), 28);
  EXPECT_DOUBLE_EQ(first.value("pulses").toObject().value("median_us").toDouble(), 100.5);
  // Short decimals, as a reader of the journal expects them.
  EXPECT_NE(lines[0].find("\"longest_us\":100.6,"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"seconds\":7.123,"), std::string::npos) << lines[0];
  EXPECT_EQ(first.value("bit_wait_us").toInt(), 10);
  const QJsonObject second = Object(lines[1]);
  EXPECT_EQ(second.value("outcome").toString(), "failed");
  EXPECT_TRUE(second.value("ids").isNull());
  EXPECT_EQ(second.value("report").toArray(),
            (QJsonArray{"Verify Err Report", "[0001h]-[2805h - FFFFh]"}));
}

TEST_F(JournalTest, AnExistingJournalGoesOnAfterItsLastPartAndLastUsedSerial) {
  {
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(Path(), error));
    ASSERT_TRUE(journal.Append(Entry(1, 1, true), error));
    ASSERT_TRUE(journal.Append(Entry(2, 2, true, "failed"), error));
    ASSERT_TRUE(journal.Append(Entry(3, 3, false, "refused"), error));
  }
  Journal again;
  std::string error;
  ASSERT_TRUE(again.Open(Path(), error)) << error;
  EXPECT_TRUE(again.existed());
  const JournalHistory& h = again.history();
  EXPECT_EQ(h.lines, 3);
  EXPECT_EQ(h.last_part, 3);
  EXPECT_EQ(h.used_serials, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(h.last_used_serial, 2u);
  EXPECT_EQ(h.given_back_serial, 3u);
  EXPECT_TRUE(h.any_serial);
  EXPECT_FALSE(h.cut_last_line);
}

// A part begun is noted before it is touched; its line removes the note. A note left behind (the
// batch ended during the part without a word) names a part with no line: its serial is used.
TEST_F(JournalTest, APartBegunAndNeverEndedKeepsItsSerialUsed) {
  {
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(Path(), error));
    ASSERT_TRUE(journal.BeginPart(1, 7, "2026-12-20T17:40:12Z", error)) << error;
    EXPECT_TRUE(std::filesystem::exists(Journal::NotePath(Path())));
    ASSERT_TRUE(journal.Append(Entry(1, 7, true), error));
    EXPECT_FALSE(std::filesystem::exists(Journal::NotePath(Path())));
    ASSERT_TRUE(journal.BeginPart(2, 8, "2026-12-20T17:40:20Z", error)) << error;
  }  // ends during part 2
  Journal again;
  std::string error;
  ASSERT_TRUE(again.Open(Path(), error)) << error;
  const JournalHistory& h = again.history();
  EXPECT_EQ(h.lines, 1);
  EXPECT_EQ(h.unfinished_part, 2);
  EXPECT_EQ(h.unfinished_serial, 8u);
  EXPECT_EQ(h.unfinished_time, "2026-12-20T17:40:20Z");
  EXPECT_EQ(h.last_part, 2);
  EXPECT_EQ(h.last_used_serial, 8u);
  EXPECT_EQ(h.used_serials, (std::vector<std::uint64_t>{7, 8}));
}

TEST_F(JournalTest, ANoteOfAPartThatHasItsLineOrIsCutNamesNoPart) {
  {
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(Path(), error));
    ASSERT_TRUE(journal.Append(Entry(1, 7, true), error));
  }
  for (const std::string& note :
       {std::string(R"({"part":1,"serial":7,"time":"x"})"), std::string(R"({"part":2,"ser)")}) {
    Spit(Journal::NotePath(Path()), note);
    Journal again;
    std::string error;
    ASSERT_TRUE(again.Open(Path(), error)) << error;
    EXPECT_FALSE(again.history().unfinished_part) << note;
    EXPECT_EQ(again.history().last_part, 1) << note;
    EXPECT_EQ(again.history().used_serials, (std::vector<std::uint64_t>{7})) << note;
  }
}

TEST_F(JournalTest, ASecondBatchOnTheSameJournalIsRefused) {
  Journal first;
  std::string error;
  ASSERT_TRUE(first.Open(Path(), error));
  ASSERT_TRUE(first.Begin(error));
  Journal second;
  EXPECT_FALSE(second.Open(Path(), error));
  EXPECT_NE(error.find("another batch"), std::string::npos) << error;
}

// What a power loss leaves: a line written only in part, without its line end.
TEST_F(JournalTest, ACutLastLineIsKeptAndNotCountedAndItsSerialIsNotGivenAgain) {
  const std::string whole = Journal::Line(Entry(1, 7, true)) + "\n";
  const std::string cut_line = Journal::Line(Entry(2, 8, true));
  for (std::size_t cut_at : {std::size_t{1}, cut_line.size() / 2, cut_line.size() - 1}) {
    SCOPED_TRACE(cut_at);
    const std::string before = whole + cut_line.substr(0, cut_at);
    Spit(Path(), before);
    {
      Journal journal;
      std::string error;
      ASSERT_TRUE(journal.Open(Path(), error)) << error;
      const JournalHistory& h = journal.history();
      EXPECT_TRUE(h.cut_last_line);
      EXPECT_EQ(h.lines, 1);
      EXPECT_EQ(h.last_part, 1);
      // Where the cut line still shows its serial whole, it is taken as used.
      const bool shows_serial =
          cut_line.substr(0, cut_at).find("\"serial\":8,") != std::string::npos;
      EXPECT_EQ(h.cut_serial.has_value(), shows_serial);
      if (shows_serial) {
        EXPECT_EQ(h.last_used_serial, 8u);
      }
      ASSERT_TRUE(journal.Append(Entry(2, 9, true), error)) << error;
    }
    const std::string after = Slurp(Path());
    ASSERT_EQ(after.substr(0, before.size()), before);  // kept as it was
    const auto lines = Lines(after);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(Object(lines[2]).value("after_cut_line").toBool());
    // The journal stays readable: the cut line, marked by the line after it, is not counted.
    Journal again;
    std::string error;
    ASSERT_TRUE(again.Open(Path(), error)) << error;
    EXPECT_EQ(again.history().lines, 2);
    EXPECT_FALSE(again.history().cut_last_line);
    EXPECT_EQ(again.history().last_used_serial, 9u);
  }
}

TEST_F(JournalTest, AWholeLastLineWithoutItsLineEndCountsAndTheNextStartsALineOfItsOwn) {
  Spit(Path(), Journal::Line(Entry(4, 40, true)));
  Journal journal;
  std::string error;
  ASSERT_TRUE(journal.Open(Path(), error)) << error;
  EXPECT_EQ(journal.history().lines, 1);
  EXPECT_EQ(journal.history().last_part, 4);
  EXPECT_FALSE(journal.history().cut_last_line);
  ASSERT_TRUE(journal.Append(Entry(5, 41, true), error));
  const auto lines = Lines(Slurp(Path()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Object(lines[1]).value("part").toInteger(), 5);
  EXPECT_FALSE(Object(lines[1]).contains("after_cut_line"));
}

struct HostileCase {
  const char* label;
  std::string text;
};

class JournalRefuses : public JournalTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(JournalRefuses, AFileThatIsNotAJournalOfJsonLinesAndLeavesItUntouched) {
  const std::string text = GetParam().text;
  Spit(Path(), text);
  struct stat before {};
  ASSERT_EQ(::stat(Path().c_str(), &before), 0);
  Journal journal;
  std::string error;
  EXPECT_FALSE(journal.Open(Path(), error));
  EXPECT_NE(error.find(Path()), std::string::npos) << error;
  EXPECT_EQ(Slurp(Path()), text);
  struct stat after {};
  ASSERT_EQ(::stat(Path().c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

const std::string kGoodLine = Journal::Line(Entry(1, 1, true)) + "\n";

INSTANTIATE_TEST_SUITE_P(
    Files, JournalRefuses,
    ::testing::Values(
        HostileCase{"Text", "part 1 ok\npart 2 ok\n"}, HostileCase{"NotAnObject", "[1, 2]\n"},
        HostileCase{"NoPartNumber", "{\"outcome\":\"ok\"}\n"},
        HostileCase{"PartZero", "{\"part\":0,\"outcome\":\"ok\"}\n"},
        HostileCase{"NoOutcome", "{\"part\":1}\n"},
        HostileCase{"SerialNotANumber", "{\"part\":1,\"outcome\":\"ok\",\"serial\":\"7\"}\n"},
        HostileCase{"BadLineInTheMiddle", kGoodLine + "{\"part\":2,\"outc\n" + kGoodLine},
        HostileCase{"EmptyLineInTheMiddle", kGoodLine + "\n" + kGoodLine},
        HostileCase{"BadWholeLastLine", kGoodLine + "{\"part\":\n"},
        HostileCase{"Binary", std::string("\x7f"
                                          "ELF\x02\x01\x01\0\0\0\n\x01",
                                          12)}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(JournalTest, AJournalThatIsNoRegularFileIsRefused) {
  std::filesystem::create_directory(Path("folder"));
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  for (const char* name : {"folder", "fifo"}) {
    Journal journal;
    std::string error;
    EXPECT_FALSE(journal.Open(Path(name), error)) << name;
    EXPECT_FALSE(error.empty());
  }
}

// A link planted where the journal goes, to an empty file or to none: refused, nothing written.
TEST_F(JournalTest, AJournalThatIsASymbolicLinkIsRefusedAndItsTargetUntouched) {
  Spit(Path("victim"), "");
  std::filesystem::create_symlink(Path("victim"), Path("linked.jsonl"));
  std::filesystem::create_symlink(Path("nowhere"), Path("dangling.jsonl"));
  for (const char* name : {"linked.jsonl", "dangling.jsonl"}) {
    Journal journal;
    std::string error;
    EXPECT_FALSE(journal.Open(Path(name), error)) << name;
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  }
  EXPECT_EQ(Slurp(Path("victim")), "");
  EXPECT_FALSE(std::filesystem::exists(Path("nowhere")));
}

TEST_F(JournalTest, AnEmptyJournalIsANewOne) {
  Spit(Path(), "");
  Journal journal;
  std::string error;
  ASSERT_TRUE(journal.Open(Path(), error)) << error;
  EXPECT_EQ(journal.history().lines, 0);
  EXPECT_EQ(journal.history().last_part, 0);
}

TEST(JournalNames, TheDefaultIsTheStemBesideTheFile) {
  EXPECT_EQ(DefaultJournalPath("dir/prog.hex"), "dir/prog.journal.jsonl");
  EXPECT_EQ(DefaultJournalPath("prog.hex"), "prog.journal.jsonl");
  EXPECT_EQ(DefaultJournalPath("/a/b.c.hex"), "/a/b.c.journal.jsonl");
  EXPECT_EQ(DefaultJournalPath("prog"), "prog.journal.jsonl");
}

TEST(JournalHashes, TheFilesSha256) {
  // FIPS 180-2's example.
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(JournalTimes, UtcInIso8601) {
  const std::string time = UtcTimeNow();
  ASSERT_EQ(time.size(), 20u) << time;
  EXPECT_EQ(time[4], '-');
  EXPECT_EQ(time[10], 'T');
  EXPECT_EQ(time.back(), 'Z');
}

}  // namespace
}  // namespace corvane
