// The desktop program's journal: a line per run in the batch's form with the desktop's own keys,
// opened as the batch opens its journal, numbered on after an earlier run's lines; the counts of
// parts written and failed.
#include "desktop_journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"

namespace corvane {
namespace {

std::vector<QJsonObject> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<QJsonObject> lines;
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
  }
  return lines;
}

DesktopRun AWrite(const std::string& file, RunOutcome outcome) {
  DesktopRun run;
  run.kind = RunKind::kWrite;
  run.time = "2027-01-01T02:00:00Z";
  run.file = file;
  run.config = 0x3F75;
  run.config_source = "file";
  run.outcome = outcome;
  run.report = {"Verify Err Report", "[0011h]-[2805h - 2005h]"};
  run.pulses.count = 12;
  DeviceChecksum checksum;
  checksum.value = 0x03CD;
  run.checksum = checksum;
  return run;
}

TEST(DesktopJournal, EachRunIsALineWithItsFileHashWordOutcomeAndChecksum) {
  const corvane_tests::TempFolder folder("desktop-journal");
  const std::string program = folder / "p.hex";
  std::ofstream(program) << ":00000001FF\n";
  // The folder of the journal is made, for the user alone.
  const std::string path = DesktopJournalPath(folder / "data/Corvane");
  DesktopJournal journal;
  std::string error;
  ASSERT_TRUE(journal.Open(path, error)) << error;
  ASSERT_TRUE(journal.Record(AWrite(program, RunOutcome::kSucceeded), error)) << error;
  DesktopRun verify = AWrite(program, RunOutcome::kFailed);
  verify.kind = RunKind::kVerify;
  verify.checksum->code_protected = true;
  ASSERT_TRUE(journal.Record(verify, error)) << error;
  EXPECT_EQ(
      std::filesystem::status(folder / "data/Corvane").permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_all);

  const auto lines = Lines(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].value("part").toInt(), 1);
  EXPECT_EQ(lines[0].value("operation").toString(), "write");
  EXPECT_EQ(lines[0].value("outcome").toString(), "ok");
  EXPECT_EQ(lines[0].value("file").toString().toStdString(), program);
  // SHA-256 of ":00000001FF\n".
  EXPECT_EQ(lines[0].value("sha256").toString().toStdString(), Sha256Hex(":00000001FF\n"));
  EXPECT_EQ(lines[0].value("config").toString(), "0x3F75");
  EXPECT_EQ(lines[0].value("config_source").toString(), "file");
  EXPECT_EQ(lines[0].value("checksum").toString(), "0x03CD");
  EXPECT_TRUE(lines[0].value("report").isUndefined());  // an ok part's report is its name alone
  EXPECT_EQ(lines[0].value("pulses").toObject().value("count").toInt(), 12);
  EXPECT_EQ(lines[1].value("part").toInt(), 2);
  EXPECT_EQ(lines[1].value("operation").toString(), "verify");
  EXPECT_EQ(lines[1].value("outcome").toString(), "failed");
  EXPECT_EQ(lines[1].value("report").toArray().at(1).toString(), "[0011h]-[2805h - 2005h]");
  EXPECT_EQ(lines[1].value("checksum_cp").toString(), "0x03CD");
  EXPECT_TRUE(lines[1].value("checksum").isUndefined());
}

// A write whose longest pulse passed the write report's bound is journaled with pulse_warning, as
// a batch's part is; one within it, or whose pulses were not timed, without.
TEST(DesktopJournal, AWriteWhosePulsesStretchedSaysSo) {
  struct Case {
    bool timed;
    double longest_us;
    bool warned;
  };
  for (const Case& c :
       {Case{true, 4200.0, true}, Case{true, 1000.0, false}, Case{false, 4200.0, false}}) {
    SCOPED_TRACE(std::to_string(c.longest_us) + (c.timed ? " timed" : " not timed"));
    DesktopRun run = AWrite("p.hex", RunOutcome::kSucceeded);
    run.pulses.timed = c.timed;
    run.pulses.shortest_us = run.pulses.median_us = run.pulses.p99_us = 100.0;
    run.pulses.longest_us = c.longest_us;
    const JournalEntry entry = DesktopEntry(run, 1, "");
    EXPECT_EQ(entry.pulse_warning, c.warned ? std::optional<int>(1000) : std::nullopt);
    const QJsonObject line =
        QJsonDocument::fromJson(QByteArray::fromStdString(Journal::Line(entry))).object();
    EXPECT_EQ(line.contains("pulse_warning"), c.warned);
    if (c.warned) {
      EXPECT_EQ(line.value("pulse_warning").toObject().value("longest_us").toDouble(), 4200.0);
      EXPECT_EQ(line.value("pulse_warning").toObject().value("bound_us").toInt(), 1000);
    }
  }
}

TEST(DesktopJournal, AProgramStartedAgainNumbersOnAndALinkIsRefused) {
  const corvane_tests::TempFolder folder("desktop-journal");
  const std::string path = folder / "journal.jsonl";
  std::string error;
  {
    DesktopJournal journal;
    ASSERT_TRUE(journal.Open(path, error)) << error;
    ASSERT_TRUE(journal.Record(AWrite(folder / "missing.hex", RunOutcome::kSucceeded), error));
  }
  {
    DesktopJournal journal;
    ASSERT_TRUE(journal.Open(path, error)) << error;
    ASSERT_TRUE(journal.Record(AWrite(folder / "missing.hex", RunOutcome::kInterrupted), error));
  }
  const auto lines = Lines(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].value("part").toInt(), 2);
  EXPECT_EQ(lines[1].value("outcome").toString(), "stopped");
  EXPECT_EQ(lines[1].value("sha256").toString(), "");  // a file that cannot be read has none

  const std::string link = folder / "link.jsonl";
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  DesktopJournal through_link;
  EXPECT_FALSE(through_link.Open(link, error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  EXPECT_FALSE(through_link.Record(AWrite(path, RunOutcome::kSucceeded), error));
  EXPECT_EQ(Lines(path).size(), 2u);
}

TEST(DesktopJournal, CountsPartsWrittenAndFailed) {
  const struct {
    RunKind kind;
    RunOutcome outcome;
    int written, failed;
  } cases[] = {
      {RunKind::kWrite, RunOutcome::kSucceeded, 1, 0},
      {RunKind::kWrite, RunOutcome::kFailed, 0, 1},
      {RunKind::kWrite, RunOutcome::kInterrupted, 0, 1},
      {RunKind::kWrite, RunOutcome::kPortError, 0, 1},
      {RunKind::kWrite, RunOutcome::kNotRun, 0, 0},
      {RunKind::kVerify, RunOutcome::kSucceeded, 0, 0},
      {RunKind::kVerify, RunOutcome::kFailed, 0, 1},
      {RunKind::kRead, RunOutcome::kFailed, 0, 0},
  };
  for (const auto& c : cases) {
    PartCounts counts;
    DesktopRun run;
    run.kind = c.kind;
    run.outcome = c.outcome;
    counts.Count(run);
    EXPECT_EQ(counts.written, c.written) << RunKindName(c.kind) << static_cast<int>(c.outcome);
    EXPECT_EQ(counts.failed, c.failed) << RunKindName(c.kind) << static_cast<int>(c.outcome);
  }
  DesktopRun refused;
  refused.outcome = RunOutcome::kFailed;
  refused.refused = true;
  EXPECT_EQ(OutcomeName(refused), "refused");
}

}  // namespace
}  // namespace corvane
