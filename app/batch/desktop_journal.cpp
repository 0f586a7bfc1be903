#include "desktop_journal.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "hex_loader.h"
#include "pulse_watch.h"

namespace corvane {

const char* RunKindName(RunKind kind) {
  switch (kind) {
    case RunKind::kWrite:
      return "write";
    case RunKind::kVerify:
      return "verify";
    case RunKind::kRead:
      break;
  }
  return "read";
}

std::string OutcomeName(const DesktopRun& run) {
  switch (run.outcome) {
    case RunOutcome::kSucceeded:
      return "ok";
    case RunOutcome::kInterrupted:
      return "stopped";
    case RunOutcome::kPortError:
      return "refused";
    case RunOutcome::kNotRun:
    case RunOutcome::kFailed:
      break;
  }
  return run.refused ? "refused" : "failed";
}

JournalEntry DesktopEntry(const DesktopRun& run, int part, const std::string& sha256) {
  JournalEntry entry;
  entry.time = run.time;
  entry.part = part;
  entry.file = run.file;
  entry.sha256 = sha256;
  entry.config = run.config;
  entry.ids = run.ids;
  entry.outcome = OutcomeName(run);
  if (entry.outcome != "ok") entry.report = run.report;
  entry.detail = run.detail;
  entry.seconds = run.seconds;
  entry.pulses = run.pulses;
  // The write report's pulse watch (the write dialog's bound), kept as the batch keeps it.
  if (StretchedLongestUs(run.pulses, kDefaultPulseWarnUs))
    entry.pulse_warning = kDefaultPulseWarnUs;
  entry.extra.emplace_back("operation", RunKindName(run.kind));
  entry.extra.emplace_back("config_source", run.config_source);
  if (run.checksum) entry.extra.push_back(ChecksumJournalKey(*run.checksum));
  return entry;
}

std::string DesktopJournalPath(const std::string& data_folder) {
  return (std::filesystem::path(data_folder) / "journal.jsonl").string();
}

bool DesktopJournal::Open(const std::string& path, std::string& error) {
  open_ = false;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code failed;
  if (!folder.empty() && !std::filesystem::exists(folder, failed)) {
    std::filesystem::create_directories(folder, failed);
    if (failed) {
      error = folder.string() + ": cannot make the journal's folder: " + failed.message();
      return false;
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, failed);
  }
  if (!journal_.Open(path, error)) return false;
  next_part_ = journal_.history().last_part + 1;
  open_ = true;
  return true;
}

bool DesktopJournal::Record(const DesktopRun& run, std::string& error) {
  if (!open_) {
    error = "the journal is not open";
    return false;
  }
  const ProgramFileRead read = ReadProgramFile(run.file.c_str());
  const std::string sha256 =
      read.status == ProgramFileRead::Status::kRead ? Sha256Hex(read.bytes) : std::string();
  if (!journal_.Append(DesktopEntry(run, next_part_, sha256), error)) return false;
  ++next_part_;
  return true;
}

void PartCounts::Count(const DesktopRun& run) {
  if (run.outcome == RunOutcome::kNotRun || run.kind == RunKind::kRead) return;
  if (run.kind == RunKind::kWrite && run.outcome == RunOutcome::kSucceeded) {
    ++written;
  } else if (run.outcome != RunOutcome::kSucceeded) {
    ++failed;
  }
}

}  // namespace corvane
