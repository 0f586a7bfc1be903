// The batch on simulated parts, one part file for each part: what each part holds, its serial,
// the lines and the journal, refusals that give the serial back, failures that use it up, a stop
// in the middle of a part and a batch that goes on after it.
#include "batch_run.h"

#include <sys/xattr.h>

#include <corvlink.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <deque>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>

#include "sim_fixture.h"
#include "sqtp.h"

namespace corvane {
namespace {

using corvane_tests::HexOfWords;
using corvane_tests::Slurp;
using corvane_tests::Spit;
using corvane_tests::TempFolder;
using corvane_tests::TestPart;
using corvane_tests::WordsOfHex;

// Answers from a script, then the end of the input; a stop signal after so many progress steps of
// the part it is armed for.
class ScriptedConsole final : public BatchConsole {
 public:
  explicit ScriptedConsole(std::vector<std::string> answers)
      : answers_(answers.begin(), answers.end()) {}

  std::optional<std::string> Ask(int number) override {
    asked.push_back(number);
    current_part_ = number;
    if (number == stop_at_ask) {
      signal_ = stop_with;
      return std::nullopt;
    }
    if (answers_.empty()) return std::nullopt;
    std::string answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  void Line(std::string_view text) override { lines.emplace_back(text); }
  void Note(std::string_view text) override { notes.emplace_back(text); }
  void Progress(int) override {
    if (current_part_ == stop_part && ++steps_ == stop_after_steps) signal_ = stop_with;
  }
  int StopSignal() override { return signal_; }

  std::vector<int> asked;
  std::vector<std::string> lines, notes;
  int stop_part = 0, stop_after_steps = 0, stop_with = SIGINT;
  int stop_at_ask = 0;  // a signal while waiting for that part's answer

 private:
  std::deque<std::string> answers_;
  int current_part_ = 0;
  int steps_ = 0;
  int signal_ = 0;
};

constexpr int kPort = 0x378;
// A small program: GOTO 0 at word 0 and a few words, with a gap at word 3.
const std::map<int, int> kProgram = {{0, 0x2805}, {1, 0x0064}, {2, 0x3000}, {4, 0x0008}};

int Parity(int word) {
  int even = 0, odd = 0;
  for (int b = 0; b < 14; b += 2) even += (word >> b) & 1;
  for (int b = 1; b < 14; b += 2) odd += (word >> b) & 1;
  return ((word & 0x3FFF) << 2) | (even % 2 ? 1 : 0) | (odd % 2 ? 0 : 2);
}

class BatchRunTest : public ::testing::Test {
 protected:
  // Part n's simulated part, made when the batch first asks for it.
  TestPart& Part(int n) {
    while (static_cast<int>(parts_.size()) < n) parts_.push_back(std::make_unique<TestPart>());
    return *parts_[static_cast<std::size_t>(n - 1)];
  }
  PartDevice Devices() {
    return [this](int n) -> Device& { return Part(n).device(); };
  }
  // Part n with these cells (encoded words) before the batch reaches it.
  void Preset(int n, const std::map<int, int>& cells) { Spit(Part(n).part(), HexOfWords(cells)); }
  std::map<int, int> Cells(int n) { return WordsOfHex(Slurp(Part(n).part())); }

  // Not "Setup", which gtest's Test declares to catch a misspelt SetUp: clang warns of hiding it.
  BatchSetup SetupFor(const std::map<int, int>& program = kProgram) {
    BatchSetup s;
    s.write = WriteSetup{kPort, 0, 0x3F32, "prog.hex", [](int) {}};
    s.write.precheck = true;
    s.file_bytes = HexOfWords(program);
    return s;
  }
  static SerialPlan Serials(const char* layout, std::optional<std::uint64_t> start,
                            std::uint64_t step = 1) {
    return {*ParseSerialLayout(layout).layout, start, step};
  }

  int RunBatch(ScriptedConsole& console, BatchSetup setup) {
    return RunBatch(console, std::move(setup), Devices());
  }
  int RunBatch(ScriptedConsole& console, BatchSetup setup, PartDevice devices) {
    Journal journal;
    std::string error;
    journal.SetLargestSize(largest_journal_);
    EXPECT_TRUE(journal.Open(journal_path_, error)) << error;
    BatchRun batch(console, journal, std::move(setup), std::move(devices));
    return batch.Run();
  }

  std::int64_t largest_journal_ = kLargestJournalBytes;

  std::vector<QJsonObject> JournalLines() {
    std::vector<QJsonObject> objects;
    std::istringstream in(Slurp(journal_path_));
    for (std::string line; std::getline(in, line);) {
      objects.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    }
    return objects;
  }

  // The part holds the program, the configuration word and nothing else but `extra`.
  void ExpectHolds(int n, const std::map<int, int>& extra) {
    std::map<int, int> expected;
    for (const auto& [a, w] : kProgram) expected[a] = Parity(w);
    for (const auto& [a, w] : extra) expected[a] = Parity(w);
    std::map<int, int> cells = Cells(n);
    ASSERT_EQ(cells.count(0x2007), 1u) << n;
    EXPECT_EQ(cells[0x2007] | 3, Parity(0x3F32) | 3) << n;
    cells.erase(0x2007);
    EXPECT_EQ(cells, expected) << "part " << n;
  }

