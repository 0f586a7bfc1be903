#include "batch_run.h"

#include <corvlink.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>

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
  explicit PartView(BatchConsole& console) : console_(console) {}
  void ShowHeading(std::string_view text) override { heading = text; }
  void ShowReport(std::string_view text) override { report = text; }
  void ShowDetail(std::string_view text) override { detail = text; }
  void ShowConfigDisplay(std::string_view) override {}
  void ShowProgress(int position) override { console_.Progress(position); }
  void EnableControl(RunControl, bool) override {}
  void CheckControl(RunControl, bool) override {}
  bool StopRequested() override { return console_.StopSignal() != 0; }

  std::string heading, report, detail;

 private:
  BatchConsole& console_;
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

BatchRun::BatchRun(BatchConsole& console, Journal& journal, BatchSetup setup, PartDevice devices)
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
    if (layout.kind == SerialLayout::Kind::kIds && setup_.ids_from_file) {
      console_.Note(
          "--serial-into ids puts the serial into the ID words, which --ids-from-file takes from "
          "the file: leave out one of them");
      return kExitUsage;
    }
    if (const std::string conflict = LayoutConflict(layout, base.image()); !conflict.empty()) {
      console_.Note(file + ": " + conflict);
      return kExitUsage;
    }
    if (plan.step == 0) {
      console_.Note("--serial-step 0 would give every part the same serial");
      return kExitUsage;
    }
    std::uint64_t start = 1;
    if (plan.start) {
      start = *plan.start;
    } else if (history.last_used_serial) {
      start = *history.last_used_serial + plan.step;
      if (start < *history.last_used_serial) start = layout.Largest() + 1;  // wrapped: none fits
    } else if (history.given_back_serial) {
      start = *history.given_back_serial;
    }
    // The serials this batch can give: start, start + step, ... up to the layout's largest; a
    // part that got the words one of them would put on it (an SQTP record's, whatever number its
    // line gives) used that one too.
    std::vector<std::uint64_t> used_serials = history.used_serials;
    for (const auto& [address, words] : history.used_serial_words) {
      if (const auto serial = SerialOfWords(layout, address, words)) {
        used_serials.push_back(*serial);
      }
    }
    for (std::uint64_t used : used_serials) {
      if (used >= start && used <= layout.Largest() && (used - start) % plan.step == 0) {
        console_.Note(journal_.path() + " used the serial " + SerialText(used) +
                      " already: a batch from " + SerialText(start) + " in steps of " +
                      std::to_string(plan.step) + " would give it again; give --serial past " +
                      "the journal's serials");
        return kExitUsage;
      }
    }
    if (start > layout.Largest()) {
      console_.Note(Format("the serial %s does not fit --serial-into %s, which holds up to %s",
                           plan.start
                               ? Format("0x%llX", static_cast<unsigned long long>(start)).c_str()
                               : "after the journal's last",
                           layout.Name().c_str(), SerialText(layout.Largest()).c_str()));
      return kExitUsage;
    }
    next_serial_ = start;
  } else if (setup_.serial_file) {
    const BatchSetup::SerialFile& serial_file = *setup_.serial_file;
    for (const SqtpRecord& record : serial_file.records) {
      if (const std::string conflict = SqtpConflict(record, base.image(), setup_.ids_from_file);
          !conflict.empty()) {
        console_.Note(serial_file.path + ": " + conflict + " (" + file + ")");
        return kExitUsage;
      }
    }
    used_lines_ = history.used_serial_lines;
    used_serials_ = history.used_serials;
    used_words_ = history.used_serial_words;
    next_record_ = NextRecord(0);
    if (!next_record_) {
      console_.Note(serial_file.path + ": every record's serial is used already (" +
                    journal_.path() + "): give the batch a new SQTP file");
      return kExitUsage;
    }
  } else if (history.any_serial) {
    console_.Note(journal_.path() +
                  " gives its parts serial numbers: give --serial-into (and --serial, if not to "
                  "go on after the journal's last) to go on with them, or another --journal");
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
  if (history.unfinished_part) {
    // The batch before this one ended during a part without a word: the part gets its line now,
    // its serial used, since it may have been programmed.
    JournalEntry entry;
    entry.time = history.unfinished_time;
    entry.part = *history.unfinished_part;
    entry.serial = history.unfinished_serial;
    entry.serial_used = history.unfinished_serial.has_value();
    entry.file = setup_.write.image_path;
    entry.sha256 = sha256_;
    entry.config = history.unfinished_config_noted ? history.unfinished_config : ConfigWritten();
    // A note of an older program does not say: the ID words are not known.
    if (history.unfinished_ids_noted) entry.ids = history.unfinished_ids;
    entry.serial_record = history.unfinished_serial_record;
    if (entry.serial_record) entry.serial_used = true;
    entry.outcome = OutcomeName(PartOutcome::kStopped);
    entry.phase = "unknown";
    entry.detail =
        "the batch ended during this part without a word (a power loss or a kill): the part may "
        "be partly programmed and was not verified";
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
               "journal (--journal) for the next parts",
               journal_.path().c_str(), history.last_part));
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

