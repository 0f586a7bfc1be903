// corvane-cli: the write, verify, blank check, configuration read-back and read of a PIC16C715
// from the command line, with the same texts as the desktop program; and the adapter diagnostics
// (line-test, ports).
//
// Exit status: 0 the run succeeded; 1 the run reported a failure; 2 a usage error or a port that
// cannot be driven; 128 + N when signal N (SIGHUP, SIGINT, SIGTERM) stopped the run.
#include <corvlink.h>
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <QSettings>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "blank_check.h"
#include "config_readback.h"
#include "config_word.h"
#include "corvane_version.h"
#include "diagnostics.h"
#include "face_install.h"
#include "hex_loader.h"
#include "parallel_ports.h"
#include "port_check.h"
#include "port_table.h"
#include "read_part.h"
#include "set_id_check.h"
#include "settings_keys.h"
#include "terminal_view.h"
#include "text_catalogue.h"
#include "write_run.h"

namespace corvane::cli {
namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The command line does not calibrate: it tells the library that this many turns stand for
// 100 us, and the library times every wait on the monotonic clock. 10000 is what a current PC's
// counting loop calibrates near, so the counts in a trace read as they always have.
constexpr std::int32_t kFixedTimingCount = 10000;

struct Options {
  std::string port_text;
  std::optional<std::int32_t> timing;
  std::string sim;
  bool quiet = false;
  bool verbose = false;
  // write / verify
  std::string file;
  bool rs_mode = false;
  bool config_bits = false;
  std::string config_text;
  std::string osc, pwrt, wdt, boden, parity;
  bool config_from_file = false;
  bool code_protect = false;
  bool no_precheck = false;
  bool force = false;
  bool overprogram = false;
  bool ids_from_file = false;
  // line-test / ports
  int step_ms = -1;
  std::string root;
};

void OnSignal(int sig) {
  if (stopSignal == 0) stopSignal = sig;
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe must not end the run with the part switched on
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

// What a stopped run left on the part, on stderr.
void ReportStop(const StopPoint& stop, bool verify_only) {
  char where[64];
  if (stop.address == kConfigWordAddress) {
    std::snprintf(where, sizeof where, "the configuration word");
  } else {
    std::snprintf(where, sizeof where, "word 0x%04X", static_cast<unsigned>(stop.address));
  }
  const char* name = SignalName(stopSignal);
  switch (stop.phase) {
    case RunPhase::kPrecheck:
      std::fprintf(stderr,
                   "corvane-cli: stopped by %s at %s of the pre-write check; the part was "
                   "switched off, nothing was programmed\n",
                   name, where);
      return;
    case RunPhase::kProgramming:
    case RunPhase::kConfigWord:
      std::fprintf(stderr,
                   "corvane-cli: stopped by %s at %s while programming; the part was switched "
                   "off and may be partly programmed\n",
                   name, where);
      return;
    case RunPhase::kPowerCycle:
      std::fprintf(stderr,
                   "corvane-cli: stopped by %s at the power cycle after programming; the part "
                   "was switched off and may be partly programmed: it was not verified\n",
                   name);
      return;
    case RunPhase::kVerifying:
    case RunPhase::kNotStarted:
      break;
  }
  std::fprintf(stderr,
               "corvane-cli: stopped by %s at %s while verifying; the part was switched off%s\n",
               name, where,
               verify_only ? ", nothing was programmed"
                           : " and may be partly programmed: it was not verified to the end");
}

// A blank check or read that stopped, on stderr: it only reads, and the part is off.
void ReportReadStop() {
  std::fprintf(stderr, "corvane-cli: stopped by %s; the part was switched off\n",
               SignalName(stopSignal));
}

// What follows "sim:" when --sim or CORVLINK_PORT names a simulated part: FILE[,OPTION]...
std::optional<std::string> SimSetting(const Options& o) {
  if (!o.sim.empty()) return o.sim;
  if (const char* port = std::getenv("CORVLINK_PORT");
      port != nullptr && std::strncmp(port, "sim:", 4) == 0) {
    return std::string(port + 4);
  }
  return std::nullopt;
}

// The simulated part's file, when --sim or CORVLINK_PORT names one.
std::optional<std::filesystem::path> SimFile(const Options& o) {
  const auto setting = SimSetting(o);
  if (!setting) return std::nullopt;
  return std::filesystem::path(setting->substr(0, setting->find(',')));
}

// Whether the port is a simulated part that only counts its waits (no `realtime` option): its
// waits and pulses take no time at all.
bool CountedWaits(const Options& o) {
  const auto setting = SimSetting(o);
  if (!setting) return false;
  for (std::size_t comma = setting->find(','); comma != std::string::npos;) {
    const std::size_t next = setting->find(',', comma + 1);
    if (setting->compare(comma + 1,
                         next == std::string::npos ? std::string::npos : next - comma - 1,
                         "realtime") == 0) {
      return false;
    }
    comma = next;
  }
  return true;
}

// Whether two paths name one file: the same file where both exist (hard links, symbolic links
// and other spellings included), else the same place once made absolute.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error)) {
    return std::filesystem::equivalent(a, b, error);
  }
  const auto where_a = std::filesystem::weakly_canonical(a, error);
  const auto where_b = std::filesystem::weakly_canonical(b, error);
  return !error && where_a == where_b;
}