  std::vector<std::unique_ptr<TestPart>> parts_;
  TempFolder folder_{"batch"};
  std::string journal_path_ = folder_ / "prog.journal.jsonl";
};

TEST_F(BatchRunTest, EachPartGetsTheProgramAndItsOwnSerialInTheIdWords) {
  ScriptedConsole console({"", "", ""});
  BatchSetup setup = SetupFor();
  setup.serials = Serials("ids", 0x12AE);
  EXPECT_EQ(RunBatch(console, std::move(setup)), 0);
  EXPECT_EQ(console.asked, (std::vector<int>{1, 2, 3, 4}));  // the fourth answered by the end
  for (int n = 1; n <= 3; ++n) {
    const int serial = 0x12AE + n - 1;
    // Each ID word in the form 11 1111 1000 bbbb.
    ExpectHolds(n, {{0x2000, 0x3F80 | serial >> 12},
                    {0x2001, 0x3F80 | ((serial >> 8) & 0xF)},
                    {0x2002, 0x3F80 | ((serial >> 4) & 0xF)},
                    {0x2003, 0x3F80 | (serial & 0xF)}});
  }
  const auto journal = JournalLines();
  ASSERT_EQ(journal.size(), 3u);
  for (int n = 1; n <= 3; ++n) {
    const QJsonObject& line = journal[static_cast<std::size_t>(n - 1)];
    EXPECT_EQ(line.value("part").toInteger(), n);
    EXPECT_EQ(line.value("serial").toInteger(), 0x12AE + n - 1);
    EXPECT_TRUE(line.value("serial_used").toBool());
    EXPECT_EQ(line.value("outcome").toString(), "ok");
    EXPECT_EQ(line.value("sha256").toString().toStdString(), Sha256Hex(HexOfWords(kProgram)));
    EXPECT_GT(line.value("pulses").toObject().value("count").toInt(), 0);
  }
  ASSERT_EQ(console.lines.size(), 4u);
  EXPECT_EQ(console.lines[0].rfind("part 1: serial 0x12AE, ok, ", 0), 0u) << console.lines[0];
  EXPECT_EQ(console.lines[2].rfind("part 3: serial 0x12B0, ok, ", 0), 0u) << console.lines[2];
  EXPECT_EQ(console.lines[3], "3 parts: 3 ok, serials 0x12AE-0x12B0");
}

TEST_F(BatchRunTest, ARetlwTableCarriesTheSerialInPlaceOfItsPlaceholders) {
  std::map<int, int> program = kProgram;
  program[0x10] = 0x3400;  // RETLW 0 placeholders, as the firmware's table is assembled
  program[0x11] = 0x3400;
  program[0x12] = 0x3400;
  ScriptedConsole console({"", ""});
  BatchSetup setup = SetupFor(program);
  setup.serials = Serials("retlw:0x10:3", 0xA0B0FF, 2);
  EXPECT_EQ(RunBatch(console, std::move(setup)), 0);
  ExpectHolds(1, {{0x10, 0x34A0}, {0x11, 0x34B0}, {0x12, 0x34FF}});
  ExpectHolds(2, {{0x10, 0x34A0}, {0x11, 0x34B1}, {0x12, 0x3401}});
  EXPECT_EQ(console.lines.back(), "2 parts: 2 ok, serials 0xA0B0FF-0xA0B101");
}

TEST_F(BatchRunTest, APartHoldingOtherDataIsRefusedAndGivesItsSerialBack) {
  Preset(2, {{3, Parity(0x0123)}});  // in the file's gap: another program's word
  ScriptedConsole console({"", "", ""});
  BatchSetup setup = SetupFor();
  setup.serials = Serials("ids", 1);
  EXPECT_EQ(RunBatch(console, std::move(setup)), 1);
  EXPECT_EQ(Cells(2), (std::map<int, int>{{3, Parity(0x0123)}}));  // no pulse: as it was
  ExpectHolds(3, {{0x2000, 0x3F80}, {0x2001, 0x3F80}, {0x2002, 0x3F80}, {0x2003, 0x3F82}});
  const auto journal = JournalLines();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[1].value("outcome").toString(), "refused");
  EXPECT_EQ(journal[1].value("serial").toInteger(), 2);
  EXPECT_FALSE(journal[1].value("serial_used").toBool());
  EXPECT_EQ(journal[1].value("pulses").toObject().value("count").toInt(), 0);
  EXPECT_EQ(journal[2].value("serial").toInteger(), 2);
  EXPECT_EQ(console.lines[1].rfind("part 2: serial 0x0002 (given back), refused, ", 0), 0u)
      << console.lines[1];
  EXPECT_EQ(console.lines[2], "  Write Err Report");  // the run's report lines below it
  EXPECT_EQ(console.lines.back(),
            "3 parts: 2 ok, 1 refused (part 2: Write Err Report), serials 0x0001-0x0002");
}

TEST_F(BatchRunTest, APartThatFailsVerifyUsesItsSerialUp) {
  Preset(1, {{3, Parity(0x0123)}});
  ScriptedConsole console({"", ""});
  BatchSetup setup = SetupFor();
  setup.write.precheck = false;  // programs it anyway: the gap's word fails the verify
  setup.serials = Serials("ids", 0x100);
  EXPECT_EQ(RunBatch(console, std::move(setup)), 1);
  const auto journal = JournalLines();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].value("outcome").toString(), "failed");
  EXPECT_TRUE(journal[0].value("serial_used").toBool());
  EXPECT_EQ(journal[0].value("report").toArray().at(0).toString(), "Verify Err Report");
  EXPECT_EQ(journal[1].value("serial").toInteger(), 0x101);
  EXPECT_EQ(console.lines.back(),
            "2 parts: 1 ok, 1 failed (part 1: Verify Err Report), serials 0x0100-0x0101");
}