PartResult BatchRun::RunPart(int number, std::optional<std::uint64_t> serial,
                             const SqtpRecord* record, std::shared_ptr<HexLoader> loader) {
  PartResult result;
  result.number = number;
  result.serial = serial;
  if (record) result.serial_line = record->line;

  Device& device = devices_(number);
  device.WriterPulseStat(kPulseClear);
  PartView view(console_);
  WriteSetup write = setup_.write;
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

  const PulseFigures pulses = MeasuredPulses(device, setup_.pulses_timed);
  result.stretched_us = StretchedLongestUs(pulses, setup_.pulse_warn_us);
  // A serial is used up by the first pulse given with it, whatever comes after.
  result.serial_used = (serial || record) && (pulses.count > 0 || ReachedProgramming(outcome, run));

  JournalEntry entry;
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
    stop_signal_ = console_.StopSignal() != 0 ? console_.StopSignal() : SIGINT;
    entry.signal = SignalName(stop_signal_);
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
  journal_error_.clear();
  if (!journal_.Append(entry, journal_error_) && journal_error_.empty()) {
    journal_error_ = journal_.path() + ": cannot write the journal";
  }
  return result;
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

int BatchRun::Run() {
  if (const auto status = Prepare()) return *status;
  const SerialPlan* serials = setup_.serials ? &*setup_.serials : nullptr;
  int number = journal_.history().last_part + 1;
  int ok = 0;
  bool journal_failed = false;
  for (;;) {
    if (setup_.count && ok >= *setup_.count) break;
    if (setup_.serial_file && !next_record_) {
      console_.Note(setup_.serial_file->path +
                    ": every record is used: the batch ends; give the batch a new SQTP file");
      break;
    }
    if (serials && next_serial_ > serials->layout.Largest()) {
      console_.Note("the next serial does not fit --serial-into " + serials->layout.Name() +
                    " (up to " + SerialText(serials->layout.Largest()) + "): the batch ends");
      break;
    }
    if (number > kLargestPart) {
      console_.Note(
          Format("part %d would pass the highest part number a journal holds (%d): the "
                 "batch ends; start a new journal (--journal) for the next parts",
                 number, kLargestPart));
      break;
    }
    if (std::string full; !journal_.HasRoomForAPart(full)) {
      console_.Note(full + "; the batch ends before part " + std::to_string(number));
      break;
    }
    if (console_.StopSignal() != 0) break;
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
    const std::optional<std::uint64_t> serial = serials ? std::optional<std::uint64_t>(next_serial_)
                                                : record ? SqtpSerial(*record)
                                                         : std::nullopt;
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
    console_.Line(PartLine(part));
    if (part.outcome == PartOutcome::kRefused || part.outcome == PartOutcome::kFailed) {
      if (!part.heading.empty()) console_.Line("  " + part.heading);
      if (!part.report.empty()) console_.Line("  " + part.report);
      if (!part.detail.empty()) console_.Note(part.detail);
    }
    if (part.stretched_us) {
      console_.Note(PulseStretchedDetail(*part.stretched_us, setup_.pulse_warn_us));
    }
    if (!journal_error_.empty()) {
      console_.Note(journal_error_ + "; the batch ends: part " + std::to_string(number) +
                    " is told above only");
      journal_failed = true;
      break;
    }
    if (part.outcome == PartOutcome::kOk) ++ok;
    if (part.serial_used && record) {
      used_lines_.emplace_back(setup_.serial_file->sha256, record->line);
      if (serial) used_serials_.push_back(*serial);
      used_words_.emplace_back(record->address, record->words);
      next_record_ = NextRecord(*next_record_ + 1);
    } else if (part.serial_used) {
      const std::uint64_t next = next_serial_ + serials->step;
      next_serial_ = next < next_serial_ ? serials->layout.Largest() + 1 : next;
    }
    ++number;
    if (part.outcome == PartOutcome::kStopped) break;
  }
  if (stop_signal_ == 0) stop_signal_ = console_.StopSignal();
  console_.Line(Summary());
  if (stop_signal_ != 0) return ExitForSignal(stop_signal_);
  if (journal_failed) return kExitUsage;
  for (const PartResult& part : parts_) {
    if (part.outcome != PartOutcome::kOk) return kExitFailed;
  }
  return kExitOk;
}

}  // namespace corvane
