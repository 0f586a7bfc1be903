#include "batch_run.h"

#include <corvlink.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include "option_names.h"
#include "part_choice.h"
#include "pulse_watch.h"
#include "text_catalogue.h"

namespace corvane {
namespace {

// Where a stopped run was, as the journal names it.
const char* PhaseName(RunPhase phase) {
  switch (phase) {
    case RunPhase::kPrecheck:
      return "pre-write check";
    case RunPhase::kProgramming:
      return "programming";
    case RunPhase::kConfigWord:
      return "configuration word";
    case RunPhase::kPowerCycle:
      return "power cycle";
    case RunPhase::kVerifying:
      return "verifying";
    case RunPhase::kNotStarted:
      break;
  }
  return "start";
}

const char* OutcomeName(PartOutcome outcome) {
  switch (outcome) {
    case PartOutcome::kOk:
      return "ok";
    case PartOutcome::kRefused:
      return "refused";
    case PartOutcome::kFailed:
      return "failed";
    case PartOutcome::kStopped:
      break;
  }
  return "stopped";
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string Format(const char* format, auto... values) {
  char text[512];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// What a part's run shows, kept for the batch's account; the progress goes on to the console.
class PartView final : public RunView {
 public:
  // Without `progress` (several parts at once) the progress stays here.
  PartView(BatchConsole& console, bool progress) : console_(console), progress_(progress) {}
  void ShowHeading(std::string_view text) override { heading = text; }
  void ShowReport(std::string_view text) override { report = text; }
  void ShowDetail(std::string_view text) override { detail = text; }
  void ShowConfigDisplay(std::string_view) override {}
  void ShowProgress(int position) override {
    if (progress_) console_.Progress(position);
  }
  void EnableControl(RunControl, bool) override {}
  void CheckControl(RunControl, bool) override {}
  bool StopRequested() override { return console_.StopSignal() != 0; }

  std::string heading, report, detail;

 private:
  BatchConsole& console_;
  bool progress_;
};

// Whether the run got as far as its first programming pulse, from what it tells: a refusal, a
// file or a port that stopped it at the start, or a stop before the first word gave none.
bool ReachedProgramming(RunOutcome outcome, const WriteRun& run) {
  if (run.precheck_refused()) return false;
  switch (outcome) {
    case RunOutcome::kSucceeded:
      return true;
    case RunOutcome::kFailed:
      return run.loader().errorFlag() == 0;
    case RunOutcome::kInterrupted: {
      const StopPoint& stop = run.stop_point();
      if (stop.phase == RunPhase::kProgramming) return stop.address > 0;
      return stop.phase != RunPhase::kPrecheck && stop.phase != RunPhase::kNotStarted;
    }
    case RunOutcome::kPortError:
      // A port that fails during the run: told after the run's last call.
      return run.stop_point().phase != RunPhase::kNotStarted || run.progress_position() > 0;
    case RunOutcome::kNotRun:
      break;
  }
  return false;
}

}  // namespace

BatchRun::BatchRun(BatchConsole& console, JournalStore& journal, BatchSetup setup,
                   PartDevice devices)
    : console_(console),
      journal_(journal),
      setup_(std::move(setup)),
      devices_(std::move(devices)) {}

std::string BatchRun::SerialText(std::uint64_t serial) const {
  if (setup_.serials) return FormatSerial(setup_.serials->layout, serial);
  // An SQTP file's serial: two digits for each of its first record's words, at least four.
  int digits = 4;
  if (setup_.serial_file && !setup_.serial_file->records.empty()) {
    digits = std::max(digits, 2 * static_cast<int>(setup_.serial_file->records[0].words.size()));
  }
  return Format("0x%0*llX", digits, static_cast<unsigned long long>(serial));
}

namespace {

// The serial whose words under `layout` are `words` at `address`, or nothing when none is.
std::optional<std::uint64_t> SerialOfWords(const SerialLayout& layout, int address,
                                           const std::vector<std::int32_t>& words) {
  const auto at = SerialWords(layout, 0);
  if (at.empty() || at.front().first != address || at.size() != words.size()) {
    return std::nullopt;
  }
  // The bits each word carries, read back in the layout's order, then checked word for word.
  const int bits = layout.kind == SerialLayout::Kind::kIds ? 4 : 8;
  std::uint64_t serial = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::size_t from =
        layout.kind == SerialLayout::Kind::kRetlw && layout.lsb_first ? words.size() - 1 - i : i;
    serial = (serial << bits) | static_cast<std::uint64_t>(words[from] & ((1 << bits) - 1));
  }
  std::vector<std::int32_t> again;
  for (const auto& [word_address, word] : SerialWords(layout, serial)) again.push_back(word);
  if (again != words) return std::nullopt;
  return serial;
}

// The serials `history` holds as used: those its lines and notes give, and those whose words
// under `layout` a part got (an SQTP record's, whatever number its line gives).
std::vector<std::uint64_t> UsedSerials(const SerialLayout& layout, const JournalHistory& history) {
  std::vector<std::uint64_t> used = history.used_serials;
  for (const auto& [address, words] : history.used_serial_words) {
    if (const auto serial = SerialOfWords(layout, address, words)) used.push_back(*serial);
  }
  return used;
}

}  // namespace

std::optional<std::size_t> BatchRun::NextRecord(std::size_t from) const {
  const std::vector<SqtpRecord>& records = setup_.serial_file->records;
  for (std::size_t i = from; i < records.size(); ++i) {
    const int line = records[i].line;
    const bool line_used =
        std::find(used_lines_.begin(), used_lines_.end(),
                  std::pair{setup_.serial_file->sha256, line}) != used_lines_.end() ||
        std::find(used_lines_.begin(), used_lines_.end(), std::pair{std::string(), line}) !=
            used_lines_.end();
    if (line_used) continue;
    if (std::find(used_words_.begin(), used_words_.end(),
                  std::pair{records[i].address, records[i].words}) != used_words_.end()) {
      continue;
    }
    const auto serial = SqtpSerial(records[i]);
    if (serial &&
        std::find(used_serials_.begin(), used_serials_.end(), *serial) != used_serials_.end()) {
      continue;
    }
    return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> BatchRun::FirstFreeRecord(const JournalHistory& in_use) {
  used_lines_ = in_use.used_serial_lines;
  used_serials_ = in_use.used_serials;
  used_words_ = in_use.used_serial_words;
  return NextRecord(0);
}

std::optional<SerialRecord> BatchRun::RecordOf(std::optional<std::uint64_t> serial,
                                               const SqtpRecord* record) const {
  SerialRecord noted;
  if (record) {
    noted.line = record->line;
    noted.source_sha256 = setup_.serial_file->sha256;
    noted.address = record->address;
    noted.words = record->words;
    return noted;
  }
  if (!serial || !setup_.serials) return std::nullopt;
  const auto words = SerialWords(setup_.serials->layout, *serial);
  if (words.empty()) return std::nullopt;
  noted.address = words.front().first;
  for (const auto& [address, word] : words) noted.words.push_back(word);
  return noted;
}

std::optional<std::int32_t> BatchRun::ConfigWritten() const {
  if (setup_.rs_mode && !setup_.config_bits) return std::nullopt;  // Rs-Mode leaves it alone
  return setup_.write.config_word;
}

std::optional<int> BatchRun::Prepare() {
  const std::string& file = setup_.write.image_path;
  HexLoader base;
  ReportText report;
  base.LoadHexBytes(setup_.file_bytes, report);
  if (base.errorFlag() != 0) {
    console_.Line(texts::kFileErrHeading);
    console_.Line(base.message());
    if (!base.detail().empty()) console_.Note(base.detail());
    return kExitFailed;
  }
  // A file whose ID words the parts would be given, with one wider than 14 bits, fails every part
  // alike: refused before the first.
  if (setup_.ids_from_file) {
    if (const auto refusal = base.TooWideIdWordRefusal()) {
      console_.Line(texts::kFileErrHeading);
      console_.Line(refusal->message);
      console_.Note(refusal->detail);
      return kExitFailed;
    }
  }
  const JournalHistory& history = journal_.history();
  if (setup_.serials) {
    const SerialPlan& plan = *setup_.serials;
    const SerialLayout& layout = plan.layout;
    assert(plan.step > 0);
    std::uint64_t start = 1;
    if (plan.start) {
      start = *plan.start;
    } else if (history.last_used_serial) {
      start = *history.last_used_serial + plan.step;
      if (start < *history.last_used_serial) start = layout.Largest() + 1;  // wrapped: none fits
    } else if (history.given_back_serial) {
      start = *history.given_back_serial;
    }
    // The serials this batch can give: start, start + step, ... up to the layout's largest.
    const std::vector<std::uint64_t> used_serials = UsedSerials(layout, history);
    // Several sockets give a serial given back to the next set's first part, so the journal's
    // last used serial may lie below serials used before it: a batch of several sockets goes on
    // after the highest of those (a serial passed so is never given at all).
    if (sockets_ > 1 && !plan.start && history.last_used_serial && !journal_.SharesSerials()) {
      const std::uint64_t last = *history.last_used_serial;
      for (std::uint64_t used : used_serials) {
        if (used >= start && used <= layout.Largest() && (used - last) % plan.step == 0) {
          const std::uint64_t next = used + plan.step;
          start = next < used ? layout.Largest() + 1 : next;
        }
      }
    }
    // Stations that share a journal share its range: each part takes the least serial no
    // other part holds (ClaimShared).
    for (std::uint64_t used :
         journal_.SharesSerials() ? std::vector<std::uint64_t>{} : used_serials) {
      if (used >= start && used <= layout.Largest() && (used - start) % plan.step == 0) {
        console_.Note(journal_.path() + " used the serial " + SerialText(used) +
                      " already: a batch from " + SerialText(start) + " in steps of " +
                      std::to_string(plan.step) + " would give it again; give " + flag::kSerial +
                      " past the journal's serials");
        return kExitUsage;
      }
    }
    if (start > layout.Largest()) {
      console_.Note(
          Format("the serial %s does not fit %s %s, which holds up to %s",
                 plan.start ? Format("0x%llX", static_cast<unsigned long long>(start)).c_str()
                            : "after the journal's last",
                 flag::kSerialInto, layout.Name().c_str(), SerialText(layout.Largest()).c_str()));
      return kExitUsage;
    }
    next_serial_ = start;
  } else if (setup_.serial_file) {
    const BatchSetup::SerialFile& serial_file = *setup_.serial_file;
    next_record_ = FirstFreeRecord(history);
    if (!next_record_) {
      console_.Note(serial_file.path + ": every record's serial is used already (" +
                    journal_.path() + "): give the batch a new SQTP file");
      return kExitUsage;
    }
  } else if (history.any_serial) {
    console_.Note(journal_.path() + " gives its parts serial numbers: give " + flag::kSerialInto +
                  " (and " + flag::kSerial + ", if not to go on after the journal's last) " +
                  "to go on with them, or another " + flag::kJournal);
    return kExitUsage;
  }
  sha256_ = Sha256Hex(setup_.file_bytes);
  if (journal_.existed() && history.lines > 0 && !history.last_sha256.empty() &&
      history.last_sha256 != sha256_) {
    console_.Note("warning: " + file + " is not the file of the journal's last part (its SHA-256 " +
                  "differs)");
  }
  std::string error;
  if (!journal_.Begin(error)) {
    console_.Note(error);
    return kExitUsage;
  }
  // The journal, named at the start, and where the batch goes on.
  std::string where = Format("journal %s", journal_.path().c_str());
  if (!journal_.existed()) {
    where += " (new)";
  } else {
    where += Format(" (%d parts so far)", history.lines);
  }
  where += Format(": part %d", history.last_part + 1);
  if (setup_.serials) where += ", serial " + SerialText(next_serial_);
  if (journal_.SharesSerials()) {
    // Other stations may take those first: each part's are taken as the part begins.
    where += setup_.serials || setup_.serial_file ? " or the next free ones" : " or the next free";
  }
  if (setup_.serial_file) {
    const SqtpRecord& record = setup_.serial_file->records[*next_record_];
    where += Format(", %s line %d", setup_.serial_file->path.c_str(), record.line);
    if (const auto serial = SqtpSerial(record)) where += " (serial " + SerialText(*serial) + ")";
    where += " next; serials from that SQTP file";
  } else {
    where += Format(" next; serials into %s",
                    setup_.serials ? setup_.serials->layout.Name().c_str() : "none");
    if (setup_.serials && setup_.serials->layout.lsb_first) {
      where += ", least significant byte first";
    }
  }
  console_.Note(where);
  if (history.cut_last_line) {
    std::string cut = journal_.path() +
                      ": its last line is cut (written as the power failed?): kept as it is, not "
                      "counted";
    if (history.cut_serial) {
      cut +=
          "; the serial it shows, " +
          (setup_.serials ? SerialText(*history.cut_serial) : std::to_string(*history.cut_serial)) +
          ", is taken as used";
    }
    console_.Note(cut);
  }
  // The batch before this one ended during a part without a word (several, with several
  // sockets): each gets its line now, its serial used, since it may have been programmed.
  for (const UnfinishedPart& begun : history.unfinished) {
    JournalEntry entry;
    entry.time = begun.time;
    entry.part = begun.part;
    entry.socket = begun.socket;
    entry.serial = begun.serial;
    entry.serial_used = begun.serial.has_value();
    entry.file = setup_.write.image_path;
    entry.sha256 = sha256_;
    entry.config = begun.config_noted ? begun.config : ConfigWritten();
    // A note of an older program does not say: the ID words are not known.
    if (begun.ids_noted) entry.ids = begun.ids;
    entry.serial_record = begun.serial_record;
    if (entry.serial_record) entry.serial_used = true;
    entry.outcome = OutcomeName(PartOutcome::kStopped);
    entry.phase = "unknown";
    entry.detail = kUnfinishedPartDetail;
    entry.bit_wait_us = setup_.bit_wait_us;
    std::string note = Format("part %d", entry.part);
    if (entry.serial) note += " (serial " + SerialText(*entry.serial) + ")";
    if (entry.serial_record && entry.serial_record->line) {
      note += Format(" (SQTP line %d)", *entry.serial_record->line);
    }
    note += " was begun and never ended (a power loss or a kill?): journaled as stopped";
    if (entry.serial_used) note += ", its serial used";
    console_.Note(note + "; set that part aside or check it with verify");
    if (!journal_.Append(entry, error)) {
      console_.Note(error);
      return kExitUsage;
    }
  }
  if (history.last_part >= kLargestPart) {
    console_.Note(
        Format("%s holds part %d, the highest part number a journal holds: start a new "
               "journal (%s) for the next parts",
               journal_.path().c_str(), history.last_part, flag::kJournal));
    return kExitUsage;
  }
  if (std::string full; !journal_.HasRoomForAPart(full)) {
    console_.Note(full);
    return kExitUsage;
  }
  return std::nullopt;
}

std::shared_ptr<HexLoader> BatchRun::Image(std::optional<std::uint64_t> serial,
                                           const SqtpRecord* record) const {
  auto loader = std::make_shared<HexLoader>();
  ReportText scratch;
  loader->LoadHexBytes(setup_.file_bytes, scratch);
  if (record) {
    // A record on the ID words gives the part those of its words alone: the file's own ID words
    // go on a part only with --ids-from-file.
    if (record->address >= corvane::Part().id_address && !setup_.ids_from_file) {
      for (int i = 0; i < corvane::Part().id_count; ++i) {
        loader->PlaceWord(corvane::Part().id_address + i, kNoWord);
      }
    }
    for (std::size_t i = 0; i < record->words.size(); ++i) {
      loader->PlaceWord(record->address + static_cast<int>(i), record->words[i]);
    }
  } else if (serial) {
    for (const auto& [address, word] : SerialWords(setup_.serials->layout, *serial)) {
      loader->PlaceWord(address, word);
    }
  }
  return loader;
}

std::optional<IdWords> BatchRun::IdsWritten(const HexLoader& image,
                                            const SqtpRecord* record) const {
  const bool serial_ids =
      (setup_.serials && setup_.serials->layout.kind == SerialLayout::Kind::kIds) ||
      (record && record->address >= corvane::Part().id_address);
  if (!setup_.ids_from_file && !serial_ids) return std::nullopt;
  IdWords ids{};
  for (int i = 0; i < corvane::Part().id_count; ++i) {
    ids[static_cast<std::size_t>(i)] =
        image.image().idWords[static_cast<std::size_t>(i)].value_or(kNoWord);
  }
  return ids;
}

std::optional<std::uint64_t> BatchRun::FreeSerial(const JournalHistory& in_use) const {
  const SerialPlan& plan = *setup_.serials;
  const SerialLayout& layout = plan.layout;
  std::vector<std::uint64_t> used = UsedSerials(layout, in_use);
  std::sort(used.begin(), used.end());
  std::uint64_t next = 1;
  if (plan.start) {
    next = *plan.start;
  } else if (!used.empty()) {
    next = used.back() + plan.step;
    if (next < used.back()) return std::nullopt;  // wrapped
  }
  for (std::uint64_t serial : used) {
    if (serial < next || (serial - next) % plan.step != 0) continue;
    if (serial > next) break;  // `next` is free
    const std::uint64_t after = next + plan.step;
    if (after < next) return std::nullopt;
    next = after;
  }
  if (next > layout.Largest()) return std::nullopt;
  return next;
}

bool BatchRun::ClaimShared(int& number, std::optional<std::uint64_t>& serial,
                           const SqtpRecord*& record, bool& failed) {
  const auto choose = [&](const JournalHistory& in_use) -> std::optional<ClaimedSerial> {
    ClaimedSerial claimed;
    if (setup_.serial_file) {
      next_record_ = FirstFreeRecord(in_use);
      if (!next_record_) return std::nullopt;
      const SqtpRecord& next = setup_.serial_file->records[*next_record_];
      claimed.serial = SqtpSerial(next);
      claimed.record = RecordOf(claimed.serial, &next);
    } else if (setup_.serials) {
      claimed.serial = FreeSerial(in_use);
      if (!claimed.serial) return std::nullopt;
      claimed.record = RecordOf(claimed.serial, nullptr);
    }
    return claimed;
  };
  const ClaimResult claim = journal_.ClaimPart(
      choose, ClaimContext{setup_.write.image_path, sha256_, setup_.bit_wait_us});
  for (int part : claim.ended_parts) {
    console_.Note(journal_.path() + ": part " + std::to_string(part) +
                  " was begun at a station that stopped without a word (a power loss or a "
                  "kill?): journaled as stopped, its serial used; set that part aside or check "
                  "it with verify");
  }
  switch (claim.status) {
    case ClaimResult::Status::kClaimed:
      number = claim.part;
      serial = claim.claimed.serial;
      record = setup_.serial_file && next_record_ ? &setup_.serial_file->records[*next_record_]
                                                  : nullptr;
      return true;
    case ClaimResult::Status::kNoneLeft:
      console_.Note(setup_.serial_file
                        ? setup_.serial_file->path + ": every record is used (" + journal_.path() +
                              "): the batch ends; give the batch a new SQTP file"
                        : "every serial of the range is in use (" + journal_.path() +
                              "): the batch ends before part " + std::to_string(number));
      return false;
    case ClaimResult::Status::kError:
      break;
  }
  console_.Note(claim.error + "; the batch ends before part " + std::to_string(number));
  failed = true;
  return false;
}

// The batch's end, one socket or several: the summary, then the exit status of the worst part
// (a signal, else a journal that failed, else any part not Ok).
int BatchRun::End(bool journal_failed) {
  if (stop_signal_ == 0) stop_signal_ = console_.StopSignal();
  console_.Line(Summary());
  if (stop_signal_ != 0) return ExitForSignal(stop_signal_);
  if (journal_failed) return kExitUsage;
  for (const PartResult& part : parts_) {
    if (part.outcome != PartOutcome::kOk) return kExitFailed;
  }
  return kExitOk;
}

// Whether the batch may ask for part `number` (the first of a set): a record or serial left for
// it (a serial given back counts), a part number and room in the journal for its line, no stop
// asked for. Else the batch ends, the cause said.
bool BatchRun::GoesOn(int number) {
  const SerialPlan* serials = setup_.serials ? &*setup_.serials : nullptr;
  if (setup_.serial_file && !next_record_) {
    console_.Note(setup_.serial_file->path +
                  ": every record is used: the batch ends; give the batch a new SQTP file");
    return false;
  }
  if (serials && given_back_.empty() && next_serial_ > serials->layout.Largest()) {
    console_.Note("the next serial does not fit " + std::string(flag::kSerialInto) + " " +
                  serials->layout.Name() + " (up to " + SerialText(serials->layout.Largest()) +
                  "): the batch ends");
    return false;
  }
  if (number > kLargestPart) {
    console_.Note(
        Format("part %d would pass the highest part number a journal holds (%d): the "
               "batch ends; start a new journal (%s) for the next parts",
               number, kLargestPart, flag::kJournal));
    return false;
  }
  if (std::string full; !journal_.HasRoomForAPart(full)) {
    console_.Note(full + "; the batch ends before part " + std::to_string(number));
    return false;
  }
  return console_.StopSignal() == 0;
}

void BatchRun::MarkUsed(const SqtpRecord& record, std::optional<std::uint64_t> serial) {
  used_lines_.emplace_back(setup_.serial_file->sha256, record.line);
  if (serial) used_serials_.push_back(*serial);
  used_words_.emplace_back(record.address, record.words);
}

void BatchRun::StepSerial() {
  const SerialPlan& serials = *setup_.serials;
  const std::uint64_t next = next_serial_ + serials.step;
  next_serial_ = next < next_serial_ ? serials.layout.Largest() + 1 : next;  // wrapped: none fits
}

void BatchRun::AppendLine(const JournalEntry& entry) {
  journal_error_.clear();
  if (!journal_.Append(entry, journal_error_) && journal_error_.empty()) {
    journal_error_ = journal_.path() + ": cannot write the journal";
  }
}

PartResult BatchRun::RunPart(int number, std::optional<std::uint64_t> serial,
                             const SqtpRecord* record, std::shared_ptr<HexLoader> loader) {
  Device& device = devices_(number);
  PartWrite written = WritePart(device, number, serial, record, std::move(loader), true);
  if (written.signal != 0) stop_signal_ = written.signal;
  AppendLine(written.entry);
  return written.result;
}

BatchRun::PartWrite BatchRun::WritePart(Device& device, int number,
                                        std::optional<std::uint64_t> serial,
                                        const SqtpRecord* record, std::shared_ptr<HexLoader> loader,
                                        bool progress, std::optional<int> port) const {
  PartWrite written;
  PartResult& result = written.result;
  result.number = number;
  result.serial = serial;
  if (record) result.serial_line = record->line;

  device.WriterPulseStat(kPulseClear);
  PartView view(console_, progress);
  WriteSetup write = setup_.write;
  if (port) write.port = *port;
  write.loaded = loader;
  const std::string time = UtcTimeNow();
  const auto began = std::chrono::steady_clock::now();
  WriteRun run(view, std::move(write), device);
  run.OnModeBoxClicked(setup_.rs_mode, setup_.config_bits);
  run.SetOverprogram(setup_.overprogram);
  const std::optional<IdWords> ids = IdsWritten(*loader, record);
  run.SetIdWords(ids.has_value());
  const RunOutcome outcome = run.StartRun();
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  // Several sockets: each device knows whether its own part's pulses are timed.
  const PulseFigures pulses = MeasuredPulses(
      device, port ? device.PulsesTimed().value_or(setup_.pulses_timed) : setup_.pulses_timed);
  result.stretched_us = StretchedLongestUs(pulses, setup_.pulse_warn_us);
  // A serial is used up by the first pulse given with it, whatever comes after.
  result.serial_used = (serial || record) && (pulses.count > 0 || ReachedProgramming(outcome, run));

  JournalEntry& entry = written.entry;
  entry.time = time;
  entry.part = number;
  entry.serial = serial;
  entry.serial_used = result.serial_used;
  entry.file = setup_.write.image_path;
  entry.sha256 = sha256_;
  entry.config = ConfigWritten();
  entry.ids = ids;
  entry.serial_record = RecordOf(serial, record);
  if (outcome == RunOutcome::kSucceeded) {
    result.outcome = PartOutcome::kOk;
  } else if (outcome == RunOutcome::kInterrupted) {
    result.outcome = PartOutcome::kStopped;
    written.signal = console_.StopSignal() != 0 ? console_.StopSignal() : SIGINT;
    entry.signal = SignalName(written.signal);
    entry.phase = PhaseName(run.stop_point().phase);
    if (run.stop_point().phase != RunPhase::kPowerCycle) entry.stop_word = run.stop_point().address;
  } else {
    result.outcome = run.precheck_refused() ? PartOutcome::kRefused : PartOutcome::kFailed;
    result.heading = view.heading;
    result.report = view.report;
    result.detail = view.detail;
    entry.report = {view.heading, view.report};
    entry.detail = view.detail;
  }
  entry.outcome = OutcomeName(result.outcome);
  entry.seconds = result.seconds;
  entry.pulses = pulses;
  if (result.stretched_us) entry.pulse_warning = setup_.pulse_warn_us;
  entry.bit_wait_us = setup_.bit_wait_us;
  // The checksum of the part as this write leaves it (its serial included), on every line: the
  // outcome says whether the part got there.
  if (run.ChecksumKnown()) entry.extra.push_back(ChecksumJournalKey(run.checksum()));
  return written;
}

std::string BatchRun::PartLine(const PartResult& part) const {
  std::string serial = "none";
  if (part.serial || part.serial_line) {
    serial = part.serial ? SerialText(*part.serial) : std::string();
    if (part.serial_line) {
      serial += Format("%sline %d", part.serial ? " (SQTP " : "SQTP ", *part.serial_line);
      if (part.serial) serial += ")";
    }
    if (!part.serial_used) serial += " (given back)";
  }
  std::string outcome = OutcomeName(part.outcome);
  if (part.outcome == PartOutcome::kStopped) outcome += " by " + SignalName(stop_signal_);
  if (part.stretched_us) outcome += ", " + PulseStretchedNote(*part.stretched_us);
  if (part.socket > 0) {
    return Format(texts::kBatchSocketPartFormat, part.number, part.socket, serial.c_str(),
                  outcome.c_str(), part.seconds);
  }
  return Format(texts::kBatchPartFormat, part.number, serial.c_str(), outcome.c_str(),
                part.seconds);
}

std::string BatchRun::Summary() const {
  int ok = 0;
  std::string failed, refused, stopped;
  int failed_count = 0, refused_count = 0, stopped_count = 0;
  std::optional<std::uint64_t> first_serial, last_serial;
  for (const PartResult& part : parts_) {
    const auto note = [&part](std::string& list, int& count, const std::string& why) {
      list += (count++ == 0 ? "" : ", ") + Format("part %d: %s", part.number, why.c_str());
    };
    switch (part.outcome) {
      case PartOutcome::kOk:
        ++ok;
        break;
      case PartOutcome::kFailed:
        note(failed, failed_count, part.heading);
        break;
      case PartOutcome::kRefused:
        note(refused, refused_count, part.heading);
        break;
      case PartOutcome::kStopped:
        note(stopped, stopped_count, SignalName(stop_signal_));
        break;
    }
    if (part.serial && part.serial_used) {
      if (!first_serial) first_serial = part.serial;
      last_serial = part.serial;
    }
  }
  const int total = static_cast<int>(parts_.size());
  std::string text = Format(texts::kBatchSummaryFormat, total, total == 1 ? "part" : "parts", ok);
  const auto outcome = [&text](int count, PartOutcome kind, const std::string& parts) {
    if (count > 0) {
      text += Format(texts::kBatchSummaryOutcomeFormat, count, OutcomeName(kind), parts.c_str());
    }
  };
  outcome(failed_count, PartOutcome::kFailed, failed);
  outcome(refused_count, PartOutcome::kRefused, refused);
  outcome(stopped_count, PartOutcome::kStopped, stopped);
  if (setup_.serials || setup_.serial_file) {
    if (!first_serial) {
      text += texts::kBatchSummaryNoSerial;
    } else if (*first_serial == *last_serial) {
      text += Format(texts::kBatchSummarySerialFormat, SerialText(*first_serial).c_str());
    } else {
      text += Format(texts::kBatchSummarySerialsFormat, SerialText(*first_serial).c_str(),
                     SerialText(*last_serial).c_str());
    }
  }
  return text;
}

void BatchRun::SetSockets(std::vector<int> ports, SocketDevice devices) {
  sockets_ = std::clamp(static_cast<int>(ports.size()), 1, kMostPartsInProgress);
  socket_ports_ = std::move(ports);
  socket_devices_ = std::move(devices);
}

int BatchRun::Run() {
  if (const auto status = Prepare()) return *status;
  if (sockets_ > 1) return RunSockets();
  const SerialPlan* serials = setup_.serials ? &*setup_.serials : nullptr;
  int number = journal_.history().last_part + 1;
  int ok = 0;
  bool journal_failed = false;
  for (;;) {
    if (setup_.count && ok >= *setup_.count) break;
    if (!GoesOn(number)) break;
    const std::optional<std::string> answer = console_.Ask(number);
    if (const int signal = console_.StopSignal(); signal != 0) {
      console_.Note("stopped by " + SignalName(signal) + " while waiting for part " +
                    std::to_string(number) + "; no part was being written");
      break;
    }
    if (!answer) break;
    const std::string word = Trimmed(*answer);
    if (word == "q" || word == "Q") break;

    const SqtpRecord* record =
        setup_.serial_file ? &setup_.serial_file->records[*next_record_] : nullptr;
    std::optional<std::uint64_t> serial = serials  ? std::optional<std::uint64_t>(next_serial_)
                                          : record ? SqtpSerial(*record)
                                                   : std::nullopt;
    if (journal_.SharesSerials() && !ClaimShared(number, serial, record, journal_failed)) break;
    std::string noted;
    std::shared_ptr<HexLoader> image = Image(serial, record);
    if (!journal_.BeginPart(number, serial, UtcTimeNow(), ConfigWritten(),
                            IdsWritten(*image, record), RecordOf(serial, record), noted)) {
      console_.Note(noted + "; the batch ends before part " + std::to_string(number));
      journal_failed = true;
      break;
    }
    PartResult part = RunPart(number, serial, record, std::move(image));
    parts_.push_back(part);
    TellPart(part);
    if (!journal_error_.empty()) {
      console_.Note(journal_error_ + "; the batch ends: part " + std::to_string(number) +
                    " is told above only");
      journal_failed = true;
      break;
    }
    if (part.outcome == PartOutcome::kOk) ++ok;
    if (part.serial_used && record) {
      MarkUsed(*record, serial);
      next_record_ = NextRecord(*next_record_ + 1);
    } else if (part.serial_used) {
      StepSerial();
    }
    ++number;
    if (part.outcome == PartOutcome::kStopped) break;
  }
  return End(journal_failed);
}

namespace {

// The sockets an answer names, lowest first: every socket for an empty answer; nothing, and why
// in `error`, when a word of it is no socket number 1 ... `count` (or names one twice).
std::optional<std::vector<int>> SocketsOfAnswer(const std::string& answer, int count,
                                                std::string& error) {
  std::vector<int> sockets;
  if (answer.empty()) {
    for (int socket = 1; socket <= count; ++socket) sockets.push_back(socket);
    return sockets;
  }
  std::string word;
  const std::string separated = answer + " ";
  for (const char c : separated) {
    if (c != ' ' && c != ',' && c != '\t') {
      word += c;
      continue;
    }
    if (word.empty()) continue;
    const bool digits = word.size() <= 2 && std::all_of(word.begin(), word.end(), [](char d) {
                          return d >= '0' && d <= '9';
                        });
    const int socket = digits ? std::stoi(word) : 0;
    if (socket < 1 || socket > count ||
        std::find(sockets.begin(), sockets.end(), socket) != sockets.end()) {
      error = Format(
          "\"%s\" names no socket: answer Enter for every socket, the socket numbers (1 to %d) "
          "that hold a part, or q to end the batch",
          answer.c_str(), count);
      return std::nullopt;
    }
    sockets.push_back(socket);
    word.clear();
  }
  std::sort(sockets.begin(), sockets.end());
  return sockets;
}

// Blocks the stop signals on the threads started while it lives, so that they reach the batch's
// own thread (each write sees them through the console between two device calls).
class SignalsKeptHere {
 public:
  SignalsKeptHere() {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, &before_);
  }
  ~SignalsKeptHere() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsKeptHere(const SignalsKeptHere&) = delete;
  SignalsKeptHere& operator=(const SignalsKeptHere&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace

void BatchRun::TellPart(const PartResult& part) {
  console_.Line(PartLine(part));
  if (part.outcome == PartOutcome::kRefused || part.outcome == PartOutcome::kFailed) {
    if (!part.heading.empty()) console_.Line("  " + part.heading);
    if (!part.report.empty()) console_.Line("  " + part.report);
    if (!part.detail.empty()) console_.Note(part.detail);
  }
  if (part.stretched_us) {
    console_.Note(PulseStretchedDetail(*part.stretched_us, setup_.pulse_warn_us));
  }
}

int BatchRun::RunSockets() {
  const SerialPlan* serials = setup_.serials ? &*setup_.serials : nullptr;
  int number = journal_.history().last_part + 1;
  int ok = 0;
  bool journal_failed = false;
  bool ended = false;
  // One socket's part in a set: what it gets, and its write.
  struct SocketPart {
    int socket = 0;
    int number = 0;
    std::optional<std::uint64_t> serial;
    const SqtpRecord* record = nullptr;
    std::shared_ptr<HexLoader> image;
    Device* device = nullptr;
    PartWrite written;
  };
  while (!ended) {
    if (setup_.count && ok >= *setup_.count) break;
    if (!GoesOn(number)) break;
    const std::optional<std::string> answer = console_.AskSockets(number, sockets_);
    if (const int signal = console_.StopSignal(); signal != 0) {
      console_.Note("stopped by " + SignalName(signal) + " while waiting for parts " +
                    std::to_string(number) + " to " + std::to_string(number + sockets_ - 1) +
                    "; no part was being written");
      break;
    }
    if (!answer) break;
    const std::string word = Trimmed(*answer);
    if (word == "q" || word == "Q") break;
    std::string why;
    std::optional<std::vector<int>> chosen = SocketsOfAnswer(word, sockets_, why);
    if (!chosen) {
      console_.Note(why);
      continue;
    }
    if (setup_.count && static_cast<int>(chosen->size()) > *setup_.count - ok) {
      chosen->resize(static_cast<std::size_t>(*setup_.count - ok));
    }

    // Each socket's part, number and serial in the order of the sockets, noted on the journal
    // before any is touched.
    std::vector<SocketPart> set;
    set.reserve(chosen->size());
    const std::optional<std::size_t> first_record = next_record_;
    std::optional<std::size_t> record_at = next_record_;
    for (const int socket : *chosen) {
      SocketPart part;
      part.socket = socket;
      part.number = number + static_cast<int>(set.size());
      if (part.number > kLargestPart) {
        console_.Note(
            Format("part %d would pass the highest part number a journal holds (%d): "
                   "the batch ends after part %d",
                   part.number, kLargestPart, part.number - 1));
        ended = true;
        break;
      }
      if (std::string full; !journal_.HasRoomForAPart(full)) {
        console_.Note(full + "; the batch ends before part " + std::to_string(part.number));
        ended = true;
        break;
      }
      bool from_pool = false;
      if (journal_.SharesSerials()) {
        // Stations that share the journal: the part's number and serial come from it, taken in
        // the order of the sockets.
        if (!ClaimShared(part.number, part.serial, part.record, journal_failed)) {
          ended = true;
          break;
        }
      } else if (setup_.serial_file) {
        if (!record_at) {
          console_.Note(setup_.serial_file->path + ": every record is used: socket " +
                        std::to_string(socket) +
                        " and the sockets after it get no part; the "
                        "batch ends");
          ended = true;
          break;
        }
        part.record = &setup_.serial_file->records[*record_at];
        part.serial = SqtpSerial(*part.record);
      } else if (serials) {
        if (!given_back_.empty()) {
          part.serial = given_back_.front();
          from_pool = true;
        } else if (next_serial_ > serials->layout.Largest()) {
          console_.Note("the next serial does not fit " + std::string(flag::kSerialInto) + " " +
                        serials->layout.Name() + " (up to " +
                        SerialText(serials->layout.Largest()) + "): socket " +
                        std::to_string(socket) +
                        " and the sockets after it get no part; the "
                        "batch ends");
          ended = true;
          break;
        } else {
          part.serial = next_serial_;
        }
      }
      part.image = Image(part.serial, part.record);
      std::string noted;
      if (!journal_.BeginPart(part.number, part.serial, UtcTimeNow(), ConfigWritten(),
                              IdsWritten(*part.image, part.record),
                              RecordOf(part.serial, part.record), part.socket, noted)) {
        console_.Note(noted + "; the batch ends before part " + std::to_string(part.number));
        journal_failed = true;
        ended = true;
        break;
      }
      // The serial is this part's now; one it gives back goes to the next set's first part.
      if (from_pool) {
        given_back_.erase(given_back_.begin());
      } else if (serials) {
        StepSerial();
      }
      if (record_at) record_at = NextRecord(*record_at + 1);
      set.push_back(std::move(part));
    }
    if (set.empty()) break;

    // Every socket's part at once, each on a thread of its own with its own port.
    for (SocketPart& part : set) part.device = &socket_devices_(part.socket, part.number);
    std::vector<std::thread> writes;
    {
      const SignalsKeptHere signals;
      for (SocketPart& part : set) {
        const auto write = [this, &part] {
          part.written = WritePart(*part.device, part.number, part.serial, part.record, part.image,
                                   false, socket_ports_[static_cast<std::size_t>(part.socket - 1)]);
        };
        try {
          writes.emplace_back(write);
        } catch (const std::system_error&) {
          // No thread to be had: this part is written here, while the others go on.
          writes.emplace_back();
          write();
        }
      }
    }
    // Told and journaled in the order of the sockets, each as soon as it and those before it
    // are done; a journal that cannot be written leaves the parts after it noted as begun.
    bool stopped = false;
    for (std::size_t i = 0; i < set.size(); ++i) {
      if (writes[i].joinable()) writes[i].join();
      SocketPart& part = set[i];
      PartResult& result = part.written.result;
      result.socket = part.socket;
      part.written.entry.socket = part.socket;
      if (part.written.signal != 0) stop_signal_ = part.written.signal;
      if (result.outcome == PartOutcome::kStopped) stopped = true;
      parts_.push_back(result);
      if (!journal_failed) AppendLine(part.written.entry);
      TellPart(result);
      if (!journal_failed && !journal_error_.empty()) {
        console_.Note(journal_error_ + "; the batch ends: part " + std::to_string(part.number) +
                      " is told above only, the parts after it are noted as begun");
        journal_failed = true;
      }
      if (result.outcome == PartOutcome::kOk) ++ok;
      if (result.serial_used && part.record) {
        MarkUsed(*part.record, part.serial);
      } else if (!result.serial_used && part.serial && serials && !journal_.SharesSerials()) {
        // (A shared journal gives a serial back to whichever station claims next.)
        given_back_.insert(std::upper_bound(given_back_.begin(), given_back_.end(), *part.serial),
                           *part.serial);
      }
    }
    // The SQTP records given back come first again: the first one from the set's first on that
    // no part used.
    if (first_record) next_record_ = NextRecord(*first_record);
    // A shared journal numbers the parts as the stations claim them: the next is a guess.
    number =
        journal_.SharesSerials() ? set.back().number + 1 : number + static_cast<int>(set.size());
    if (journal_failed || stopped) break;
  }
  return End(journal_failed);
}

}  // namespace corvane