TEST_F(BatchRunTest, CountEndsAfterThatManyPartsThatWroteOkAndQEndsAtOnce) {
  Preset(1, {{3, Parity(0x0123)}});
  {
    ScriptedConsole console({"", "", "", "", ""});
    BatchSetup setup = SetupFor();
    setup.count = 2;
    EXPECT_EQ(RunBatch(console, std::move(setup)), 1);
    EXPECT_EQ(console.asked, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(console.lines.back(), "3 parts: 2 ok, 1 refused (part 1: Write Err Report)");
  }
  ScriptedConsole console({" q \r", ""});
  EXPECT_EQ(RunBatch(console, SetupFor()), 0);
  EXPECT_EQ(console.asked, (std::vector<int>{4}));  // goes on after the journal's last part
  EXPECT_EQ(console.lines, (std::vector<std::string>{"0 parts: 0 ok"}));
  EXPECT_EQ(JournalLines().size(), 3u);
}

// A record on two of the ID words puts those on the part and leaves the others erased, though the
// program file gives all four: its ID words are the part's only with --ids-from-file.
TEST_F(BatchRunTest, AnSqtpRecordOnSomeIdWordsLeavesTheFilesOthersOff) {
  std::map<int, int> program = kProgram;
  for (int i = 0; i < 4; ++i) program[0x2000 + i] = 0x0007;
  const SqtpFile file = ParseSqtp(":04400000813F823F3B\n:00000001FF\n");
  ASSERT_EQ(file.error, "");
  ScriptedConsole console({""});
  BatchSetup setup = SetupFor(program);
  setup.serial_file = BatchSetup::SerialFile{"serials.num", "ab", file.records};
  EXPECT_EQ(RunBatch(console, std::move(setup)), 0);
  ExpectHolds(1, {{0x2000, 0x3F81}, {0x2001, 0x3F82}});
  const auto journal = JournalLines();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].value("ids").toArray(),
            (QJsonArray{"0x3F81", "0x3F82", "0xFFFF", "0xFFFF"}));
}

// Stops in every phase of a part's write; each time the part is off, its line says where, and a
// batch started again goes on with the next part and the next serial when a pulse was given.
TEST_F(BatchRunTest, AStopInTheMiddleOfAPartIsJournalledAndTheNextBatchGoesOn) {
  struct StopCase {
    int steps;  // progress steps of part 2 before the signal
    const char* phase;
    bool used;
  };
  // The run's set-up shows the bar at 0; the pre-write check moves it not at all, programming once
  // a word (after the word), the verify again from 0.
  for (const StopCase& c :
       {StopCase{1, "pre-write check", false}, StopCase{2, "programming", true},
        StopCase{1 + corvlink::kPic16c715.program_words + 3, "verifying", true}}) {
    SCOPED_TRACE(c.phase);
    parts_.clear();
    std::filesystem::remove(journal_path_);
    ScriptedConsole console({"", "", "", ""});
    console.stop_part = 2;
    console.stop_after_steps = c.steps;
    console.stop_with = SIGTERM;
    BatchSetup setup = SetupFor();
    setup.serials = Serials("ids", 10);
    EXPECT_EQ(RunBatch(console, setup), 128 + SIGTERM);
    EXPECT_EQ(console.asked, (std::vector<int>{1, 2}));
    auto journal = JournalLines();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1].value("outcome").toString(), "stopped");
    EXPECT_EQ(journal[1].value("signal").toString(), "SIGTERM");
    EXPECT_EQ(journal[1].value("phase").toString(), c.phase);
    EXPECT_EQ(journal[1].value("serial_used").toBool(), c.used);
    EXPECT_EQ(console.lines.back(),
              c.used ? "2 parts: 1 ok, 1 stopped (part 2: SIGTERM), serials 0x000A-0x000B"
                     : "2 parts: 1 ok, 1 stopped (part 2: SIGTERM), serial 0x000A");
    if (!c.used) {
      EXPECT_TRUE(Cells(2).empty());  // nothing programmed
    }

    ScriptedConsole again({""});
    BatchSetup resumed = SetupFor();
    resumed.serials = Serials("ids", std::nullopt);
    EXPECT_EQ(RunBatch(again, resumed), 0);
    EXPECT_EQ(again.asked, (std::vector<int>{3, 4}));
    journal = JournalLines();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[2].value("part").toInteger(), 3);
    const int next = c.used ? 12 : 11;
    EXPECT_EQ(journal[2].value("serial").toInteger(), next);
    ExpectHolds(3, {{0x2000, 0x3F80}, {0x2001, 0x3F80}, {0x2002, 0x3F80}, {0x2003, 0x3F80 | next}});
  }
}

TEST_F(BatchRunTest, AStopWhileWaitingForAPartEndsTheBatchWithItsSummary) {
  ScriptedConsole console({"", "", ""});
  console.stop_at_ask = 2;
  console.stop_with = SIGHUP;
  BatchSetup setup = SetupFor();
  setup.serials = Serials("ids", 1);
  EXPECT_EQ(RunBatch(console, setup), 128 + SIGHUP);
  EXPECT_EQ(console.asked, (std::vector<int>{1, 2}));
  EXPECT_EQ(JournalLines().size(), 1u);  // no line for a part never begun
  EXPECT_EQ(console.lines.back(), "1 part: 1 ok, serial 0x0001");
  ASSERT_FALSE(console.notes.empty());
  EXPECT_NE(console.notes.back().find("SIGHUP while waiting for part 2"), std::string::npos)
      << console.notes.back();
}

TEST_F(BatchRunTest, ASerialTheJournalUsedIsNeverGivenAgain) {
  {
    ScriptedConsole console({"", ""});
    BatchSetup setup = SetupFor();
    setup.serials = Serials("ids", 20, 5);  // 20, 25
    ASSERT_EQ(RunBatch(console, setup), 0);
  }
  struct ReuseCase {
    std::uint64_t start, step;
    const char* named;  // the serial the refusal names, or none when the batch may go on
  };
  for (const ReuseCase& c :
       {ReuseCase{20, 1, "0x0014"}, ReuseCase{5, 5, "0x0014"}, ReuseCase{21, 2, "0x0019"},
        ReuseCase{21, 5, nullptr}, ReuseCase{26, 1, nullptr}}) {
    SCOPED_TRACE(c.start);
    ScriptedConsole console({"q"});
    BatchSetup setup = SetupFor();
    setup.serials = Serials("ids", c.start, c.step);
    const int status = RunBatch(console, setup);
    if (c.named == nullptr) {
      EXPECT_EQ(status, 0);
      continue;
    }
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(console.asked.empty());
    ASSERT_FALSE(console.notes.empty());
    EXPECT_NE(console.notes.back().find(c.named), std::string::npos) << console.notes.back();
  }
  EXPECT_EQ(JournalLines().size(), 2u);
}

