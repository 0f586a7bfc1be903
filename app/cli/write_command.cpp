// corvane-cli's write, verify and checksum: the plan from the options (write_plan.cpp) and the
// one load of the file, then the write run and its outcome reported; the checksum sums what the
// write would leave in the part.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "backend_choice.h"
#include "checksum.h"
#include "commands.h"
#include "option_names.h"
#include "part_choice.h"
#include "part_description.h"
#include "pulse_watch.h"
#include "stop_signals.h"
#include "terminal_view.h"
#include "write_plan.h"

namespace corvane::cli {
namespace {

// The pulse watch after a write: a longest pulse above the bound is told on stderr with the
// advice. The warning is no failure: the exit status stays the write's own, and says so.
void WarnOfStretchedPulses(int warn_us, const BackendChoice& backend, int status) {
  const PulseFigures pulses = MeasuredPulses(LibraryDevice(), backend.PulsesTimed());
  const std::optional<double> longest = StretchedLongestUs(pulses, warn_us);
  if (!longest) return;
  std::fprintf(stderr, "corvane-cli: warning: %s\n",
               PulseStretchedDetail(*longest, warn_us).c_str());
  std::fprintf(stderr, "corvane-cli: the warning leaves the exit status the write's own: %d%s\n",
               status, status == 0 ? " (the part was written and verified)" : "");
}

// A write or a verify: the plan from the options and the one load of the file, then its run.
int RunPlanned(WriteRequest request, const Options& o, const BackendChoice& backend) {
  const std::optional<std::filesystem::path> sim_file = backend.SimFile();
  if (const std::string refusal = CheckBeforeLoad(request, sim_file); !refusal.empty()) {
    std::fprintf(stderr, "corvane-cli: %s\n", refusal.c_str());
    return kExitUsage;
  }
  const std::shared_ptr<const HexLoader> loaded = LoadProgram(request.file);
  // A signal while the file was opened or read (a FIFO that waits for its writer) ends the run
  // here, before the part is touched.
  if (stopSignal != 0) {
    ReportLoadStop();
    return ExitForSignal(stopSignal);
  }
  const PlanResult planned = MakeWritePlan(request, sim_file, loaded);
  if (!planned.warning.empty()) std::fprintf(stderr, "corvane-cli: %s\n", planned.warning.c_str());
  if (!planned.plan) {
    std::fprintf(stderr, "corvane-cli: %s\n", planned.error.c_str());
    return kExitUsage;
  }
  const WritePlan& plan = *planned.plan;

  int status = 0;
  const auto c = Prepare(o, backend, status);
  if (!c) return status;
  TerminalView view(o.quiet, isatty(STDERR_FILENO) == 1);
  WriteRun run(view, plan.Setup(c->port, c->timing, SleepUntilSignal));
  if (o.verbose) {
    std::fprintf(stderr, "corvane-cli: Config Reg = [ %s]\n", view.config_display().c_str());
  }
  if (!run.can_start()) {
    view.PrintOutcome(false);
    return kExitFailed;
  }
  plan.Apply(run);
  if (o.verbose && plan.overprogram) {
    std::fprintf(stderr,
                 "corvane-cli: overprogramming: a word that took N pulses gets %dN more, the "
                 "configuration word %d before its read-back\n",
                 corvane::Part().overprogram_factor, corvane::Part().config_overprogram_pulses);
  }
  if (o.verbose && !plan.verify_only) {
    std::fprintf(stderr, "corvane-cli: power cycle: the part held off %d ms before its verify\n",
                 plan.power_off_ms);
  }
  const RunOutcome outcome = plan.verify_only ? run.StartVerify() : run.StartRun();
  view.PrintOutcome(outcome == RunOutcome::kSucceeded);
  if (run.precheck_refused()) {
    std::fprintf(stderr, "corvane-cli: %s programs the part anyway\n", flag::kNoPrecheck);
  }
  if (run.beyond_file_refused()) {
    std::fprintf(stderr, "corvane-cli: %s compares only the file's words\n", flag::kOnlyFileWords);
  }
  if (outcome == RunOutcome::kInterrupted) ReportStop(run.stop_point(), plan.verify_only);
  if (o.verbose && !plan.verify_only) PrintPulses(!backend.PulsesTimed());
  const int run_status = ExitFor(outcome);
  if (!plan.verify_only) WarnOfStretchedPulses(request.pulse_warn_us, backend, run_status);
  return AfterRun(c->port, run_status);
}

}  // namespace

int RunWrite(const Options& o, const BackendChoice& backend) {
  WriteRequest request = o.write;
  request.verify_only = false;
  return RunPlanned(std::move(request), o, backend);
}

int RunVerify(const Options& o, const BackendChoice& backend) {
  WriteRequest request = o.write;
  request.verify_only = true;
  return RunPlanned(std::move(request), o, backend);
}

// What a write with these options would leave in the part, summed as the vendor's programmers
// sum it: the file's program words, the configuration word the write would program, the ID words
// with --ids-from-file (erased without). Nothing reaches a part.
int RunChecksum(const Options& o, const BackendChoice&) {
  WriteRequest request = o.write;
  request.verify_only = false;
  request.code_protect = true;  // nothing is programmed: a protecting word is summed, not refused
  const std::shared_ptr<const HexLoader> loaded = LoadProgram(request.file);
  if (stopSignal != 0) {
    ReportLoadStop();
    return ExitForSignal(stopSignal);
  }
  const PlanResult planned = MakeWritePlan(request, std::nullopt, loaded);
  if (!planned.warning.empty()) std::fprintf(stderr, "corvane-cli: %s\n", planned.warning.c_str());
  if (!planned.plan) {
    std::fprintf(stderr, "corvane-cli: %s\n", planned.error.c_str());
    return kExitUsage;
  }
  const WritePlan& plan = *planned.plan;
  if (plan.loaded->errorFlag() != 0) {
    std::fprintf(stderr, "corvane-cli: %s: %s\n", request.file.c_str(),
                 plan.loaded->message().c_str());
    return kExitFailed;
  }
  const ProgramImage& image = plan.loaded->image();
  std::array<std::int32_t, corvlink::kIdWords> ids{};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ids[i] = plan.id_words ? image.idWords[i].value_or(corvane::Part().word_mask)
                           : corvane::Part().word_mask;
  }
  const DeviceChecksum checksum = ComputeChecksum(
      std::span(image.words).first(static_cast<std::size_t>(corvane::Part().program_words)),
      plan.config_word, ids);
  std::printf("%s\n", ChecksumDigits(checksum).c_str());
  if (!plan.config_in_run) {
    std::fprintf(stderr,
                 "corvane-cli: with %s and no %s the write leaves the part's "
                 "configuration word as it is: the sum counts %04X in its place\n",
                 flag::kRsMode, flag::kConfigBits, static_cast<unsigned>(plan.config_word));
  }
  if (o.verbose) {
    std::fprintf(
        stderr, "corvane-cli: __CONFIG %04X%s, words 0000-%04X summed\n",
        static_cast<unsigned>(plan.config_word),
        checksum.code_protected ? " (code protected: ID nibbles in place of the rest)" : "",
        static_cast<unsigned>(std::max(checksum.summed_words - 1, 0)));
  }
  return kExitOk;
}
}  // namespace corvane::cli
