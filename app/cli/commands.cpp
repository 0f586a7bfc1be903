#include "commands.h"

#include <corvlink.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "bit_wait.h"
#include "blank_check.h"
#include "checksum.h"
#include "config_readback.h"
#include "config_word.h"
#include "device.h"
#include "diagnostics.h"
#include "file_guards.h"
#include "option_names.h"
#include "parallel_ports.h"
#include "part_option.h"
#include "port_check.h"
#include "port_option.h"
#include "port_table.h"
#include "read_part.h"
#include "stop_signals.h"
#include "stored_port.h"
#include "terminal_view.h"

namespace corvane::cli {
namespace {

// The port of --port or the settings, with --sim, an FTDI cable or a GPIO chip applied, or
// nothing after a usage error.
std::optional<int> ChoosePort(const Options& o) {
  const std::string own = PortSettingInForce(o.port_text, o.sim);
  if (!own.empty() && !o.sim.empty()) {
    std::fprintf(stderr, "corvane-cli: %s %s and %s both name the port; give one of them\n",
                 flag::kPort, o.port_text.c_str(), flag::kSim);
    return std::nullopt;
  }
  if (!o.sim.empty()) setenv("CORVLINK_PORT", ("sim:" + o.sim).c_str(), 1);
  if (!own.empty()) {
    // An FTDI cable or a GPIO chip drives its lines whatever the address; the address says only
    // which input bit the protocol reads, and the default's is the DB-25 adapter's.
    setenv("CORVLINK_PORT", own.c_str(), 1);
    return kDefaultPort;
  }
  if (o.port_text.empty()) {
    std::string refusal;
    if (const auto stored = StoredPort(refusal)) return *stored;
    std::fprintf(stderr, "corvane-cli: %s; or give the port with %s\n", refusal.c_str(),
                 flag::kPort);
    return std::nullopt;
  }
  if (const auto port = ParsePort(o.port_text)) return *port;
  std::fprintf(stderr, "corvane-cli: %s\n", PortRefusal(o.port_text).c_str());
  return std::nullopt;
}

}  // namespace

std::optional<RunContext> Prepare(const Options& o, const BackendChoice& backend, int& status) {
  RunContext c{kDefaultPort, kFixedTimingCount};
  if (const auto port = ChoosePort(o)) {
    c.port = *port;
  } else {
    status = kExitUsage;
    return std::nullopt;
  }
  if (o.timing) c.timing = *o.timing;
  // A setting that does not parse drives nothing: the run's port check says why.
  if (c.timing == 0 && backend.RealPort()) {
    std::fprintf(stderr,
                 "corvane-cli: %s 0 makes waits and programming pulses of no length, which "
                 "never program a real part; it is for the simulated part (%s) only\n",
                 flag::kTiming, flag::kSim);
    status = kExitUsage;
    return std::nullopt;
  }
  LibraryDevice().WriterTimingSet(c.timing);
  LibraryDevice().WriterBitWaitSet(o.bit_wait);
  if (o.verbose) {
    const char* setting = std::getenv("CORVLINK_PORT");
    std::fprintf(stderr, "corvane-cli: port 0x%X, TimingCount %d, CORVLINK_PORT=%s\n", c.port,
                 c.timing, setting != nullptr ? setting : "(unset: auto)");
    std::fprintf(stderr, "corvane-cli: bit wait %d us (%lld counts), programming pulse 100 us\n",
                 o.bit_wait, static_cast<long long>(corvlink::BitWait(c.timing, o.bit_wait)));
    // Where the TimingCount came from.
    const std::string source = o.timing ? std::string("from ") + flag::kTiming : "fixed";
    if (c.timing == 0) {
      std::fprintf(stderr, "corvane-cli: %s 0: no waits at all\n", flag::kTiming);
    } else if (backend.CableClocked()) {
      std::fprintf(stderr,
                   "corvane-cli: TimingCount %s, no calibration, %d counts = 100 us; the FTDI "
                   "cable makes every wait and pulse of bytes at its own clock, however busy "
                   "this machine is\n",
                   source.c_str(), c.timing);
    } else if (backend.WaitsCounted()) {
      std::fprintf(stderr,
                   "corvane-cli: TimingCount %s, no calibration, %d counts = 100 us; this "
                   "simulated part only counts its waits, they take no time (,realtime makes "
                   "them last)\n",
                   source.c_str(), c.timing);
    } else {
      std::fprintf(stderr,
                   "corvane-cli: TimingCount %s, no calibration: waits run on the monotonic "
                   "clock, %d counts = 100 us\n",
                   source.c_str(), c.timing);
    }
  }
  return c;
}

int ExitFor(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kSucceeded:
      return kExitOk;
    case RunOutcome::kPortError:
      return kExitUsage;
    case RunOutcome::kInterrupted:
      return StopStatus();
    case RunOutcome::kFailed:
    case RunOutcome::kNotRun:
      break;
  }
  return kExitFailed;
}