TEST_F(BatchRunTest, ABatchWhoseSerialsRunOutEndsBeforeThePartThatWouldGetNone) {
  ScriptedConsole console({"", "", "", ""});
  BatchSetup setup = SetupFor();
  setup.serials = Serials("ids", 0xFFFE);
  EXPECT_EQ(RunBatch(console, setup), 0);
  EXPECT_EQ(console.asked, (std::vector<int>{1, 2}));
  EXPECT_EQ(console.lines.back(), "2 parts: 2 ok, serials 0xFFFE-0xFFFF");
  ASSERT_FALSE(console.notes.empty());
  EXPECT_NE(console.notes.back().find("the batch ends"), std::string::npos) << console.notes.back();
  EXPECT_EQ(JournalLines().size(), 2u);
}

// Rs-Mode leaves the configuration word alone: the line says none was written, and a batch goes
// on after it; with the configuration bits ticked it is written and journalled.
TEST_F(BatchRunTest, TheJournalSaysWhetherTheConfigurationWordWasWritten) {
  struct ModeCase {
    bool rs_mode, config_bits;
    bool written;
  };
  for (const ModeCase& c :
       {ModeCase{true, false, false}, ModeCase{true, true, true}, ModeCase{false, false, true}}) {
    SCOPED_TRACE(testing::Message() << c.rs_mode << c.config_bits);
    parts_.clear();
    std::filesystem::remove(journal_path_);
    ScriptedConsole console({""});
    BatchSetup setup = SetupFor();
    setup.rs_mode = c.rs_mode;
    setup.config_bits = c.config_bits;
    EXPECT_EQ(RunBatch(console, setup), 0);
    ScriptedConsole again({""});
    EXPECT_EQ(RunBatch(again, SetupFor()), 0);  // goes on after it, the word written
    const auto journal = JournalLines();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].value("outcome").toString(), "ok");
    if (c.written) {
      EXPECT_EQ(journal[0].value("config").toString(), "0x3F32");
      EXPECT_EQ(Cells(1).at(0x2007) | 3, Parity(0x3F32) | 3);
    } else {
      ASSERT_TRUE(journal[0].contains("config"));
      EXPECT_TRUE(journal[0].value("config").isNull());
      EXPECT_EQ(Cells(1).count(0x2007), 0u);  // still erased
    }
    EXPECT_EQ(journal[1].value("part").toInteger(), 2);
    EXPECT_EQ(journal[1].value("config").toString(), "0x3F32");
  }
}

// A part begun and never ended gets its line from its note, with what that batch was writing:
// here no configuration word, although the batch that goes on writes one, and its ID words. The
// note a batch leaves while a part is written says the words that part gets.
TEST_F(BatchRunTest, APartNeverEndedIsJournalledWithTheWordsItsBatchWasWriting) {
  {
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(journal_path_, error));
    ASSERT_TRUE(journal.BeginPart(1, 5, "2026-12-20T17:40:20Z", std::nullopt,
                                  IdWords{0x0, 0x0, 0x0, 0x5}, error))
        << error;
  }
  ScriptedConsole console({""});
  BatchSetup setup = SetupFor();
  setup.serials = Serials("ids", std::nullopt);
  std::string note;  // as the part is written
  const PartDevice noting = [this, &note](int n) -> Device& {
    char bytes[1024];
    const ssize_t got =
        ::getxattr(journal_path_.c_str(), Journal::kNoteAttribute, bytes, sizeof bytes);
    note.assign(bytes, got > 0 ? static_cast<std::size_t>(got) : 0);
    return Part(n).device();
  };
  EXPECT_EQ(RunBatch(console, setup, noting), 0);
  const auto journal = JournalLines();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].value("outcome").toString(), "stopped");
  EXPECT_EQ(journal[0].value("phase").toString(), "unknown");
  EXPECT_TRUE(journal[0].value("config").isNull());
  EXPECT_EQ(journal[0].value("ids").toArray(),
            QJsonArray({"0x0000", "0x0000", "0x0000", "0x0005"}));
  EXPECT_EQ(journal[1].value("serial").toInteger(), 6);
  EXPECT_EQ(journal[1].value("config").toString(), "0x3F32");
  const QJsonArray ids{"0x3F80", "0x3F80", "0x3F80", "0x3F86"};
  EXPECT_EQ(journal[1].value("ids").toArray(), ids);
  const QJsonObject noted = QJsonDocument::fromJson(QByteArray::fromStdString(note)).object();
  EXPECT_EQ(noted.value("part").toInteger(), 2) << note;
  EXPECT_EQ(noted.value("config").toString(), "0x3F32") << note;
  EXPECT_EQ(noted.value("ids").toArray(), ids) << note;
}

// The part numbers end where a journal's do: the highest is written, and a line that the next
// batch could not read back never is: the batch ends before that part, untouched.
TEST_F(BatchRunTest, ThePartNumbersEndAtTheHighestAJournalHolds) {
  JournalEntry last;
  last.part = kLargestPart - 1;
  last.outcome = "ok";
  last.time = "2026-12-20T17:40:20Z";
  Spit(journal_path_, Journal::Line(last) + "\n");
  // One simulated part stands for the few parts numbered so high.
  const PartDevice one_part = [this](int) -> Device& { return Part(1).device(); };
  ScriptedConsole console({"", "", ""});
  EXPECT_EQ(RunBatch(console, SetupFor(), one_part), 0);
  EXPECT_EQ(console.asked, (std::vector<int>{kLargestPart}));
  auto journal = JournalLines();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[1].value("part").toInteger(), kLargestPart);
  ASSERT_FALSE(console.notes.empty());
  EXPECT_NE(console.notes.back().find("the batch ends"), std::string::npos) << console.notes.back();
  // The journal still reads back; a batch on it is refused before any part.
  ScriptedConsole again({"", ""});
  EXPECT_EQ(RunBatch(again, SetupFor(), one_part), 2);
  EXPECT_TRUE(again.asked.empty());
  ASSERT_FALSE(again.notes.empty());
  EXPECT_NE(again.notes.back().find("--journal"), std::string::npos) << again.notes.back();
  EXPECT_EQ(JournalLines().size(), 2u);
}