// The simulated part keeps its memory in its file and rewrites it at every power-off: with the
// program file or read's output file as that file, the run would overwrite it.
bool GuardSimFile(const Options& o, const std::string& file, const char* role) {
  const auto sim = SimFile(o);
  if (!sim || !SameFile(*sim, file)) return true;
  std::fprintf(stderr,
               "corvane-cli: %s is the simulated part's own file (--sim %s); the part would "
               "overwrite %s. Give the simulated part a file of its own\n",
               file.c_str(), sim->c_str(), role);
  return false;
}

// The program file, read once: `-` is standard input. The run takes this load; nothing opens the
// file again.
std::shared_ptr<const HexLoader> LoadProgram(const std::string& file) {
  auto loader = std::make_shared<HexLoader>();
  ReportText scratch;
  if (file == "-") {
    loader->LoadHexStream(STDIN_FILENO, scratch);
  } else {
    loader->LoadHexFile(file.c_str(), scratch);
  }
  // Why a file cannot be opened or read, or what it is instead of a file, in the system's words.
  if (!loader->reason().empty()) {
    std::fprintf(stderr, "corvane-cli: %s: %s\n", file == "-" ? "standard input" : file.c_str(),
                 loader->reason().c_str());
  }
  return loader;
}

int ExitFor(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kSucceeded:
      return 0;
    case RunOutcome::kPortError:
      return kExitUsage;
    case RunOutcome::kInterrupted:
      return 128 + (stopSignal != 0 ? stopSignal : SIGINT);
    case RunOutcome::kFailed:
    case RunOutcome::kNotRun:
      break;
  }
  return kExitFailed;
}

// The port of the desktop program's settings: the port beyond the five its port dialog chose, else
// the "Parallel Port" index 1..5, else 0x378.
int StoredPort() { return Settings::DesktopProgram().Port(); }

std::optional<long> ParseNumber(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 0);
  if (end == text.c_str() || *end != '\0' || errno != 0) return std::nullopt;
  return value;
}

// One of the five, or the base address of a port that `ports` lists as driven through ppdev.
std::optional<int> ParsePort(const std::string& text) {
  const auto value = ParseNumber(text);
  if (!value) return std::nullopt;
  if (*value >= 0 && *value <= 0xFFFF && FindPort(static_cast<int>(*value)) != nullptr) {
    return static_cast<int>(*value);
  }
  for (const ParallelPort& p : PortsBeyondTheFive(ScanParallelPorts(PortScanRoot()))) {
    if (p.base && static_cast<long>(*p.base) == *value) return static_cast<int>(*value);
  }
  return std::nullopt;
}

struct Context {
  int port;
  std::int32_t timing;
};