int AfterRun(int port, int status) {
  if ((status != kExitOk && status != kExitFailed) || !LibraryPortOpened()) return status;
  char reason[2048];
  if (LibraryDevice().WriterPortOpen(port, reason, sizeof reason) == kPortOpenOk) return status;
  std::fprintf(stderr, "corvane-cli: %s\n", reason);
  return kExitUsage;
}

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

// "corvane-cli: 2049 programming pulses: shortest ... us, median ... us, p99 ... us, longest ...
// us"; on a simulated part that only counts its waits, the count alone: its pulses take no time,
// and figures of a few nanoseconds would read as pulses far too short.
void PrintPulses(bool counted_waits) {
  Device& device = LibraryDevice();
  const int count = device.WriterPulseStat(kPulseCount);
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
  const auto us = [&device](int figure) { return device.WriterPulseStat(figure) / 1000.0; };
  std::fprintf(stderr,
               "corvane-cli: %d programming pulses: shortest %.2f us, median %.2f us, p99 %.2f us, "
               "longest %.2f us\n",
               count, us(kPulseShortest), us(kPulseMedian), us(kPulseP99), us(kPulseLongest));
}

int RunBlankCheck(const Options& o, const BackendChoice& backend) {
  int status = 0;
  const auto c = Prepare(o, backend, status);
  if (!c) return status;
  TerminalView view(o.quiet, isatty(STDERR_FILENO) == 1);
  BlankCheck check(view, c->port, c->timing);
  const RunOutcome outcome = check.StartCheck();
  view.PrintOutcome(outcome == RunOutcome::kSucceeded);
  if (outcome == RunOutcome::kInterrupted) ReportReadStop();
  return AfterRun(c->port, ExitFor(outcome));
}

int RunReadConfig(const Options& o, const BackendChoice& backend) {
  int status = 0;
  const auto c = Prepare(o, backend, status);
  if (!c) return status;
  TerminalView view(o.quiet, false);
  ConfigWord word;
  std::int32_t read = kNoWord;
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

int RunRead(const Options& o, const BackendChoice& backend) {
  // Neither the simulated part's own file nor its lock file beside it: the part rewrites the one
  // at every power-off, and the other replaced would let a second program in.
  if (const auto sim = backend.SimFile()) {
    for (const std::string& clash :
         {SimFileClash(*sim, o.read_file, "the file it reads the part into"),
          SimLockClash(*sim, o.read_file)}) {
      if (clash.empty()) continue;
      std::fprintf(stderr, "corvane-cli: %s\n", clash.c_str());
      return kExitUsage;
    }
  }
  int status = 0;
  const auto c = Prepare(o, backend, status);
  if (!c) return status;
  TerminalView view(o.quiet, isatty(STDERR_FILENO) == 1);
  ReadPart read(view, c->port, c->timing, o.read_file, o.force);
  const RunOutcome outcome = read.Start();
  if (outcome == RunOutcome::kSucceeded) view.ShowChecksum(PartChecksum(read.contents()));
  view.PrintOutcome(outcome == RunOutcome::kSucceeded);
  if (outcome == RunOutcome::kInterrupted) ReportReadStop();
  return AfterRun(c->port, ExitFor(outcome));
}

// line-test needs no TimingCount: it makes no pause of the protocol.
int RunLineTest(const Options& o, const BackendChoice& choice) {
  const auto port = ChoosePort(o);
  if (!port) return kExitUsage;
  if (o.verbose) {
    const char* setting = std::getenv("CORVLINK_PORT");
    std::fprintf(stderr, "corvane-cli: port 0x%X, CORVLINK_PORT=%s\n", *port,
                 setting != nullptr ? setting : "(unset: auto)");
  }
  const PortCheck check = CheckPort(*port);
  if (!check.ok()) {
    std::fprintf(stderr, "corvane-cli: %s\n", check.reason.c_str());
    return kExitUsage;
  }
  // On GPIO lines, of a chip or of the simulated cable, the steps name them too.
  using Kind = corvlink::PortSetting::Kind;
  const std::optional<corvlink::PortSetting>& s = choice.setting;
  if (s && (s->kind == Kind::kGpio ||
            (s->kind == Kind::kSim && s->sim.cable == corvlink::SimCable::kGpio))) {
    const std::string chip = s->kind == Kind::kGpio ? s->path : "the simulated GPIO cable";
    return AfterRun(*port, LineTest(*port, o.step_ms, &s->lines, chip));
  }
  return AfterRun(*port, LineTest(*port, o.step_ms));
}

int RunParts(const Options&, const BackendChoice&) {
  std::fputs(PartList().c_str(), stdout);
  return kExitOk;
}

int RunPorts(const Options& o, const BackendChoice&) {
  return ListPorts(o.root.empty() ? PortScanRoot() : o.root);
}

}  // namespace corvane::cli