// A journal is read back up to a size: a batch whose journal has no room left for another part's
// line ends before that part, untouched, and a batch on such a journal is refused before any part;
// the journal still reads back.
TEST_F(BatchRunTest, AJournalWithoutRoomForAnotherLineEndsTheBatchBeforeThePart) {
  ScriptedConsole first({""});
  EXPECT_EQ(RunBatch(first, SetupFor()), 0);
  const auto one_line = static_cast<std::int64_t>(std::filesystem::file_size(journal_path_));
  // Room for part 2's line, not for part 3's.
  largest_journal_ = one_line + kRoomForAPartsLine + one_line / 2;
  ScriptedConsole console({"", "", ""});
  EXPECT_EQ(RunBatch(console, SetupFor()), 0);
  EXPECT_EQ(console.asked, (std::vector<int>{2}));
  ASSERT_EQ(JournalLines().size(), 2u);
  ASSERT_FALSE(console.notes.empty());
  EXPECT_NE(console.notes.back().find("before part 3"), std::string::npos) << console.notes.back();
  EXPECT_NE(console.notes.back().find("--journal"), std::string::npos) << console.notes.back();
  ScriptedConsole again({"", ""});
  EXPECT_EQ(RunBatch(again, SetupFor()), 2);
  EXPECT_TRUE(again.asked.empty());
  EXPECT_EQ(JournalLines().size(), 2u);
  EXPECT_LE(parts_.size(), 2u);  // part 3 never touched
}

TEST_F(BatchRunTest, UsageErrorsComeBeforeAnyPart) {
  // (A serial's table over the file's code is corvane-cli's to refuse: batch_plan_test.)
  struct UsageCase {
    const char* label;
    const char* layout;
    std::uint64_t start;
    const char* named;
  };
  for (const UsageCase& c :
       {UsageCase{"serial too wide", "ids", 0x10000, "0xFFFF"},
        UsageCase{"too wide for the table", "retlw:0x10:1", 0x100, "0x00FF"}}) {
    SCOPED_TRACE(c.label);
    ScriptedConsole console({""});
    BatchSetup setup = SetupFor(kProgram);
    setup.serials = Serials(c.layout, c.start);
    EXPECT_EQ(RunBatch(console, setup), 2);
    EXPECT_TRUE(console.asked.empty());
    ASSERT_FALSE(console.notes.empty());
    EXPECT_NE(console.notes.back().find(c.named), std::string::npos) << console.notes.back();
    EXPECT_FALSE(std::filesystem::exists(journal_path_));
    EXPECT_TRUE(parts_.empty());  // no part was reached
  }
}

// A file that does not load, or whose ID words the parts would take with one wider than 14 bits,
// fails every part alike: refused before the first, its line and cause in the note.
TEST_F(BatchRunTest, AFileThatCannotBeWrittenIsRefusedBeforeAnyPartWithItsLineAndCause) {
  std::map<int, int> wide_id = kProgram;
  wide_id[0x2000] = 0x8001;  // the fifth record
  struct FileCase {
    const char* label;
    std::string file;
    bool ids_from_file;
    const char* report;
    const char* note;
  };
  for (const FileCase& c :
       {FileCase{"a cut record", ":0200000001\r\n:00000001FF\r\n", false, "[ファイル異常 6]",
                 "1行目: レコードがバイト数より短くなっています"},
        FileCase{"an ID word too wide", HexOfWords(wide_id), true, "[14ビット超 5行目]",
                 "5行目: ID 語 2000h の値 8001h は 14 ビットを超えています"}}) {
    SCOPED_TRACE(c.label);
    ScriptedConsole console({""});
    BatchSetup setup = SetupFor();
    setup.file_bytes = c.file;
    setup.ids_from_file = c.ids_from_file;
    EXPECT_EQ(RunBatch(console, setup), 1);
    EXPECT_TRUE(console.asked.empty());
    EXPECT_EQ(console.lines, (std::vector<std::string>{"File Err Report", c.report}));
    EXPECT_EQ(console.notes, (std::vector<std::string>{c.note}));
    EXPECT_FALSE(std::filesystem::exists(journal_path_));
    EXPECT_TRUE(parts_.empty());
  }
  // Without --ids-from-file the ID words are not the parts': the batch goes on.
  ScriptedConsole console({""});
  BatchSetup setup = SetupFor();
  setup.file_bytes = HexOfWords(wide_id);
  EXPECT_EQ(RunBatch(console, setup), 0);
  EXPECT_EQ(console.asked, (std::vector<int>{1, 2}));
}

TEST_F(BatchRunTest, ABatchWithoutSerialsJournalsNullAndAJournalWithSerialsWantsThem) {
  ScriptedConsole console({""});
  EXPECT_EQ(RunBatch(console, SetupFor()), 0);
  ASSERT_EQ(JournalLines().size(), 1u);
  EXPECT_TRUE(JournalLines()[0].value("serial").isNull());
  EXPECT_TRUE(JournalLines()[0].value("ids").isNull());
  EXPECT_EQ(console.lines[0].rfind("part 1: serial none, ok, ", 0), 0u) << console.lines[0];

  std::filesystem::remove(journal_path_);
  ScriptedConsole with({""});
  BatchSetup setup = SetupFor();
  setup.serials = Serials("ids", 3);
  ASSERT_EQ(RunBatch(with, setup), 0);
  ScriptedConsole without({""});
  EXPECT_EQ(RunBatch(without, SetupFor()), 2);
  EXPECT_TRUE(without.asked.empty());
}