// The port of --port or the settings, with --sim applied, or nothing after a usage error.
std::optional<int> ChoosePort(const Options& o) {
  if (!o.sim.empty()) setenv("CORVLINK_PORT", ("sim:" + o.sim).c_str(), 1);
  if (o.port_text.empty()) return StoredPort();
  if (const auto port = ParsePort(o.port_text)) return *port;
  std::fprintf(stderr,
               "corvane-cli: --port %s: use one of 0x278, 0x378, 0x3BC (DOS/V), 0x40, 0x140 "
               "(PC-9801), or the base address of a port that ppdev drives as corvane-cli ports "
               "lists it (e.g. a PCIe card's 0xD010)\n",
               o.port_text.c_str());
  return std::nullopt;
}

// Port and timing for a run, or an exit status when the options do not give them. The library is
// told what the TimingCount stands for, so the run starts at once.
std::optional<Context> Prepare(const Options& o, int& status) {
  Context c{0x378, kFixedTimingCount};
  if (const auto port = ChoosePort(o)) {
    c.port = *port;
  } else {
    status = kExitUsage;
    return std::nullopt;
  }
  if (o.timing) c.timing = *o.timing;
  if (c.timing == 0 && !SimSetting(o).has_value()) {
    std::fprintf(stderr,
                 "corvane-cli: --timing 0 makes waits and programming pulses of no length, which "
                 "never program a real part; it is for the simulated part (--sim) only\n");
    status = kExitUsage;
    return std::nullopt;
  }
  WriterTimingSet(c.timing);
  if (o.verbose) {
    const char* backend = std::getenv("CORVLINK_PORT");
    std::fprintf(stderr, "corvane-cli: port 0x%X, TimingCount %d, CORVLINK_PORT=%s\n", c.port,
                 c.timing, backend != nullptr ? backend : "(unset: auto)");
    if (c.timing == 0) {
      std::fprintf(stderr, "corvane-cli: --timing 0: no waits at all\n");
    } else if (CountedWaits(o)) {
      std::fprintf(stderr,
                   "corvane-cli: TimingCount %s, no calibration, %d counts = 100 us; this "
                   "simulated part only counts its waits, they take no time (,realtime makes "
                   "them last)\n",
                   o.timing ? "from --timing" : "fixed", c.timing);
    } else {
      std::fprintf(stderr,
                   "corvane-cli: TimingCount %s, no calibration: waits run on the monotonic "
                   "clock, %d counts = 100 us\n",
                   o.timing ? "from --timing" : "fixed", c.timing);
    }
  }
  return c;
}

// "corvane-cli: 2049 programming pulses: shortest ... us, median ... us, p99 ... us, longest ...
// us"; on a simulated part that only counts its waits, the count alone: its pulses take no time,
// and figures of a few nanoseconds would read as pulses far too short.
void PrintPulses(bool counted_waits) {
  const int count = WriterPulseStat(kPulseCount);
  if (count <= 0) {
    std::fprintf(stderr, "corvane-cli: no programming pulses\n");
    return;
  }
  if (counted_waits) {
    std::fprintf(stderr,
                 "corvane-cli: %d programming pulses, not timed: this simulated part takes no "
                 "time for its waits (,realtime makes them last)\n",
                 count);
    return;
  }
  const auto us = [](int figure) { return WriterPulseStat(figure) / 1000.0; };
  std::fprintf(stderr,
               "corvane-cli: %d programming pulses: shortest %.2f us, median %.2f us, p99 %.2f us, "
               "longest %.2f us\n",
               count, us(kPulseShortest), us(kPulseMedian), us(kPulseP99), us(kPulseLongest));
}

