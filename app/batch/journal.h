// A batch's journal: one JSON object per part on a line of its own (JSON Lines), appended and
// flushed to the disk before the next part is asked for, so that after any end (a signal, a power
// loss) it says which part got which serial and how it ended. A batch started again on it goes on
// after its last part and its last used serial.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "part_description.h"

namespace corvane {

// The highest part number a journal holds. A batch that reaches it ends before the next part: a
// line it could not read back is never written.
inline constexpr int kLargestPart = 1000000000;
// The largest journal a batch reads back (a line is some 600 bytes: some 400000 parts), and the
// room kept for each part's line: a batch whose journal has less room left ends before the next
// part, so that no line is written that would make the journal one the next batch refuses.
inline constexpr std::int64_t kLargestJournalBytes = std::int64_t{256} << 20;
inline constexpr std::int64_t kRoomForAPartsLine = std::int64_t{1} << 20;

// The most parts a batch has in progress at once (one in each socket): the journal's note of the
// parts in progress holds one line for each.
inline constexpr int kMostPartsInProgress = 8;

// The four ID words of a part.
using IdWords = std::array<std::int32_t, corvlink::kIdWords>;

// What the line of a part that was begun and never ended says of it (a power loss, a kill).
inline constexpr char kUnfinishedPartDetail[] =
    "the batch ended during this part without a word (a power loss or a kill): the part may be "
    "partly programmed and was not verified";

// The programming pulses of one part, as the library measured them.
struct PulseFigures {
  int count = 0;
  bool timed = false;  // a simulated part that only counts its waits gives no widths
  double shortest_us = 0, median_us = 0, p99_us = 0, longest_us = 0;
};

// Where a part's serial lies and, for a serial from an SQTP file, which record gave it: the words
// the part is to get, so that the used serials can be written out again as an SQTP file.
struct SerialRecord {
  std::optional<int> line;    // the SQTP file's line that holds the record
  std::string source_sha256;  // that file's SHA-256 (empty: not known)
  int address = 0;            // the first word's address
  std::vector<std::int32_t> words;
  bool operator==(const SerialRecord&) const = default;
};

struct JournalEntry {
  std::string time;  // when the part's write began, UTC, ISO 8601 ("2026-12-20T17:40:12Z")
  int part = 0;      // 1, 2, ... across every run of the batch on this journal
  std::optional<std::uint64_t> serial;
  // The socket the part was in, 1, 2, ... in the order the batch was given them; none in a batch
  // of one socket.
  std::optional<int> socket;
  // A programming pulse was given with the serial: it is never given again. A part refused before
  // its first pulse gives its serial back.
  bool serial_used = false;
  std::string file;                           // the program file as given
  std::string sha256;                         // of its bytes, lower-case hex
  std::optional<std::int32_t> config;         // the configuration word programmed; none in Rs-Mode
  std::optional<IdWords> ids;                 // the ID words programmed, if any
  std::optional<SerialRecord> serial_record;  // the serial's words, when the part has a serial
  std::string outcome;                        // "ok", "refused", "failed", "stopped"
  std::vector<std::string> report;            // the run's report lines, when not ok
  std::string detail;                         // the detail behind the report, if any
  std::string signal;                         // "stopped": the signal ("SIGINT") ...
  std::string phase;                          // ... where the run was ("programming") ...
  std::optional<int> stop_word;               // ... and the word that was next
  double seconds = 0;
  PulseFigures pulses;
  // The pulse watch's bound (pulse_watch.h) when the longest pulse passed it: the line then says
  // "pulse_warning" with the longest pulse and the bound. Lines without it read as before.
  std::optional<int> pulse_warning;
  int bit_wait_us = 0;
  // The journal's line before this one was cut (a power loss as it was written) and is kept.
  bool after_cut_line = false;
  // Keys a program adds beside the batch's own, each with a text value (the desktop program's
  // "operation", "checksum", "config_source").
  std::vector<std::pair<std::string, std::string>> extra;
};

// A part that was begun and has no line, as the journal's note tells it.
struct UnfinishedPart {
  int part = 0;
  std::optional<int> socket;
  std::optional<std::uint64_t> serial;
  std::string time;
  bool config_noted = false;
  std::optional<std::int32_t> config;
  bool ids_noted = false;
  std::optional<IdWords> ids;
  std::optional<SerialRecord> serial_record;
};

// What an existing journal holds, as far as a batch that goes on needs it.
struct JournalHistory {
  int lines = 0;      // whole lines, each a part
  int last_part = 0;  // the highest part number
  // Serials used up, in the order of the journal; a cut last line's serial, when it can still be
  // read, among them: it may have been programmed.
  std::vector<std::uint64_t> used_serials;
  // The SQTP records used up: each the file's SHA-256 (empty when a line does not say) and line.
  std::vector<std::pair<std::string, int>> used_serial_lines;
  // The words the used serials put on their parts, each at its first word's address: the same
  // words are the same serial, whichever number a line gives them.
  std::vector<std::pair<int, std::vector<std::int32_t>>> used_serial_words;
  std::optional<std::uint64_t> last_used_serial;
  // The last line's serial when it gave it back (refused before its first pulse).
  std::optional<std::uint64_t> given_back_serial;
  bool any_serial = false;  // some line gives a serial
  std::string last_sha256;  // the last line's file hash
  // The last line was cut (no line end, no whole object): kept, not counted.
  bool cut_last_line = false;
  std::optional<std::uint64_t> cut_serial;  // the serial the cut line still shows
  bool ends_without_line_end = false;       // a whole last line without its line end
  // The parts that were begun and have no line: the batch ended during them without a word (a
  // power loss, a kill), the note's first part first, then those begun beside it (a batch of
  // several sockets) in the order of their part numbers. Their serials, where they had one, are
  // among the used ones: they may have been programmed.
  std::vector<UnfinishedPart> unfinished;
};

// Where a batch keeps its journal and takes its serials: the file below (Journal), or a database
// that several stations share (pg_journal.h). The batch reads what the journal holds, notes a part
// before it touches it and appends its outcome after, through this one interface.
// What the serial of a part is to be, as the batch chose it from what the journal holds.
struct ClaimedSerial {
  std::optional<std::uint64_t> serial;
  std::optional<SerialRecord> record;  // the words it puts on the part, its SQTP line
};

// The batch's choice of a part's serial from the serials in use this moment (used, or on a part
// in progress at some station): nothing when none is left.
using SerialChooser = std::function<std::optional<ClaimedSerial>(const JournalHistory& in_use)>;

// What a part's claim is made with besides its serial: the journal line's fields that the batch
// knows before the part is begun.
struct ClaimContext {
  std::string file;
  std::string sha256;
  int bit_wait_us = 0;
};

struct ClaimResult {
  enum class Status { kClaimed, kNoneLeft, kError } status = Status::kError;
  int part = 0;
  ClaimedSerial claimed;
  // Parts of other stations that were begun and never ended (a station killed, its power lost):
  // journaled as stopped now, their serials used.
  std::vector<int> ended_parts;
  std::string error;
};

class JournalStore {
 public:
  virtual ~JournalStore() = default;