// An adapter with no part in it: the input line stays at one level. Read as a part that holds
// zeros, the pre-write check refuses it before any pulse; read as erased cells, the words never
// take and the serial is used up. Either way the batch goes on with the next part.
TEST_F(BatchRunTest, APartThatNeverAnswersIsToldAndTheBatchGoesOn) {
  struct SilentCase {
    const char* options;
    const char* outcome;
    bool used;
  };
  for (const SilentCase& c :
       {SilentCase{",input=1", "refused", false}, SilentCase{",input=0", "failed", true}}) {
    SCOPED_TRACE(c.options);
    parts_.clear();
    std::filesystem::remove(journal_path_);
    parts_.push_back(std::make_unique<TestPart>(c.options));
    ScriptedConsole console({"", ""});
    BatchSetup setup = SetupFor();
    setup.serials = Serials("ids", 1);
    EXPECT_EQ(RunBatch(console, setup), 1);
    const auto journal = JournalLines();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].value("outcome").toString(), c.outcome);
    EXPECT_EQ(journal[0].value("serial_used").toBool(), c.used);
    EXPECT_EQ(journal[0].value("pulses").toObject().value("count").toInt() > 0, c.used);
    EXPECT_EQ(journal[1].value("outcome").toString(), "ok");
    EXPECT_EQ(journal[1].value("serial").toInteger(), c.used ? 2 : 1);
  }
}

// An SQTP file's records go on the parts in the file's order; a record whose words a RETLW table's
// batch of the journal put on a part already is passed over, never given twice (its number there,
// most significant first, is 0x3412; the record's, least significant first, 0x1234); a record on
// the ID words programs them.
TEST_F(BatchRunTest, SqtpRecordsPassOverSerialsTheJournalUsed) {
  {
    ScriptedConsole console({""});
    BatchSetup setup = SetupFor();
    setup.serials = Serials("retlw:0x400:2", 0x3412);
    EXPECT_EQ(RunBatch(console, std::move(setup)), 0);
    ExpectHolds(1, {{0x400, 0x3434}, {0x401, 0x3412}});
  }
  const SqtpFile file = ParseSqtp(
      ":040800003434123446\n"  // 0x3434 0x3412: put on part 1 by the batch above
      ":040800003534123445\n"  // 0x1235
      ":08400000813F823F833F843FB2\n"
      ":00000001FF\n");
  ASSERT_EQ(file.error, "");
  ScriptedConsole console({"", "", ""});
  BatchSetup setup = SetupFor();
  setup.serial_file = BatchSetup::SerialFile{"serials.num", "ab", file.records};
  EXPECT_EQ(RunBatch(console, std::move(setup)), 0);
  ExpectHolds(2, {{0x400, 0x3435}, {0x401, 0x3412}});
  ExpectHolds(3, {{0x2000, 0x3F81}, {0x2001, 0x3F82}, {0x2002, 0x3F83}, {0x2003, 0x3F84}});
  const auto journal = JournalLines();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[1].value("serial").toInteger(), 0x1235);
  EXPECT_EQ(journal[1].value("serial_line").toInteger(), 2);
  EXPECT_EQ(journal[1].value("serial_source_sha256").toString(), "ab");
  EXPECT_TRUE(journal[2].value("serial").isNull());
  EXPECT_EQ(journal[2].value("serial_line").toInteger(), 3);
  EXPECT_EQ(journal[2].value("ids").toArray(),
            (QJsonArray{"0x3F81", "0x3F82", "0x3F83", "0x3F84"}));
  // The records ran out: the batch ended before a fourth part.
  EXPECT_EQ(console.asked, (std::vector<int>{2, 3}));
  // A RETLW table's batch that would put record 2's words on a part again (0x1235 least
  // significant first) is refused before its first part; so is one of the ID words' record.
  for (const auto& [layout, lsb, start] :
       {std::tuple{"retlw:0x400:2", true, 0x1235}, std::tuple{"retlw:0x400:2", false, 0x3512},
        std::tuple{"ids", false, 0x1234}}) {
    ScriptedConsole again({""});
    BatchSetup table = SetupFor();
    table.serials = Serials(layout, start);
    table.serials->layout.lsb_first = lsb;
    EXPECT_EQ(RunBatch(again, std::move(table)), kExitUsage) << layout;
    EXPECT_TRUE(again.asked.empty()) << layout;
  }
  EXPECT_EQ(JournalLines().size(), 3u);
}

// The pulse watch: parts whose simulated pulses are stretched (stretch=US: the part's own account
// of each pulse, 100 us of count at a set TimingCount, or none at 0, and the stretch). A part above
// the bound says so on its line and in its journal line, with the advice on stderr; one at the
// bound or below says nothing. The journal's older lines, without the key, read as before, and the
// batch goes on after them.
TEST_F(BatchRunTest, APartWhoseLongestPulsePassedTheBoundIsFlaggedOnItsLineAndInTheJournal) {
  Spit(journal_path_,
       R"({"time":"2026-12-20T17:40:12Z","part":1,"serial":null,"serial_used":false,)"
       R"("file":"prog.hex","sha256":"","config":"0x3F32","ids":null,"outcome":"ok",)"
       R"("seconds":1.0,"pulses":{"count":5},"bit_wait_us":10})"
       "\n");
  struct StretchCase {
    const char* options;
    const char* note;  // after "ok" on the part's line; empty: none
  };
  const StretchCase cases[] = {{",stretch=900", ""},
                               {",stretch=4100", ", pulses stretched: longest 4.1 ms"},
                               {",stretch=1000", ""},
                               {",stretch=1001", ", pulses stretched: longest 1.0 ms"}};
  parts_.push_back(std::make_unique<TestPart>());  // part 1, in the journal already
  for (const StretchCase& c : cases) parts_.push_back(std::make_unique<TestPart>(c.options));
  ScriptedConsole console({"", "", "", ""});
  BatchSetup setup = SetupFor();
  setup.pulse_warn_us = 1000;
  EXPECT_EQ(RunBatch(console, std::move(setup)), 0);
  ASSERT_EQ(console.lines.size(), 5u);
  const auto journal = JournalLines();
  ASSERT_EQ(journal.size(), 5u);
  int advised = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].options);
    const std::string line = console.lines[i];
    const std::string expected_start =
        "part " + std::to_string(i + 2) + ": serial none, ok" + cases[i].note + ", ";
    EXPECT_EQ(line.rfind(expected_start, 0), 0u) << line;
    const QJsonObject& entry = journal[i + 1];
    EXPECT_EQ(entry.value("part").toInt(), static_cast<int>(i) + 2);
    EXPECT_EQ(entry.value("outcome").toString(), "ok");
    const bool flagged = *cases[i].note != '\0';
    EXPECT_EQ(entry.contains("pulse_warning"), flagged);
    if (flagged) {
      const QJsonObject warning = entry.value("pulse_warning").toObject();
      EXPECT_EQ(warning.value("bound_us").toInt(), 1000);
      EXPECT_EQ(warning.value("longest_us").toDouble(),
                entry.value("pulses").toObject().value("longest_us").toDouble());
      ++advised;
    }
    ExpectHolds(static_cast<int>(i) + 2, {});
  }
  EXPECT_EQ(journal[2].value("pulse_warning").toObject().value("longest_us").toDouble(), 4100.0);
  int notes = 0;
  for (const std::string& note : console.notes) {
    if (note.find("programming pulses stretched: the longest lasted ") == std::string::npos) {
      continue;
    }
    EXPECT_NE(note.find("more than the 1000 us"), std::string::npos) << note;
    EXPECT_NE(note.find("quiet machine"), std::string::npos) << note;
    EXPECT_NE(note.find("USB FTDI cable"), std::string::npos) << note;
    ++notes;
  }
  EXPECT_EQ(notes, advised);
  EXPECT_EQ(notes, 2);
  EXPECT_EQ(console.lines.back(), "4 parts: 4 ok");
}

