// The desktop program's record of every part: each write, verify and read appended as a line of
// the batch's journal (journal.h: the file and its SHA-256, the configuration word and where it
// came from, the ID words, the outcome, the report lines, the checksum, the pulse figures), and
// the count of parts written and failed since the program started.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checksum.h"
#include "journal.h"
#include "part_choice.h"
#include "run_view.h"

namespace corvane {

enum class RunKind { kWrite, kVerify, kRead };

// One run as the desktop program saw it end.
struct DesktopRun {
  RunKind kind = RunKind::kWrite;
  std::string time;  // when it began, as UtcTimeNow gives it
  double seconds = 0;
  std::string file;  // the program file written or verified, or the file a read was saved to
  std::int32_t config = 0;
  std::string config_source;  // "file", "editor", "default", "part" (a read)
  std::optional<std::array<std::int32_t, corvlink::kIdWords>> ids;
  RunOutcome outcome = RunOutcome::kNotRun;
  bool refused = false;             // ended before the first pulse (the pre-write check, the port)
  std::vector<std::string> report;  // heading and report line
  std::string detail;
  PulseFigures pulses;
  std::optional<DeviceChecksum> checksum;
};

const char* RunKindName(RunKind kind);
// The journal's outcome word: "ok", "failed", "refused", "stopped".
std::string OutcomeName(const DesktopRun& run);

// The run's journal line as entry `part`; `sha256` of the file's bytes (empty when unread).
JournalEntry DesktopEntry(const DesktopRun& run, int part, const std::string& sha256);

// The journal file in the user's data folder: journal.jsonl.
std::string DesktopJournalPath(const std::string& data_folder);

class DesktopJournal {
 public:
  // Opens (or prepares to make) the journal at `path` as the batch opens its own: never through a
  // symbolic link, only a regular file, held for this process alone; its folder is made (0700)
  // when missing. False, with why.
  bool Open(const std::string& path, std::string& error);
  bool is_open() const { return open_; }
  const std::string& path() const { return journal_.path(); }

  // Appends the run's line, flushed to the disk. The file is read once for its SHA-256.
  bool Record(const DesktopRun& run, std::string& error);

 private:
  Journal journal_;
  bool open_ = false;
  int next_part_ = 1;
};

// Parts written and failed since the program started: a write that ended Ok is a part written,
// a write or verify that did not is a part failed (a read counts as neither).
struct PartCounts {
  int written = 0;
  int failed = 0;
  void Count(const DesktopRun& run);
};

}  // namespace corvane