  virtual const JournalHistory& history() const = 0;
  // The journal as messages name it: a file's path, a database's URI without its password.
  virtual const std::string& path() const = 0;
  virtual bool existed() const = 0;
  virtual bool HasRoomForAPart(std::string& error) const = 0;
  // Makes a new journal, before the first part is asked for.
  virtual bool Begin(std::string& error) = 0;
  // Notes, before the part is touched, that part `part` begins with `serial`, the configuration
  // word `config` and the ID words `ids` (none: not written), so that a batch that ends during
  // the part without a word leaves its serial used.
  // With the part's socket (a batch of several sockets; none for one socket).
  virtual bool BeginPart(int part, std::optional<std::uint64_t> serial, const std::string& time,
                         std::optional<std::int32_t> config, const std::optional<IdWords>& ids,
                         const std::optional<SerialRecord>& record, std::optional<int> socket,
                         std::string& error) = 0;
  bool BeginPart(int part, std::optional<std::uint64_t> serial, const std::string& time,
                 std::optional<std::int32_t> config, const std::optional<IdWords>& ids,
                 const std::optional<SerialRecord>& record, std::string& error) {
    return BeginPart(part, serial, time, config, ids, record, std::nullopt, error);
  }
  // The part's line, once it ended.
  virtual bool Append(JournalEntry entry, std::string& error) = 0;

  // Whether other stations take parts and serials from this journal while this batch runs: then
  // each part's number and serial come from ClaimPart, which takes them in one transaction with
  // every other station's, before the part is begun.
  virtual bool SharesSerials() const { return false; }
  virtual ClaimResult ClaimPart(const SerialChooser& choose, const ClaimContext& context);
};

class Journal final : public JournalStore {
 public:
  Journal() = default;
  ~Journal() override;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Reads the journal at `path` (none there: a new, empty one) and holds it for this process
  // alone (a second batch on it is refused). False, with why in `error`, when it is no regular
  // file, cannot be read, is held by another batch, or is not a journal of JSON Lines; the file is
  // left as it is. Nothing is made before Append.
  bool Open(const std::string& path, std::string& error);

  const JournalHistory& history() const override { return history_; }
  const std::string& path() const override { return path_; }
  bool existed() const override { return existed_; }

  // Whether the journal has room for one more part's line (kRoomForAPartsLine below the largest
  // journal read back); false, with what to do in `error`, when it has not.
  bool HasRoomForAPart(std::string& error) const override;
  // The largest journal read back, kLargestJournalBytes unless a test makes it smaller.
  void SetLargestSize(std::int64_t bytes) { largest_bytes_ = bytes; }

  // Makes a new journal (an existing one is open already), before the first part is asked for.
  bool Begin(std::string& error) override;