// The configuration word of --config, or of the editor's controls applied to the default word as
// their clicks would.
std::optional<std::int32_t> ChosenConfig(const Options& o) {
  if (!o.config_text.empty()) {
    char* end = nullptr;
    const long value = std::strtol(o.config_text.c_str(), &end, 0);
    if (end == o.config_text.c_str() || *end != '\0' || value < 0 || value > 0x3FFF) {
      std::fprintf(stderr, "corvane-cli: --config %s: give a 14-bit word, 0x0000..0x3FFF\n",
                   o.config_text.c_str());
      return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
  }
  ConfigChoices choices;
  if (!o.osc.empty()) choices.oscillator = ParseOscillatorName(o.osc);
  if (!o.pwrt.empty()) choices.power_up_timer = ParseOnOff(o.pwrt);
  if (!o.wdt.empty()) choices.watchdog_timer = ParseOnOff(o.wdt);
  if (!o.boden.empty()) choices.brown_out_reset = ParseOnOff(o.boden);
  if (!o.parity.empty()) choices.parity_check = ParseOnOff(o.parity);
  return choices.ApplyTo().word();
}

// The configuration word of the run: the one chosen on the command line, or the file's own with
// --config-from-file; a warning when the file holds another one. Nothing on a usage error.
std::optional<std::int32_t> RunConfigWord(const Options& o, std::int32_t chosen,
                                          const ProgramImage& image, bool verify_only) {
  const std::optional<std::int32_t>& in_file = image.configWord;
  if (o.config_from_file) {
    if (!in_file) {
      std::fprintf(stderr,
                   "corvane-cli: %s holds no configuration word (word 0x2007, byte address "
                   "0x400E); give it with --config or the option flags instead of "
                   "--config-from-file\n",
                   o.file.c_str());
      return std::nullopt;
    }
    if (*in_file > 0x3FFF) {
      std::fprintf(stderr,
                   "corvane-cli: %s: its configuration word 0x%04X is no 14-bit word; give it "
                   "with --config instead of --config-from-file\n",
                   o.file.c_str(), static_cast<unsigned>(*in_file));
      return std::nullopt;
    }
    return *in_file;
  }
  if (in_file && (*in_file & 0x3FFF) != chosen) {
    std::fprintf(stderr,
                 "corvane-cli: warning: %s holds the configuration word 0x%04X (%s), but 0x%04X "
                 "(%s) is %s; --config-from-file takes the file's word\n",
                 o.file.c_str(), static_cast<unsigned>(*in_file & 0x3FFF),
                 DescribeOptions(*in_file & 0x3FFF).c_str(), static_cast<unsigned>(chosen),
                 DescribeOptions(chosen).c_str(), verify_only ? "compared" : "programmed");
  }
  return chosen;
}

// What the library could only notice as the run ended (a trace it could not write to the end, a
// simulated part's memory it could not save) turns a run that ended on its own into an error.
int AfterRun(int port, int status) {
  if ((status != 0 && status != kExitFailed) || !LibraryPortOpened()) return status;
  char reason[2048];
  if (WriterPortOpen(port, reason, sizeof reason) == kPortOpenOk) return status;
  std::fprintf(stderr, "corvane-cli: %s\n", reason);
  return kExitUsage;
}

bool HasIdWords(const ProgramImage& image) {
  for (const auto& id : image.idWords) {
    if (id) return true;
  }
  return false;
}

int RunWrite(const Options& o, bool verify_only) {
  auto config = ChosenConfig(o);
  if (!config) return kExitUsage;
  if (o.config_bits && !o.rs_mode) {
    std::fprintf(stderr, "corvane-cli: --config-bits is the Config box: it needs --rs-mode\n");
    return kExitUsage;
  }
  const bool config_in_run = !o.rs_mode || o.config_bits;
  if (o.config_from_file && !config_in_run) {
    std::fprintf(stderr,
                 "corvane-cli: --config-from-file: with --rs-mode the configuration word is left "
                 "alone; add --config-bits to program it\n");
    return kExitUsage;
  }
  // Standard input is read into memory before the part is touched: the part's file cannot be
  // overwritten through it.
  if (o.file != "-" && !GuardSimFile(o, o.file, "the program file")) return kExitUsage;

  // The one load of the run: its configuration word and ID words are looked at here, and the run
  // takes the same image. A file that does not load is told by the run itself, without a device
  // call.
  const std::shared_ptr<const HexLoader> loaded = LoadProgram(o.file);
  // A signal while the file was opened or read (a FIFO that waits for its writer) ends the run
  // here, before the part is touched.
  if (stopSignal != 0) {
    std::fprintf(stderr,
                 "corvane-cli: stopped by %s while reading the program file; the part "
                 "was not touched\n",
                 SignalName(stopSignal));
    return 128 + stopSignal;
  }
  if (loaded->errorFlag() == 0 && config_in_run) {
    config = RunConfigWord(o, *config, loaded->image(), verify_only);
    if (!config) return kExitUsage;
  }
  if (loaded->errorFlag() == 0 && o.ids_from_file && !HasIdWords(loaded->image())) {
    std::fprintf(stderr,
                 "corvane-cli: %s holds no ID words (word addresses 0x2000-0x2003, byte "
                 "addresses 0x4000-0x4007, as __IDLOCS writes them); leave out "
                 "--ids-from-file\n",
                 o.file.c_str());
    return kExitUsage;
  }
  if (!verify_only && config_in_run && CodeProtected(*config) && !o.code_protect) {
    std::fprintf(stderr,
                 "corvane-cli: the configuration word 0x%04X (%s) turns code protection on, "
                 "and on a one-time-programmable part that is permanent: the part can never be "
                 "read back or verified again. Give --code-protect to program it anyway\n",
                 static_cast<unsigned>(*config), DescribeOptions(*config).c_str());
    return kExitUsage;
  }

  int status = 0;
  const auto c = Prepare(o, status);
  if (!c) return status;
  TerminalView view(o.quiet, isatty(STDERR_FILENO) == 1);
  WriteSetup setup{c->port, c->timing, *config, o.file, SleepUntilSignal};
  setup.precheck = !verify_only && !o.no_precheck;
  setup.loaded = loaded;
  WriteRun run(view, std::move(setup));
  if (o.verbose) {
    std::fprintf(stderr, "corvane-cli: Config Reg = [ %s]\n", view.config_display().c_str());
  }
  if (!run.can_start()) {
    view.PrintOutcome(false);
    return kExitFailed;
  }
  run.OnModeBoxClicked(o.rs_mode, o.config_bits);
  run.SetOverprogram(o.overprogram);
  run.SetIdWords(o.ids_from_file);
  if (o.verbose && o.overprogram) {
    std::fprintf(stderr,
                 "corvane-cli: overprogramming: a word that took N pulses gets 3N more, the "
                 "configuration word 100 before its read-back\n");
  }
  const RunOutcome outcome = verify_only ? run.StartVerify() : run.StartRun();
  view.PrintOutcome(outcome == RunOutcome::kSucceeded);
  if (run.precheck_refused()) {
    std::fprintf(stderr, "corvane-cli: --no-precheck programs the part anyway\n");
  }
  if (outcome == RunOutcome::kInterrupted) ReportStop(run.stop_point(), verify_only);
  if (o.verbose && !verify_only) PrintPulses(CountedWaits(o));
  return AfterRun(c->port, ExitFor(outcome));
}

int RunBlankCheck(const Options& o) {
  int status = 0;
  const auto c = Prepare(o, status);
  if (!c) return status;
  TerminalView view(o.quiet, isatty(STDERR_FILENO) == 1);
  BlankCheck check(view, c->port, c->timing);
  const RunOutcome outcome = check.StartCheck();
  view.PrintOutcome(outcome == RunOutcome::kSucceeded);
  if (outcome == RunOutcome::kInterrupted) ReportReadStop();
  return AfterRun(c->port, ExitFor(outcome));
}

int RunReadConfig(const Options& o) {
  int status = 0;
  const auto c = Prepare(o, status);
  if (!c) return status;
  TerminalView view(o.quiet, false);
  ConfigWord word;
  std::int32_t read = 0xFFFF;
  const RunOutcome outcome = ReadBackConfig(c->port, c->timing, word, view, &read);
  if (outcome != RunOutcome::kSucceeded) {
    view.PrintOutcome(false);
    return AfterRun(c->port, ExitFor(outcome));
  }
  if (!o.quiet) {
    std::printf("Config Reg = [%s]\n%s", word.Caption().c_str(), DescribeReadBack(read).c_str());
  }
  return AfterRun(c->port, 0);
}

int RunRead(const Options& o) {
  if (!GuardSimFile(o, o.file, "the file it reads the part into")) return kExitUsage;
  // Nor the part's lock file beside the file it names: replaced, it would let a second program in.
  if (const auto sim = SimFile(o)) {
    std::error_code error;
    const auto lock = std::filesystem::weakly_canonical(*sim, error).string() + ".lock";
    if (!error && SameFile(lock, o.file)) {
      std::fprintf(stderr,
                   "corvane-cli: %s is the lock file of the simulated part (--sim %s), which "
                   "keeps a second program off the part; read it into another file\n",
                   o.file.c_str(), sim->c_str());
      return kExitUsage;
    }
  }
  int status = 0;
  const auto c = Prepare(o, status);
  if (!c) return status;
  TerminalView view(o.quiet, isatty(STDERR_FILENO) == 1);
  ReadPart read(view, c->port, c->timing, o.file, o.force);
  const RunOutcome outcome = read.Start();
  view.PrintOutcome(outcome == RunOutcome::kSucceeded);
  if (outcome == RunOutcome::kInterrupted) ReportReadStop();
  return AfterRun(c->port, ExitFor(outcome));
}

// line-test needs no TimingCount: it makes no pause of the protocol.
int RunLineTest(const Options& o) {
  const auto port = ChoosePort(o);
  if (!port) return kExitUsage;
  if (o.verbose) {
    const char* backend = std::getenv("CORVLINK_PORT");
    std::fprintf(stderr, "corvane-cli: port 0x%X, CORVLINK_PORT=%s\n", *port,
                 backend != nullptr ? backend : "(unset: auto)");
  }
  const PortCheck check = CheckPort(*port);
  if (!check.ok()) {
    std::fprintf(stderr, "corvane-cli: %s\n", check.reason.c_str());
    return kExitUsage;
  }
  return AfterRun(*port, LineTest(*port, o.step_ms));
}

}  // namespace
}  // namespace corvane::cli