// Not timed (a simulated part that only counts its waits, as the command-line tool tells the
// batch), a stretched part's widths say nothing to the watch: its line and journal keep quiet.
TEST_F(BatchRunTest, PulsesThatWereNotTimedAreNeverFlagged) {
  parts_.push_back(std::make_unique<TestPart>(",stretch=4100"));
  ScriptedConsole console({""});
  BatchSetup setup = SetupFor();
  setup.pulses_timed = false;
  EXPECT_EQ(RunBatch(console, std::move(setup)), 0);
  const auto journal = JournalLines();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_FALSE(journal[0].contains("pulse_warning"));
  EXPECT_FALSE(journal[0].value("pulses").toObject().contains("longest_us"));
  EXPECT_EQ(console.lines[0].find("stretched"), std::string::npos) << console.lines[0];
}

// A journal that other stations share, in memory: their parts are lines given beforehand, and
// each claim sees them with every part this batch took.
class SharedJournal final : public JournalStore {
 public:
  explicit SharedJournal(std::vector<JournalEntry> others) : lines_(std::move(others)) {
    std::string why;
    EXPECT_TRUE(Journal::ReadHistory(Text(), history_, why)) << why;
  }
  const JournalHistory& history() const override { return history_; }
  const std::string& path() const override { return name_; }
  bool existed() const override { return !lines_.empty(); }
  bool HasRoomForAPart(std::string&) const override { return true; }
  bool Begin(std::string&) override { return true; }
  bool SharesSerials() const override { return true; }
  ClaimResult ClaimPart(const SerialChooser& choose, const ClaimContext& context) override {
    ClaimResult result;
    JournalHistory in_use;
    std::string why;
    EXPECT_TRUE(Journal::ReadHistory(Text(), in_use, why)) << why;
    const auto claimed = choose(in_use);
    if (!claimed) {
      result.status = ClaimResult::Status::kNoneLeft;
      return result;
    }
    JournalEntry pending;
    pending.part = in_use.last_part + 1;
    pending.serial = claimed->serial;
    pending.serial_used = true;
    pending.serial_record = claimed->record;
    pending.file = context.file;
    pending.outcome = "stopped";
    lines_.push_back(pending);
    result.status = ClaimResult::Status::kClaimed;
    result.part = pending.part;
    result.claimed = *claimed;
    return result;
  }
  bool BeginPart(int part, std::optional<std::uint64_t>, const std::string&,
                 std::optional<std::int32_t>, const std::optional<IdWords>&,
                 const std::optional<SerialRecord>&, std::optional<int>, std::string&) override {
    return part == lines_.back().part;
  }
  bool Append(JournalEntry entry, std::string&) override {
    for (JournalEntry& line : lines_) {
      if (line.part == entry.part) line = entry;
    }
    return true;
  }
  std::vector<std::pair<int, std::uint64_t>> Ours(int after) const {
    std::vector<std::pair<int, std::uint64_t>> ours;
    for (const JournalEntry& line : lines_) {
      if (line.part > after && line.serial_used) ours.emplace_back(line.part, *line.serial);
    }
    return ours;
  }

 private:
  std::string Text() const {
    std::string text;
    for (const JournalEntry& line : lines_) text += Journal::Line(line) + "\n";
    return text;
  }
  std::vector<JournalEntry> lines_;
  JournalHistory history_;
  std::string name_ = "postgresql://line@db/parts";
};

JournalEntry OtherStations(int part, std::uint64_t serial, bool used = true) {
  JournalEntry e;
  e.part = part;
  e.serial = serial;
  e.serial_used = used;
  e.outcome = used ? "ok" : "refused";
  return e;
}