  // Notes on the disk, before the part is touched, that part `part` begins with `serial` and is
  // to get the configuration word `config` and the ID words `ids` (none: not written): a batch that
  // ends during the part without a word (a power loss, a kill) leaves the note, and the next batch
  // on the journal writes the part's line from it and never gives its serial again. The note
  // belongs to the journal file itself (an extended attribute, kNoteAttribute, flushed with the
  // file), so that every name of the file finds it: a hard link, a renamed journal, a folder
  // reached through a link. Where the file system keeps no extended attributes it is the file
  // NotePath beside the journal. The part's Append removes it. Parts begun while others are in
  // progress (several sockets) are noted beside them, a line each, and each Append takes its own
  // part's line out; their lines must be appended in the order of their part numbers. Makes the
  // journal first when it is new. Refused, with nothing noted, when the journal has no room for the
  // part's line (HasRoomForAPart). With a serial's record (its SQTP line, the words it puts on the
  // part) noted too. With the part's socket noted too (a batch of several sockets).
  bool BeginPart(int part, std::optional<std::uint64_t> serial, const std::string& time,
                 std::optional<std::int32_t> config, const std::optional<IdWords>& ids,
                 const std::optional<SerialRecord>& record, std::optional<int> socket,
                 std::string& error) override;
  using JournalStore::BeginPart;
  bool BeginPart(int part, std::optional<std::uint64_t> serial, const std::string& time,
                 std::optional<std::int32_t> config, const std::optional<IdWords>& ids,
                 std::string& error) {
    return BeginPart(part, serial, time, config, ids, std::nullopt, error);
  }
  bool BeginPart(int part, std::optional<std::uint64_t> serial, const std::string& time,
                 std::optional<std::int32_t> config, std::string& error) {
    return BeginPart(part, serial, time, config, std::nullopt, std::nullopt, error);
  }

  // Appends one line and flushes it to the disk (fsync; a new journal's folder too), then
  // removes the note of the part in progress. False, with why, when it could not be written whole.
  bool Append(JournalEntry entry, std::string& error) override;

  // The note of the part in progress as a file beside the journal, JOURNAL.part: where the file
  // system keeps no extended attributes, and where an older program of this kind noted its parts
  // (read, and removed once taken, when it holds a note).
  static std::string NotePath(const std::string& journal_path);
  // The extended attribute that holds the note on the journal file.
  static constexpr const char* kNoteAttribute = "user.corvane.part_in_progress";

  // Whether `text` is a note of the parts in progress as BeginPart writes it (a line for each, one
  // JSON object of the note's keys alone: part, serial, time, config, ids, and the serial's record:
  // serial_line, serial_source_sha256, serial_address, serial_words): only such a file is ever
  // read as a note or replaced.
  static bool IsNote(const std::string& text);

  // Whether the note goes into the journal file's extended attribute (true, the default, where the
  // file system keeps them) or always into the file beside it.
  void SetNoteInAttribute(bool in_attribute) { note_in_attribute_ = in_attribute; }

  // The entry's line as the journal holds it, without the line end.
  static std::string Line(const JournalEntry& entry);

  // The serial records of a journal's text whose serials were used, in the journal's order (a
  // cut line left out); false, with why, when the text is no journal. `without_words` counts the
  // lines with a used serial that do not give its words (written by an older program).
  static bool UsedSerialRecords(const std::string& text, std::vector<SerialRecord>& records,
                                int& without_words, std::string& error);

  // The whole text of the open journal `fd` at `path`, a regular file of `size` bytes, when that
  // is at most `largest`; false, with why, for a larger file or a failed read.
  static bool ReadText(int fd, const std::string& path, std::int64_t size, std::int64_t largest,
                       std::string& text, std::string& error);

  // What the text of an existing journal holds; false, with why, when it is not a journal.
  static bool ReadHistory(const std::string& text, JournalHistory& history, std::string& error);

 private:
  bool Create(std::string& error);
  void ReadNotes();
  void TakeNotes(const std::string& text);
  bool WriteNote(const std::string& bytes, std::string& error);
  bool WriteNoteFile(const std::string& bytes, std::string& error);
  void RemoveNote();
  void RemoveNoteFile();  // only while it holds a note

  std::string path_;
  int fd_ = -1;
  bool existed_ = false;
  bool first_append_ = true;
  bool note_in_attribute_ = true;
  bool note_attribute_ = false;  // the journal file may hold a note in its attribute
  bool note_file_ = false;       // the file beside it may hold one (a note, checked so)
  std::int64_t largest_bytes_ = kLargestJournalBytes;
  JournalHistory history_;
  // The parts this batch noted and has not appended yet, each with its note's line.
  std::vector<std::pair<int, std::string>> in_progress_;
  int highest_noted_part_ = 0;  // of the notes an earlier batch left
};

// The journal's default: STEM.journal.jsonl beside the program file.
std::string DefaultJournalPath(const std::string& program_file);

// The current time, UTC, as the journal gives it.
std::string UtcTimeNow();

// SHA-256 of `bytes` in lower-case hex.
std::string Sha256Hex(const std::string& bytes);

}  // namespace corvane