namespace {
int RunCommandLine(int argc, char** argv);
}  // namespace

int main(int argc, char** argv) {
  using namespace corvane::cli;
  // Before anything reads the environment or opens a file.
  if (const std::string refusal =
          corvane::SetIdRefusal("corvane-cli", corvlink::CurrentProcessIds());
      !refusal.empty()) {
    std::fputs(refusal.c_str(), stderr);
    return kExitUsage;
  }
  return FinishOutput(RunCommandLine(argc, argv));
}

namespace {

// The command line parsed and its command run; the exit status.
int RunCommandLine(int argc, char** argv) {
  using namespace corvane::cli;
  InstallSignalHandlers();
  corvane::InstallFace();  // the runs' texts in the face the locale or CORVANE_LANG chooses

  Options o;
  CLI::App app{
      "corvane-cli: programs, verifies, blank-checks and reads PIC16C715 parts in a parallel-port "
      "adapter.\nExit status: 0 success, 1 the run reported a failure, 2 usage error or a port "
      "that cannot be driven, 128+N stopped by signal N.\nThe port backend comes from "
      "CORVLINK_PORT (auto, direct, ppdev:DEVICE, sim:FILE[,OPTION]...); --sim SETTING is "
      "CORVLINK_PORT=sim:SETTING.",
      "corvane-cli"};
  app.set_version_flag("--version", std::string("corvane-cli " CORVANE_VERSION));
  app.require_subcommand(1);
  app.fallthrough();

  app.add_option("--port", o.port_text,
                 "port address: 0x278, 0x378, 0x3BC, 0x40 or 0x140, or the base address of a "
                 "port that `ports` lists, driven through ppdev (default: the desktop "
                 "program's setting, else 0x378)");
  app.add_option("--timing", o.timing,
                 "TimingCount that stands for 100 us (default 10000; waits are timed on the "
                 "clock either way); 0: no waits, for the simulated part only")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--sim", o.sim,
                 "drive a simulated part: FILE[,pulses=N][,input=0|1][,realtime][,minpulse=US]");
  app.add_flag("-q,--quiet", o.quiet,
               "print nothing on stdout; a failed run's heading and report still go to stderr");
  app.add_flag("-v,--verbose", o.verbose, "say what is used: port, backend, TimingCount");

