// corvane-cli: the write, verify, blank check, configuration read-back and read of a PIC16C715
// from the command line, with the same texts as the desktop program; and the adapter diagnostics
// (line-test, ports). The command line is parsed (command_line.cpp), a write is planned
// (write_plan.cpp), run, and its outcome reported; the other commands are in commands.cpp.
//
// Exit status: 0 the run succeeded; 1 the run reported a failure; 2 a usage error or a port that
// cannot be driven; 128 + N when signal N (SIGHUP, SIGINT, SIGTERM) stopped the run.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <algorithm>
#include <array>
#include <span>

#include "backend_choice.h"
#include "checksum.h"
#include "command_line.h"
#include "commands.h"
#include "face_install.h"
#include "part_choice.h"
#include "part_description.h"
#include "part_option.h"
#include "port_option.h"
#include "pulse_watch.h"
#include "setuid_guard.h"
#include "standard_streams.h"
#include "stop_signals.h"
#include "stored_port.h"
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
    std::fprintf(stderr, "corvane-cli: --no-precheck programs the part anyway\n");
  }
  if (run.beyond_file_refused()) {
    std::fprintf(stderr, "corvane-cli: --only-file-words compares only the file's words\n");
  }
  if (outcome == RunOutcome::kInterrupted) ReportStop(run.stop_point(), plan.verify_only);
  if (o.verbose && !plan.verify_only) PrintPulses(!backend.PulsesTimed());
  const int run_status = ExitFor(outcome);
  if (!plan.verify_only) WarnOfStretchedPulses(request.pulse_warn_us, backend, run_status);
  return AfterRun(c->port, run_status);
}

// The command line parsed and its command run; the exit status.
int RunCommandLine(int argc, char** argv) {
  InstallSignalHandlers();
  InstallFace();  // the runs' texts in the face the locale or CORVANE_LANG chooses
  // Its diagnostics on stderr, the details behind a report among them, are English in both faces.
  texts::SetDetailLanguage(Language::kEnglish);
  // The part first: the option flags and the numbers of the help are its own.
  const EarlyOptions early = ScanEarlyOptions(argc, argv);
  const char* environment = std::getenv("CORVLINK_PORT");
  const std::string sim_text = !early.sim.empty()       ? "sim:" + early.sim
                               : environment != nullptr ? std::string(environment)
                                                        : std::string();
  const PartChoice part =
      ChoosePartFrom(early.part, corvlink::ParsePortSetting(sim_text.c_str()).setting);
  if (part.part == nullptr) {
    std::fprintf(stderr, "corvane-cli: %s\n", part.error.c_str());
    return kExitUsage;
  }
  if (!ChoosePart(*part.part, LibraryDevice())) {
    std::fprintf(stderr, "corvane-cli: the library does not know the %s\n", part.part->name);
    return kExitUsage;
  }
  Options o;
  const ParsedCommandLine parsed = ParseCommandLine(argc, argv, o);
  if (parsed.command == nullptr) return parsed.status;
  // A port setting of its own (--port ftdi:... or gpio:..., else, with neither --port, --sim nor
  // CORVLINK_PORT given, the cable or GPIO chip the desktop program's port dialog chose) stands
  // in place of CORVLINK_PORT.
  const std::string own = PortSettingInForce(o.port_text, o.sim);
  const char* setting = !own.empty() ? own.c_str() : std::getenv("CORVLINK_PORT");
  return parsed.command->run(o, ChooseBackend(o.sim, setting));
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
                 "corvane-cli: with --rs-mode and no --config-bits the write leaves the part's "
                 "configuration word as it is: the sum counts %04X in its place\n",
                 static_cast<unsigned>(plan.config_word));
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

int main(int argc, char** argv) {
  using namespace corvane::cli;
  // Before anything opens a file: a closed stdout must not make the journal or the trace
  // descriptor 1, nor a closed stdin make it the batch's answers.
  if (!corvane::OpenClosedStandardStreams()) {
    std::fputs(
        "corvane-cli: a standard descriptor (0, 1 or 2) was closed and /dev/null could not "
        "be opened in its place; start the program with them open\n",
        stderr);
    return corvane::kExitUsage;
  }
  // Before anything reads the environment or opens a file.
  if (const std::string refusal =
          corvane::SetIdRefusal("corvane-cli", corvlink::CurrentProcessIds());
      !refusal.empty()) {
    std::fputs(refusal.c_str(), stderr);
    return corvane::kExitUsage;
  }
  return FinishOutput(RunCommandLine(argc, argv));
}
