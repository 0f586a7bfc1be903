// corvane-cli batch: the write plan of its options and a batch run (batch_run.h) on the terminal:
// the question on stderr, the answers from stdin, the account on stdout, a part file of its own
// for each part of a simulated batch.
#include <corvlink.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "batch_plan.h"
#include "commands.h"
#include "device.h"
#include "file_guards.h"
#include "part_description.h"
#include "sim_part_files.h"
#include "stop_signals.h"
#include "terminal_view.h"
#include "text_catalogue.h"
#include "write_plan.h"

namespace corvane::cli {
namespace {

// The question on stderr, the answers from stdin, the account on stdout; each part's progress
// bar on stderr, as a write draws it, while stderr is a terminal.
class TerminalConsole final : public BatchConsole {
 public:
  TerminalConsole() : tty_(isatty(STDERR_FILENO) == 1) {}

  std::optional<std::string> Ask(int number) override {
    EndBar();
    bar_.emplace(false, tty_);  // the next part's passes count from 1
    std::fprintf(stderr, texts::kBatchAskFormat, number);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return ReadLine();
  }
  void Line(std::string_view text) override {
    EndBar();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  void Note(std::string_view text) override {
    EndBar();
    std::fprintf(stderr, "corvane-cli: %.*s\n", static_cast<int>(text.size()), text.data());
  }
  void Progress(int position) override {
    if (bar_) bar_->ShowProgress(position);
  }
  int StopSignal() override { return stopSignal; }

 private:
  void EndBar() {
    if (bar_) bar_->EndBar();
  }

  // One line of stdin; nothing at the end of the input or on a signal.
  static std::optional<std::string> ReadLine() {
    std::string line;
    if (ReadStdinLine(line) != StdinLine::kLine) return std::nullopt;
    return line;
  }

  bool tty_;
  std::optional<TerminalView> bar_;
};

int Usage(const std::string& why) {
  std::fprintf(stderr, "corvane-cli: %s\n", why.c_str());
  return kExitUsage;
}

}  // namespace

int RunBatch(const Options& o, const BackendChoice& backend) {
  WriteRequest request = o.write;
  request.verify_only = false;
  if (request.file == "-") {
    return Usage(
        "batch reads its answers (Enter, q) from standard input: give the program file by its "
        "name");
  }
  const SerialChoice serials = ChooseSerials(o.batch);
  if (!serials.error.empty()) return Usage(serials.error);
  const std::optional<std::filesystem::path> sim_file = backend.SimFile();
  if (const std::string refusal = CheckBeforeLoad(request, sim_file); !refusal.empty()) {
    return Usage(refusal);
  }
  // The journal is written after every part: never the program file, nor a part's own files.
  const std::string journal =
      o.batch.journal.empty() ? DefaultJournalPath(request.file) : o.batch.journal;
  if (SameFile(journal, request.file)) {
    return Usage("--journal " + journal +
                 " is the program file; give the journal a file of its own");
  }
  if (sim_file) {
    for (const std::string& clash :
         {SimFileClash(*sim_file, journal, "the journal"), SimLockClash(*sim_file, journal),
          SimFileClash(*sim_file, Journal::NotePath(journal),
                       "the journal's note of the part in progress")}) {
      if (!clash.empty()) return Usage(clash);
    }
  }
  const std::string setting = backend.text.value_or("");

  // The file read once: each part is written from its bytes, and the journal gives their SHA-256.
  ProgramFileRead read = ReadProgramFile(request.file.c_str());
  if (!read.reason.empty()) {
    std::fprintf(stderr, "corvane-cli: %s: %s\n", request.file.c_str(), read.reason.c_str());
  }
  if (stopSignal != 0) {
    ReportLoadStop();
    return StopStatus();
  }
  if (read.status != ProgramFileRead::Status::kRead) {
    std::printf("%s\n%s\n", texts::kFileErrHeading, read.message.c_str());
    return kExitFailed;
  }
  auto loaded = std::make_shared<HexLoader>();
  ReportText scratch;
  loaded->LoadHexBytes(read.bytes, scratch);
  const PlanResult planned = MakeWritePlan(request, sim_file, loaded);
  if (!planned.warning.empty()) std::fprintf(stderr, "corvane-cli: %s\n", planned.warning.c_str());
  if (!planned.plan) return Usage(planned.error);
  const WritePlan& plan = *planned.plan;

  int status = 0;
  const auto c = Prepare(o, backend, status);
  if (!c) return status;
  BatchSetup setup;
  setup.write = plan.Setup(c->port, c->timing, SleepUntilSignal);
  setup.file_bytes = std::move(read.bytes);
  setup.rs_mode = plan.rs_mode;
  setup.config_bits = plan.config_bits;
  setup.overprogram = plan.overprogram;
  setup.ids_from_file = plan.id_words;
  setup.serials = serials.plan;
  setup.count = o.batch.count;
  setup.pulses_timed = !backend.WaitsCounted();
  setup.bit_wait_us = o.bit_wait;

  TerminalConsole console;
  Journal book;
  std::string error;
  if (!book.Open(journal, error)) return Usage(error);
  // Every part this batch may reach, with a {n} in any folder of its file's name.
  const int first_part = book.history().last_part + 1;
  for (const auto& [file, role] :
       {std::pair{request.file, "the program file"}, std::pair{journal, "the journal"},
        std::pair{Journal::NotePath(journal), "the journal's note of the part in progress"}}) {
    if (const auto part = PartOfFile(setting, file, first_part)) {
      return Usage(file + " is the " + (part->lock_file ? "lock file" : "file") + " of part " +
                   std::to_string(part->part) + "'s simulated part (" + setting +
                   "); that part would overwrite " + role +
                   ". Give the simulated parts files of their own");
    }
  }
  const bool part_files = PartFiles(setting);
  PartDevice devices = [&](int number) -> Device& {
    // Each part a simulated part of its own; the one before it is off and saved already.
    Device& device = LibraryDevice();
    if (part_files) device.WriterPortSelect(PartSetting(setting, number).c_str());
    return device;
  };
  BatchRun batch(console, book, std::move(setup), devices);
  return batch.Run();
}

}  // namespace corvane::cli