  const auto add_config = [&](CLI::App* sub, bool write) {
    sub->add_option("FILE", o.file,
                    "Intel HEX file (CR LF or LF line ends), or - for standard input")
        ->required();
    sub->add_flag("--rs-mode", o.rs_mode, "Rs-Mode: compare without the parity bits");
    sub->add_flag("--config-bits", o.config_bits,
                  "the Config box: with --rs-mode, program and verify the configuration word too");
    auto* config =
        sub->add_option("--config", o.config_text, "configuration word, 14 bits (default 0x3F32)");
    const auto on_off = CLI::IsMember({"on", "off"}, CLI::ignore_case);
    sub->add_option("--osc", o.osc, "oscillator")
        ->transform(CLI::IsMember({"HS", "XT", "RC", "LP"}, CLI::ignore_case))
        ->excludes(config);
    sub->add_option("--pwrt", o.pwrt, "power-up timer")->check(on_off)->excludes(config);
    sub->add_option("--wdt", o.wdt, "watchdog timer")->check(on_off)->excludes(config);
    sub->add_option("--boden", o.boden, "brown-out reset")->check(on_off)->excludes(config);
    auto* parity =
        sub->add_option("--parity", o.parity, "parity check")->check(on_off)->excludes(config);
    sub->add_flag("--config-from-file", o.config_from_file,
                  "take the configuration word from FILE (word 0x2007, byte address 0x400E) "
                  "instead of --config or the option flags; an error if FILE has none")
        ->excludes(config)
        ->excludes("--osc")
        ->excludes("--pwrt")
        ->excludes("--wdt")
        ->excludes("--boden")
        ->excludes(parity);
    sub->add_flag("--ids-from-file", o.ids_from_file,
                  write ? "program and verify FILE's four ID words too (word addresses "
                          "0x2000-0x2003, byte addresses 0x4000-0x4007); an error if FILE has none"
                        : "compare FILE's four ID words too (word addresses 0x2000-0x2003); an "
                          "error if FILE has none");
    if (!write) return;
    sub->add_flag("--code-protect", o.code_protect,
                  "allow a configuration word that turns code protection on (any of bits 4, 5, "
                  "8-13 clear): permanent on a one-time-programmable part");
    sub->add_flag("--no-precheck", o.no_precheck,
                  "skip the pre-write check, which reads the whole part first and refuses, before "
                  "any programming pulse, a part whose cells hold a 0 where FILE needs a 1, or "
                  "anything but erased cells where FILE leaves a word empty");
  };