TEST_F(BatchRunTest, OnASharedJournalEachPartTakesTheLeastSerialNoOtherPartHolds) {
  const struct {
    const char* name;
    std::optional<std::uint64_t> start;
    std::uint64_t step;
    std::vector<JournalEntry> others;
    std::vector<std::uint64_t> ours;
  } kCases[] = {
      {"from --serial, past the used ones",
       0x10,
       1,
       {OtherStations(1, 0x10), OtherStations(2, 0x12)},
       {0x11, 0x13, 0x14}},
      {"without --serial, after the highest, a serial given back there taken",
       std::nullopt,
       1,
       {OtherStations(1, 0x10), OtherStations(2, 0x12), OtherStations(3, 0x13, false)},
       {0x13, 0x14, 0x15}},
      {"in steps",
       0x10,
       2,
       {OtherStations(1, 0x10), OtherStations(2, 0x11), OtherStations(3, 0x14)},
       {0x12, 0x16, 0x18}},
      {"a used serial off the steps does not count",
       0x20,
       4,
       {OtherStations(1, 0x22)},
       {0x20, 0x24, 0x28}},
      {"the first of an empty journal", std::nullopt, 1, {}, {1, 2, 3}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    parts_.clear();
    ScriptedConsole console({"", "", "", "q"});
    BatchSetup setup = SetupFor();
    setup.serials = Serials("ids", c.start, c.step);
    SharedJournal journal(c.others);
    BatchRun batch(console, journal, std::move(setup), Devices());
    EXPECT_EQ(batch.Run(), 0);
    const int after = static_cast<int>(c.others.size());
    std::vector<std::pair<int, std::uint64_t>> expected;
    for (std::size_t i = 0; i < c.ours.size(); ++i) {
      expected.emplace_back(after + 1 + static_cast<int>(i), c.ours[i]);
    }
    EXPECT_EQ(journal.Ours(after), expected);
    for (const auto& [part, serial] : expected) {
      ExpectHolds(part, {{0x2000, 0x3F80 | static_cast<int>(serial >> 12)},
                         {0x2001, 0x3F80 | static_cast<int>((serial >> 8) & 0xF)},
                         {0x2002, 0x3F80 | static_cast<int>((serial >> 4) & 0xF)},
                         {0x2003, 0x3F80 | static_cast<int>(serial & 0xF)}});
    }
  }
}

TEST_F(BatchRunTest, ASharedRangeThatRunsOutEndsTheBatchBeforeTheNextPart) {
  ScriptedConsole console({"", "", ""});
  BatchSetup setup = SetupFor();
  setup.serials = Serials("ids", 0xFFFD);
  SharedJournal journal({OtherStations(1, 0xFFFE)});
  BatchRun batch(console, journal, std::move(setup), Devices());
  EXPECT_EQ(batch.Run(), 0);
  EXPECT_EQ(journal.Ours(1),
            (std::vector<std::pair<int, std::uint64_t>>{{2, 0xFFFD}, {3, 0xFFFF}}));
  ASSERT_FALSE(console.notes.empty());
  EXPECT_NE(console.notes.back().find("every serial of the range is in use"), std::string::npos)
      << console.notes.back();
}

// Several sockets: each set asked for once and written at once, each part through its socket's
// own device on a thread of its own, told and journaled in socket order with its socket; a part
// refused in one socket gives its serial to the next set's first part, the others go on.
TEST_F(BatchRunTest, SeveralSocketsWriteASetAtOnceAndGiveSerialsInSocketOrder) {
  Preset(2, {{3, Parity(0x0123)}});  // socket 2's first part holds another program's word
  ScriptedConsole console({"", "3 1", "4", "q"});
  BatchSetup setup = SetupFor();
  setup.serials = Serials("ids", 0x20);
  Journal journal;
  std::string error;
  ASSERT_TRUE(journal.Open(journal_path_, error)) << error;
  std::vector<int> sockets_of_parts;
  BatchRun batch(console, journal, std::move(setup), Devices());
  batch.SetSockets({kPort, kPort, kPort}, [&](int socket, int n) -> Device& {
    sockets_of_parts.push_back(socket);
    return Part(n).device();
  });
  EXPECT_EQ(batch.Run(), 1);
  EXPECT_EQ(console.asked, (std::vector<int>{1, 4, 6, 6}));  // "4" names no socket: asked again
  EXPECT_EQ(sockets_of_parts, (std::vector<int>{1, 2, 3, 1, 3}));
  const auto ids = [](int serial) {
    return std::map<int, int>{{0x2000, 0x3F80 | serial >> 12},
                              {0x2001, 0x3F80 | ((serial >> 8) & 0xF)},
                              {0x2002, 0x3F80 | ((serial >> 4) & 0xF)},
                              {0x2003, 0x3F80 | (serial & 0xF)}};
  };
  ExpectHolds(1, ids(0x20));
  EXPECT_EQ(Cells(2), (std::map<int, int>{{3, Parity(0x0123)}}));  // no pulse: as it was
  ExpectHolds(3, ids(0x22));
  ExpectHolds(4, ids(0x21));  // the serial part 2 gave back
  ExpectHolds(5, ids(0x23));
  const auto lines = JournalLines();
  ASSERT_EQ(lines.size(), 5u);
  const std::vector<std::tuple<int, int, int, bool>> expected = {{1, 1, 0x20, true},
                                                                 {2, 2, 0x21, false},
                                                                 {3, 3, 0x22, true},
                                                                 {4, 1, 0x21, true},
                                                                 {5, 3, 0x23, true}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& [part, socket, serial, used] = expected[i];
    EXPECT_EQ(lines[i].value("part").toInt(), part);
    EXPECT_EQ(lines[i].value("socket").toInt(), socket) << part;
    EXPECT_EQ(lines[i].value("serial").toInteger(), serial) << part;
    EXPECT_EQ(lines[i].value("serial_used").toBool(), used) << part;
  }
  EXPECT_EQ(console.lines[0].rfind("part 1, socket 1: serial 0x0020, ok, ", 0), 0u);
  EXPECT_EQ(console.lines[1].rfind("part 2, socket 2: serial 0x0021 (given back), refused, ", 0),
            0u)
      << console.lines[1];
  EXPECT_EQ(console.lines.back(),
            "5 parts: 4 ok, 1 refused (part 2: Write Err Report), serials 0x0020-0x0023");
  EXPECT_NE(std::find_if(console.notes.begin(), console.notes.end(),
                         [](const std::string& note) {
                           return note.find("\"4\" names no socket") != std::string::npos;
                         }),
            console.notes.end());
}

}  // namespace
}  // namespace corvane
