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

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "blank_check.h"
#include "calibration.h"
#include "config_readback.h"
#include "config_word.h"
#include "diagnostics.h"
#include "port_check.h"
#include "port_table.h"
#include "read_part.h"
#include "report_texts.h"
#include "terminal_view.h"
#include "write_run.h"

namespace corvane::cli {
namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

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
  bool force = false;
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

// Sleeps in short steps, so a signal ends the wait early.
void InterruptibleSleep(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (stopSignal == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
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

// The port of the desktop program's settings ("Parallel Port" index 1..5), else 0x378.
int StoredPort() {
  QSettings settings("Quendrel", "Corvane");
  settings.beginGroup("ConFig Data");
  bool ok = false;
  const int index = settings.value("Parallel Port", 15).toInt(&ok);
  return PortForIndex(ok ? index : 15);
}

std::optional<int> ParsePort(const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 0);
  if (end == text.c_str() || *end != '\0' || FindPort(static_cast<int>(value)) == nullptr) {
    return std::nullopt;
  }
  return static_cast<int>(value);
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
               "(PC-9801)\n",
               o.port_text.c_str());
  return std::nullopt;
}

// Port and timing for a run, or an exit status when the options do not give them.
std::optional<Context> Prepare(const Options& o, int& status) {
  Context c{0x378, 0};
  if (const auto port = ChoosePort(o)) {
    c.port = *port;
  } else {
    status = kExitUsage;
    return std::nullopt;
  }
  if (o.timing) {
    c.timing = *o.timing;
  } else {
    c.timing = CalibrateTiming(InterruptibleSleep);
    if (o.verbose) std::fprintf(stderr, "corvane-cli: calibrated TimingCount %d\n", c.timing);
    if (stopSignal != 0) {
      status = 128 + stopSignal;
      return std::nullopt;
    }
  }
  if (o.verbose) {
    const char* backend = std::getenv("CORVLINK_PORT");
    std::fprintf(stderr, "corvane-cli: port 0x%X, TimingCount %d, CORVLINK_PORT=%s\n", c.port,
                 c.timing, backend != nullptr ? backend : "(unset: auto)");
  }
  return c;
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

int RunWrite(const Options& o, bool verify_only) {
  const auto config = ChosenConfig(o);
  if (!config) return kExitUsage;
  if (o.config_bits && !o.rs_mode) {
    std::fprintf(stderr, "corvane-cli: --config-bits is the Config box: it needs --rs-mode\n");
    return kExitUsage;
  }
  int status = 0;
  const auto c = Prepare(o, status);
  if (!c) return status;
  TerminalView view(o.quiet, isatty(STDERR_FILENO) == 1);
  WriteRun run(view, {c->port, c->timing, *config, o.file, InterruptibleSleep});
  if (o.verbose) {
    std::fprintf(stderr, "corvane-cli: Config Reg = [ %s]\n", view.config_display().c_str());
  }
  if (!run.can_start()) {
    view.PrintOutcome();
    return kExitFailed;
  }
  run.OnModeBoxClicked(o.rs_mode, o.config_bits);
  const RunOutcome outcome = verify_only ? run.StartVerify() : run.StartRun();
  view.PrintOutcome();
  return ExitFor(outcome);
}

int RunBlankCheck(const Options& o) {
  int status = 0;
  const auto c = Prepare(o, status);
  if (!c) return status;
  TerminalView view(o.quiet, isatty(STDERR_FILENO) == 1);
  BlankCheck check(view, c->port, c->timing);
  const RunOutcome outcome = check.StartCheck();
  view.PrintOutcome();
  return ExitFor(outcome);
}

int RunReadConfig(const Options& o) {
  int status = 0;
  const auto c = Prepare(o, status);
  if (!c) return status;
  TerminalView view(o.quiet, false);
  ConfigWord word;
  std::int32_t read = 0xFFFF;
  const PortCheck port = ReadBackConfig(c->port, c->timing, word, &read);
  if (!port.ok()) {
    ShowPortError(view, port);
    view.PrintOutcome();
    return kExitUsage;
  }
  if (!PartAnswered(read)) {
    view.ShowHeading(texts::kReadErrHeading);
    view.ShowReport(NoPartReport(read));
    view.ShowDetail(NoPartDetail(read));
    view.PrintOutcome();
    return kExitFailed;
  }
  if (!o.quiet) {
    std::printf("Config Reg = [%s]\n%s", word.Caption().c_str(), DescribeConfigWord(word).c_str());
  }
  return 0;
}

int RunRead(const Options& o) {
  int status = 0;
  const auto c = Prepare(o, status);
  if (!c) return status;
  TerminalView view(o.quiet, isatty(STDERR_FILENO) == 1);
  ReadPart read(view, c->port, c->timing, o.file, o.force);
  const RunOutcome outcome = read.Start();
  view.PrintOutcome();
  return ExitFor(outcome);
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
  return LineTest(*port, o.step_ms);
}

}  // namespace
}  // namespace corvane::cli

int main(int argc, char** argv) {
  using namespace corvane::cli;
  InstallSignalHandlers();

  Options o;
  CLI::App app{
      "corvane-cli: programs, verifies, blank-checks and reads PIC16C715 parts in a parallel-port "
      "adapter.\nExit status: 0 success, 1 the run reported a failure, 2 usage error or a port "
      "that cannot be driven, 128+N stopped by signal N.\nThe port backend comes from "
      "CORVLINK_PORT (auto, direct, ppdev:DEVICE, sim:FILE[,OPTION]...); --sim SPEC is "
      "CORVLINK_PORT=sim:SPEC.",
      "corvane-cli"};
  app.set_version_flag("--version", std::string("corvane-cli 1.02"));
  app.require_subcommand(1);
  app.fallthrough();

  app.add_option("--port", o.port_text,
                 "port address: 0x278, 0x378, 0x3BC, 0x40 or 0x140 (default: the desktop "
                 "program's setting, else 0x378)");
  app.add_option("--timing", o.timing,
                 "TimingCount to use (default: calibrate for 1.5 s as the desktop program does)");
  app.add_option("--sim", o.sim, "drive a simulated part: FILE[,pulses=N][,input=0|1][,realtime]");
  app.add_flag("-q,--quiet", o.quiet, "print nothing on stdout; errors still go to stderr");
  app.add_flag("-v,--verbose", o.verbose, "say what is used: port, backend, TimingCount");

  const auto add_config = [&](CLI::App* sub) {
    sub->add_option("FILE", o.file, "Intel HEX file")->required();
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
    sub->add_option("--parity", o.parity, "parity check")->check(on_off)->excludes(config);
  };

  auto* write = app.add_subcommand("write", "write FILE to the part and verify it");
  add_config(write);
  auto* verify = app.add_subcommand("verify", "verify the part against FILE without writing");
  add_config(verify);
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
  ports->add_option("--root", o.root, "look under DIR instead of / (a copy of the tree)")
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
  if (*ports) return ListPorts(o.root);
  return kExitUsage;
}