  auto* write = app.add_subcommand("write", "write FILE to the part and verify it");
  add_config(write, true);
  write->add_flag("--overprogram", o.overprogram,
                  "the datasheet's EPROM algorithm: a word that took N pulses gets 3N more, the "
                  "configuration word 100");
  auto* verify = app.add_subcommand("verify", "verify the part against FILE without writing");
  add_config(verify, false);
  auto* blank = app.add_subcommand("blank-check", "check that the part is erased");
  auto* read_config = app.add_subcommand("read-config", "read the configuration word back");
  auto* read = app.add_subcommand("read", "read the part into an Intel HEX file");
  read->add_option("FILE", o.file, "Intel HEX file to write")->required();
  read->add_flag("--force", o.force, "overwrite FILE if it exists");
  auto* line_test = app.add_subcommand(
      "line-test",
      "set the adapter's lines one state at a time, to measure them; reads the input in each");
  line_test->add_option("--step-ms", o.step_ms, "hold each state N ms instead of waiting for Enter")
      ->check(CLI::Range(0, 3600000));
  auto* ports = app.add_subcommand(
      "ports", "list this machine's parallel ports and the CORVLINK_PORT and --port for each");
  ports
      ->add_option("--root", o.root,
                   "look under DIR instead of / or CORVANE_PORTS_ROOT (a copy of the tree)")
      ->group("");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : kExitUsage;
  }

  if (*write) return RunWrite(o, false);
  if (*verify) return RunWrite(o, true);
  if (*blank) return RunBlankCheck(o);
  if (*read_config) return RunReadConfig(o);
  if (*read) return RunRead(o);
  if (*line_test) return RunLineTest(o);
  if (*ports) return ListPorts(o.root.empty() ? corvane::PortScanRoot() : o.root);
  return kExitUsage;
}

}  // namespace
