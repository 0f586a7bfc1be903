// A batch's journal: one JSON object per part on a line of its own (JSON Lines), appended and
// flushed to the disk before the next part is asked for, so that after any end (a signal, a power
// loss) it says which part got which serial and how it ended. A batch started again on it goes on
// after its last part and its last used serial.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "part_description.h"

namespace corvane {

// The programming pulses of one part, as the library measured them.
struct PulseFigures {
  int count = 0;
  bool timed = false;  // a simulated part that only counts its waits gives no widths
  double shortest_us = 0, median_us = 0, p99_us = 0, longest_us = 0;
};

struct JournalEntry {
  std::string time;  // when the part's write began, UTC, ISO 8601 ("2026-12-20T17:40:12Z")
  int part = 0;      // 1, 2, ... across every run of the batch on this journal
  std::optional<std::uint64_t> serial;
  // A programming pulse was given with the serial: it is never given again. A part refused before
  // its first pulse gives its serial back.
  bool serial_used = false;
  std::string file;    // the program file as given
  std::string sha256;  // of its bytes, lower-case hex
  std::int32_t config = 0;
  std::optional<std::array<std::int32_t, corvlink::kPart.id_count>> ids;  // the ID words, if any
  std::string outcome;              // "ok", "refused", "failed", "stopped"
  std::vector<std::string> report;  // the run's report lines, when not ok
  std::string detail;               // the detail behind the report, if any
  std::string signal;               // "stopped": the signal ("SIGINT") ...
  std::string phase;                // ... where the run was ("programming") ...
  std::optional<int> stop_word;     // ... and the word that was next
  double seconds = 0;
  PulseFigures pulses;
  int bit_wait_us = 0;
  // The journal's line before this one was cut (a power loss as it was written) and is kept.
  bool after_cut_line = false;
  // Keys a program adds beside the batch's own, each with a text value (the desktop program's
  // "operation", "checksum", "config_source").
  std::vector<std::pair<std::string, std::string>> extra;
};

// What an existing journal holds, as far as a batch that goes on needs it.
struct JournalHistory {
  int lines = 0;      // whole lines, each a part
  int last_part = 0;  // the highest part number
  // Serials used up, in the order of the journal; a cut last line's serial, when it can still be
  // read, among them: it may have been programmed.
  std::vector<std::uint64_t> used_serials;
  std::optional<std::uint64_t> last_used_serial;
  // The last line's serial when it gave it back (refused before its first pulse).
  std::optional<std::uint64_t> given_back_serial;
  bool any_serial = false;  // some line gives a serial
  std::string last_sha256;  // the last line's file hash
  // The last line was cut (no line end, no whole object): kept, not counted.
  bool cut_last_line = false;
  std::optional<std::uint64_t> cut_serial;  // the serial the cut line still shows
  bool ends_without_line_end = false;       // a whole last line without its line end
  // A part that was begun and has no line: the batch ended during it without a word (a power
  // loss, a kill). Its serial, if it had one, is among the used ones: it may have been programmed.
  std::optional<int> unfinished_part;
  std::optional<std::uint64_t> unfinished_serial;
  std::string unfinished_time;
};

class Journal {
 public:
  Journal() = default;
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Reads the journal at `path` (none there: a new, empty one) and holds it for this process
  // alone (a second batch on it is refused). False, with why in `error`, when it is no regular
  // file, cannot be read, is held by another batch, or is not a journal of JSON Lines; the file is
  // left as it is. Nothing is made before Append.
  bool Open(const std::string& path, std::string& error);

  const JournalHistory& history() const { return history_; }
  const std::string& path() const { return path_; }
  bool existed() const { return existed_; }

  // Makes a new journal (an existing one is open already), before the first part is asked for.
  bool Begin(std::string& error);

  // Notes on the disk, before the part is touched, that part `part` begins with `serial`: a batch
  // that ends during the part without a word (a power loss, a kill) leaves the note, and the
  // next batch on the journal writes the part's line from it and never gives its serial again.
  // The note is a file of its own beside the journal (NotePath), removed by the part's Append.
  bool BeginPart(int part, std::optional<std::uint64_t> serial, const std::string& time,
                 std::string& error);

  // Appends one line and flushes it to the disk (fsync; a new journal's folder too), then
  // removes the note of the part in progress. False, with why, when it could not be written whole.
  bool Append(JournalEntry entry, std::string& error);

  // The note of the part in progress: JOURNAL.part.
  static std::string NotePath(const std::string& journal_path);

  // The entry's line as the journal holds it, without the line end.
  static std::string Line(const JournalEntry& entry);

  // What the text of an existing journal holds; false, with why, when it is not a journal.
  static bool ReadHistory(const std::string& text, JournalHistory& history, std::string& error);

 private:
  bool Create(std::string& error);
  void ReadNote();
  void RemoveNote();

  std::string path_;
  int fd_ = -1;
  bool existed_ = false;
  bool first_append_ = true;
  JournalHistory history_;
};

// The journal's default: STEM.journal.jsonl beside the program file.
std::string DefaultJournalPath(const std::string& program_file);

// The current time, UTC, as the journal gives it.
std::string UtcTimeNow();

// SHA-256 of `bytes` in lower-case hex.
std::string Sha256Hex(const std::string& bytes);

}  // namespace corvane
