// The batch's journal: lines appended and read back, resumed after its last part and serial, a
// line cut by a power loss kept and not counted, anything that is not a journal left untouched.
#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <functional>
#include <sstream>

#include "common/file_text.h"
#include "common/temp_folder.h"

namespace corvane {
namespace {

// The first part the history holds as begun and never ended, or a part of no number.
const UnfinishedPart& FirstUnfinished(const JournalHistory& history) {
  static const UnfinishedPart kNone{};
  return history.unfinished.empty() ? kNone : history.unfinished.front();
}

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

// The note the journal file itself holds, or nothing.
std::optional<std::string> NoteOnFile(const std::string& journal) {
  char bytes[1024];
  const ssize_t n = ::getxattr(journal.c_str(), Journal::kNoteAttribute, bytes, sizeof bytes);
  if (n < 0) return std::nullopt;
  return std::string(bytes, static_cast<std::size_t>(n));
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
    ASSERT_TRUE(journal.BeginPart(1, 7, "2026-12-20T17:40:12Z", 0x3F32, error)) << error;
    EXPECT_TRUE(std::filesystem::exists(Path()));  // the note is on the journal, made for it
    EXPECT_TRUE(NoteOnFile(Path()));
    ASSERT_TRUE(journal.Append(Entry(1, 7, true), error));
    EXPECT_FALSE(NoteOnFile(Path()));
    ASSERT_TRUE(journal.BeginPart(2, 8, "2026-12-20T17:40:20Z", std::nullopt,
                                  IdWords{0x0, 0x0, 0x0, 0x8}, error))
        << error;
  }  // ends during part 2
  EXPECT_FALSE(std::filesystem::exists(Journal::NotePath(Path())));
  Journal again;
  std::string error;
  ASSERT_TRUE(again.Open(Path(), error)) << error;
  const JournalHistory& h = again.history();
  EXPECT_EQ(h.lines, 1);
  EXPECT_EQ(FirstUnfinished(h).part, 2);
  EXPECT_EQ(FirstUnfinished(h).serial, 8u);
  EXPECT_EQ(FirstUnfinished(h).time, "2026-12-20T17:40:20Z");
  EXPECT_TRUE(FirstUnfinished(h).config_noted);
  EXPECT_EQ(FirstUnfinished(h).config, std::nullopt);  // not to be written
  EXPECT_TRUE(FirstUnfinished(h).ids_noted);
  EXPECT_EQ(FirstUnfinished(h).ids, (IdWords{0x0, 0x0, 0x0, 0x8}));
  EXPECT_EQ(h.last_part, 2);
  EXPECT_EQ(h.last_used_serial, 8u);
  EXPECT_EQ(h.used_serials, (std::vector<std::uint64_t>{7, 8}));
}

// Parts in progress at once (several sockets) are each noted, with their sockets; each line takes
// its own part out of the note. A batch that ends in the middle leaves the others noted, in the
// order of their numbers, and a batch that goes on finds every one of them, on the journal's
// attribute or in the file beside it alike.
TEST_F(JournalTest, PartsInProgressAtOnceAreEachNotedUntilTheirLines) {
  for (const bool in_attribute : {true, false}) {
    SCOPED_TRACE(in_attribute ? "attribute" : "file beside");
    const std::string path = Path(in_attribute ? "a.jsonl" : "f.jsonl");
    {
      Journal journal;
      journal.SetNoteInAttribute(in_attribute);
      std::string error;
      ASSERT_TRUE(journal.Open(path, error));
      for (int part = 1; part <= 3; ++part) {
        ASSERT_TRUE(
            journal.BeginPart(part, 6 + part, "t", 0x3F32, std::nullopt, std::nullopt, part, error))
            << error;
      }
      JournalEntry first = Entry(1, 7, true);
      first.socket = 1;
      ASSERT_TRUE(journal.Append(first, error)) << error;
      EXPECT_TRUE(in_attribute ? NoteOnFile(path).has_value()
                               : std::filesystem::exists(Journal::NotePath(path)));
    }  // ends during parts 2 and 3
    {
      Journal again;
      std::string error;
      ASSERT_TRUE(again.Open(path, error)) << error;
      const JournalHistory& h = again.history();
      EXPECT_EQ(h.lines, 1);
      EXPECT_EQ(FirstUnfinished(h).part, 2);
      EXPECT_EQ(FirstUnfinished(h).socket, 2);
      EXPECT_EQ(FirstUnfinished(h).serial, 8u);
      ASSERT_EQ(h.unfinished.size(), 2u);
      EXPECT_EQ(h.unfinished[1].part, 3);
      EXPECT_EQ(h.unfinished[1].socket, 3);
      EXPECT_EQ(h.unfinished[1].serial, 9u);
      EXPECT_EQ(h.unfinished[1].config, 0x3F32);
      EXPECT_EQ(h.last_part, 3);
      EXPECT_EQ(h.used_serials, (std::vector<std::uint64_t>{7, 8, 9}));
      // The first of them written keeps the note for the second; the second's line ends it.
      ASSERT_TRUE(again.Append(Entry(2, 8, true, "stopped"), error)) << error;
      EXPECT_TRUE(NoteOnFile(path).has_value() || std::filesystem::exists(Journal::NotePath(path)));
      ASSERT_TRUE(again.Append(Entry(3, 9, true, "stopped"), error)) << error;
      EXPECT_FALSE(NoteOnFile(path));
      EXPECT_FALSE(std::filesystem::exists(Journal::NotePath(path)));
    }
    const auto lines = Lines(Slurp(path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Object(lines[0]).value("socket").toInt(), 1);
    EXPECT_FALSE(Object(lines[1]).contains("socket"));
  }
}

// The note belongs to the journal file: whatever name the next batch opens it by (another hard
// link, here or in another folder, a new name after a rename, a folder reached through a link),
// the part begun and its serial are found.
struct NameCase {
  const char* label;
  bool in_attribute;  // where the note goes; the file beside it knows the journal's folder only
  std::function<std::string(const std::filesystem::path& folder, const std::string& journal)>
      other_name;
};

class JournalNoteNames : public JournalTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(JournalNoteNames, FindTheNoteOfThePartInProgress) {
  const std::filesystem::path folder = Path("a");
  std::filesystem::create_directory(folder);
  std::filesystem::create_directory(Path("b"));
  const std::string journal = folder / "j.jsonl";
  {
    Journal first;
    first.SetNoteInAttribute(GetParam().in_attribute);
    std::string error;
    ASSERT_TRUE(first.Open(journal, error));
    ASSERT_TRUE(first.Append(Entry(1, 7, true), error));
    ASSERT_TRUE(first.BeginPart(2, 8, "2026-12-20T17:40:20Z", 0x3F32, error)) << error;
  }
  EXPECT_EQ(std::filesystem::exists(Journal::NotePath(journal)), !GetParam().in_attribute);
  const std::string name = GetParam().other_name(folder_.path(), journal);
  std::string error;
  {
    Journal again;
    ASSERT_TRUE(again.Open(name, error)) << error;
    const JournalHistory& h = again.history();
    EXPECT_EQ(FirstUnfinished(h).part, 2) << name;
    EXPECT_EQ(FirstUnfinished(h).serial, 8u);
    EXPECT_EQ(FirstUnfinished(h).config, 0x3F32);
    EXPECT_EQ(h.used_serials, (std::vector<std::uint64_t>{7, 8}));
    // The part's line ends the note, under every name.
    ASSERT_TRUE(again.Append(Entry(2, 8, true, "stopped"), error)) << error;
  }
  EXPECT_FALSE(NoteOnFile(name));
  EXPECT_FALSE(std::filesystem::exists(Journal::NotePath(name)));
  EXPECT_FALSE(std::filesystem::exists(Journal::NotePath(journal)));
  Journal third;
  ASSERT_TRUE(third.Open(name, error)) << error;
  EXPECT_TRUE(third.history().unfinished.empty());
  EXPECT_EQ(third.history().lines, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Names, JournalNoteNames,
    ::testing::Values(NameCase{"SameName", true, [](auto&, const std::string& j) { return j; }},
                      NameCase{"HardLinkBeside", true,
                               [](const std::filesystem::path& f, const std::string& j) {
                                 std::filesystem::create_hard_link(j, f / "a" / "k.jsonl");
                                 return (f / "a" / "k.jsonl").string();
                               }},
                      NameCase{"HardLinkInAnotherFolder", true,
                               [](const std::filesystem::path& f, const std::string& j) {
                                 std::filesystem::create_hard_link(j, f / "b" / "j.jsonl");
                                 return (f / "b" / "j.jsonl").string();
                               }},
                      NameCase{"RenamedIntoAnotherFolder", true,
                               [](const std::filesystem::path& f, const std::string& j) {
                                 std::filesystem::rename(j, f / "b" / "moved.jsonl");
                                 return (f / "b" / "moved.jsonl").string();
                               }},
                      NameCase{"FolderThroughALink", true,
                               [](const std::filesystem::path& f, const std::string&) {
                                 std::filesystem::create_directory_symlink(f / "a", f / "link");
                                 return (f / "link" / "j.jsonl").string();
                               }},
                      NameCase{"FileBesideSameName", false,
                               [](auto&, const std::string& j) { return j; }},
                      NameCase{"FileBesideFolderThroughALink", false,
                               [](const std::filesystem::path& f, const std::string&) {
                                 std::filesystem::create_directory_symlink(f / "a", f / "link");
                                 return (f / "link" / "j.jsonl").string();
                               }}),
    [](const auto& info) { return std::string(info.param.label); });

// A journal whose name is another journal's note file (j.part beside j) is another batch's
// journal, never a note: not taken as one, not replaced, not removed.
TEST_F(JournalTest, AJournalNamedLikeAnotherJournalsNoteIsLeftAlone) {
  const std::string other = Journal::NotePath(Path());
  {
    Journal first;
    std::string error;
    ASSERT_TRUE(first.Open(other, error));
    ASSERT_TRUE(first.Append(Entry(1, 7, true), error));
  }
  const std::string kept = Slurp(other);
  for (const bool in_attribute : {true, false}) {
    Journal journal;
    journal.SetNoteInAttribute(in_attribute);
    std::string error;
    ASSERT_TRUE(journal.Open(Path(), error)) << error;
    EXPECT_TRUE(journal.history().unfinished.empty());
    EXPECT_EQ(journal.BeginPart(1, 9, "t", 0x3F32, error), in_attribute) << error;
    if (!in_attribute) {
      EXPECT_NE(error.find(other), std::string::npos) << error;
    }
    ASSERT_TRUE(journal.Append(Entry(1, 9, true), error)) << error;
    EXPECT_EQ(Slurp(other), kept) << in_attribute;
  }
  Journal first_again;
  std::string error;
  ASSERT_TRUE(first_again.Open(other, error)) << error;
  EXPECT_EQ(first_again.history().lines, 1);
}

// Whatever else stands at the note file's name (a planted link, a file of the user's) stays as it
// is: the part is not begun.
TEST_F(JournalTest, ANoteFileNameHoldingAnythingButANoteIsNeverReplaced) {
  Spit(Path("victim"), "precious\n");
  const std::string note = Journal::NotePath(Path());
  for (const auto& plant : std::vector<std::function<void()>>{
           [&] { std::filesystem::create_symlink(Path("victim"), note); },
           [&] { Spit(note, "precious\n"); }, [&] { Spit(note, ""); },
           [&] { std::filesystem::create_directory(note); }}) {
    std::filesystem::remove_all(note);
    plant();
    Journal journal;
    journal.SetNoteInAttribute(false);
    std::string error;
    ASSERT_TRUE(journal.Open(Path(), error)) << error;
    EXPECT_FALSE(journal.BeginPart(1, 9, "t", 0x3F32, error));
    EXPECT_NE(error.find("no such note"), std::string::npos) << error;
    EXPECT_EQ(Slurp(Path("victim")), "precious\n");
  }
  EXPECT_TRUE(std::filesystem::is_directory(note));
}

// A note an older program left beside the journal (JOURNAL.part, with no configuration word in
// it) is read, and removed once the part has its line.
TEST_F(JournalTest, AnOlderProgramsNoteBesideTheJournalIsTaken) {
  Spit(Path(), Journal::Line(Entry(1, 7, true)) + "\n");
  Spit(Journal::NotePath(Path()), "{\"part\":2,\"serial\":8,\"time\":\"2026-12-20T17:40:20Z\"}\n");
  Journal journal;
  std::string error;
  ASSERT_TRUE(journal.Open(Path(), error)) << error;
  EXPECT_EQ(FirstUnfinished(journal.history()).part, 2);
  EXPECT_EQ(FirstUnfinished(journal.history()).serial, 8u);
  EXPECT_FALSE(FirstUnfinished(journal.history()).config_noted);
  ASSERT_TRUE(journal.Append(Entry(2, 8, true, "stopped"), error)) << error;
  EXPECT_FALSE(std::filesystem::exists(Journal::NotePath(Path())));
}

TEST(JournalNotes, ANoteIsOneLineOfTheNotesKeysAlone) {
  struct NoteCase {
    std::string text;
    bool note;
  };
  const std::string largest = std::to_string(kLargestPart);
  for (const NoteCase& c : {
           NoteCase{R"({"part":2,"serial":8,"time":"t"})"
                    "\n",
                    true},
           NoteCase{R"({"config":"0x3F32","part":2,"serial":null,"time":"t"})"
                    "\n",
                    true},
           NoteCase{R"({"config":null,"part":)" + largest + R"(,"serial":8,"time":"t"})" + "\n",
                    true},
           NoteCase{R"({"part":2,"serial":8,"time":"t"})", false},  // cut before its line end
           NoteCase{R"({"part":2,"ser)", false},
           NoteCase{"", false},
           NoteCase{Journal::Line(Entry(1, 7, true)) + "\n", false},  // a journal's line
           // Parts in progress at once (several sockets): a line each, in the order of their
           // numbers.
           NoteCase{R"({"part":2,"serial":8,"time":"t"})"
                    "\n"
                    R"({"part":3,"serial":9,"socket":2,"time":"t"})"
                    "\n",
                    true},
           NoteCase{R"({"part":3,"serial":8,"time":"t"})"
                    "\n"
                    R"({"part":2,"serial":9,"time":"t"})"
                    "\n",
                    false},
           NoteCase{R"({"part":2,"serial":8,"time":"t"})"
                    "\n"
                    R"({"part":2,"serial":9,"time":"t"})"
                    "\n",
                    false},
           NoteCase{R"({"part":2,"serial":8,"time":"t"})"
                    "\n"
                    R"({"part":3,"ser)",
                    false},
           NoteCase{R"({"part":2,"serial":8,"socket":0,"time":"t"})"
                    "\n",
                    false},
           NoteCase{R"({"part":0,"serial":8,"time":"t"})"
                    "\n",
                    false},
           NoteCase{R"({"part":)" + std::to_string(kLargestPart + 1LL) +
                        R"(,"serial":8,"time":"t"})" + "\n",
                    false},
           NoteCase{R"({"part":"2","serial":8,"time":"t"})"
                    "\n",
                    false},
           NoteCase{R"({"part":2,"serial":-1,"time":"t"})"
                    "\n",
                    false},
           NoteCase{R"({"part":2,"serial":8,"time":"t","config":3})"
                    "\n",
                    false},
           NoteCase{R"({"config":null,"ids":["0x0000","0x0001","0x0002","0x3FFF"],"part":2,)"
                    R"("serial":8,"time":"t"})"
                    "\n",
                    true},
           NoteCase{R"({"ids":null,"part":2,"serial":8,"time":"t"})"
                    "\n",
                    true},
           NoteCase{R"({"ids":["0x0000","0x0001","0x0002"],"part":2,"serial":8,"time":"t"})"
                    "\n",
                    false},
           NoteCase{R"({"ids":["0x0000","0x0001","0x0002","3"],"part":2,"serial":8,"time":"t"})"
                    "\n",
                    false},
           NoteCase{R"({"ids":"0x0000","part":2,"serial":8,"time":"t"})"
                    "\n",
                    false},
           NoteCase{R"({"part":2,"serial":8})"
                    "\n",
                    false},
           NoteCase{"[2,8]\n", false},
       }) {
    EXPECT_EQ(Journal::IsNote(c.text), c.note) << c.text;
  }
}

// The highest part number a journal holds is read back; one past it is no journal's.
TEST_F(JournalTest, TheHighestPartNumberIsReadBackAndOnePastItRefused) {
  JournalEntry last = Entry(kLargestPart, 7, true);
  Spit(Path(), Journal::Line(last) + "\n");
  Journal journal;
  std::string error;
  ASSERT_TRUE(journal.Open(Path(), error)) << error;
  EXPECT_EQ(journal.history().last_part, kLargestPart);
  last.part = kLargestPart + 1;
  Spit(Path("past.jsonl"), Journal::Line(last) + "\n");
  Journal past;
  EXPECT_FALSE(past.Open(Path("past.jsonl"), error));
  EXPECT_NE(error.find("no part number"), std::string::npos) << error;
}

// A part written in Rs-Mode gets no configuration word: its line says none.
TEST(JournalLines, ALineWithoutAConfigurationWordSaysNull) {
  JournalEntry entry = Entry(1, 7, true);
  entry.config.reset();
  const QJsonObject object = Object(Journal::Line(entry));
  ASSERT_TRUE(object.contains("config"));
  EXPECT_TRUE(object.value("config").isNull());
}

TEST_F(JournalTest, ANoteOfAPartThatHasItsLineOrIsCutNamesNoPart) {
  {
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(Path(), error));
    ASSERT_TRUE(journal.Append(Entry(1, 7, true), error));
  }
  for (const std::string& note : {std::string(R"({"part":1,"serial":7,"time":"x"})") + "\n",
                                  std::string(R"({"part":2,"ser)")}) {
    Spit(Journal::NotePath(Path()), note);
    Journal again;
    std::string error;
    ASSERT_TRUE(again.Open(Path(), error)) << error;
    EXPECT_TRUE(again.history().unfinished.empty()) << note;
    EXPECT_EQ(again.history().last_part, 1) << note;
    EXPECT_EQ(again.history().used_serials, (std::vector<std::uint64_t>{7})) << note;
  }
}

// An older program's note left beside the journal between a part's line and its removal names a
// part with a line: the next part's note goes onto the journal file and stays there until that
// part has its line, while the stale note beside goes.
TEST_F(JournalTest, AStaleNoteBesideTheJournalGoesAndTheNextPartsNoteStays) {
  Spit(Path(), Journal::Line(Entry(1, 7, true)) + "\n");
  Spit(Journal::NotePath(Path()), std::string(R"({"part":1,"serial":7,"time":"x"})") + "\n");
  {
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(Path(), error)) << error;
    ASSERT_TRUE(journal.BeginPart(2, 8, "2026-12-20T17:40:20Z", 0x3F32, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(Journal::NotePath(Path())));
    ASSERT_TRUE(NoteOnFile(Path()).has_value());
    // The batch ends here without a word.
  }
  Journal again;
  std::string error;
  ASSERT_TRUE(again.Open(Path(), error)) << error;
  EXPECT_EQ(FirstUnfinished(again.history()).part, 2);
  EXPECT_EQ(FirstUnfinished(again.history()).serial, 8u);
  EXPECT_EQ(again.history().used_serials, (std::vector<std::uint64_t>{7, 8}));
}

// A part is begun only while the journal has room for its line below the largest journal read
// back: else nothing is noted and the journal stays as it is.
TEST_F(JournalTest, APartIsBegunOnlyWithRoomForItsLine) {
  const std::string line = Journal::Line(Entry(1, 7, true)) + "\n";
  Spit(Path(), line);
  const auto size = static_cast<std::int64_t>(line.size());
  for (const std::int64_t spare : {std::int64_t{0}, std::int64_t{-1}}) {
    SCOPED_TRACE(spare);
    Journal journal;
    journal.SetLargestSize(size + kRoomForAPartsLine + spare);
    std::string error;
    ASSERT_TRUE(journal.Open(Path(), error)) << error;
    const bool room = spare >= 0;
    EXPECT_EQ(journal.HasRoomForAPart(error), room) << error;
    EXPECT_EQ(journal.BeginPart(2, 8, "2026-12-20T17:40:20Z", 0x3F32, error), room) << error;
    EXPECT_EQ(NoteOnFile(Path()).has_value(), room);
    if (room) {
      ::removexattr(Path().c_str(), Journal::kNoteAttribute);
    } else {
      EXPECT_NE(error.find("--journal"), std::string::npos) << error;
    }
  }
  EXPECT_EQ(Slurp(Path()), line);
  EXPECT_FALSE(std::filesystem::exists(Journal::NotePath(Path())));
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

// The serial's record on a line (its SQTP line, the file's hash, its words) is read back: the
// used lines for a batch that goes on, the used records for an export; a line that gave its serial
// back, or gives no words (an older program's), is left out of the export.
TEST(JournalRecords, UsedRecordsAreReadBackAndLinesWithoutWordsCounted) {
  JournalEntry used;
  used.time = "2026-12-20T17:40:12Z";
  used.part = 1;
  used.serial = 0x1234;
  used.serial_used = true;
  used.outcome = "ok";
  used.serial_record = SerialRecord{2, "ab", 0x400, {0x3434, 0x3412}};
  JournalEntry back = used;
  back.part = 2;
  back.serial_used = false;
  back.outcome = "refused";
  back.serial_record->line = 3;
  JournalEntry old = used;
  old.part = 3;
  old.serial = 7;
  old.serial_record.reset();
  const std::string text =
      Journal::Line(used) + "\n" + Journal::Line(back) + "\n" + Journal::Line(old) + "\n";
  JournalHistory history;
  std::string error;
  ASSERT_TRUE(Journal::ReadHistory(text, history, error)) << error;
  EXPECT_EQ(history.used_serial_lines, (std::vector<std::pair<std::string, int>>{{"ab", 2}}));
  std::vector<SerialRecord> records;
  int without_words = -1;
  ASSERT_TRUE(Journal::UsedSerialRecords(text, records, without_words, error)) << error;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], *used.serial_record);
  EXPECT_EQ(without_words, 1);
  // A record's keys not of their form: no journal.
  std::string bad = Journal::Line(used);
  bad.replace(bad.find("\"0x3434\""), 8, "\"zz\"");
  EXPECT_FALSE(Journal::ReadHistory(bad + "\n", history, error));
  EXPECT_NE(error.find("serial_words"), std::string::npos) << error;
}

}  // namespace
}  // namespace corvane
