// corvane-cli's commands, and what their runs share: the port and TimingCount of a run, the exit
// status of its outcome, and what the library could only notice as it ended.
//
// Exit status: 0 the run succeeded; 1 the run reported a failure; 2 a usage error or a port that
// cannot be driven; 128 + N when signal N (SIGHUP, SIGINT, SIGTERM) stopped the run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backend_choice.h"
#include "command_line.h"
#include "exit_status.h"
#include "hex_loader.h"
#include "run_view.h"

namespace corvane::cli {

// The command line does not calibrate: it tells the library that this many turns stand for
// 100 us, and the library times every wait on the monotonic clock. 10000 is what a current PC's
// counting loop calibrates near, so the counts in a trace read as they always have.
inline constexpr std::int32_t kFixedTimingCount = 10000;

// The commands of the subcommand table: each takes the parsed options and the port setting the
// library will read, and gives the exit status.
int RunWrite(const Options& o, const BackendChoice& backend);
int RunBatch(const Options& o, const BackendChoice& backend);  // batch_command.cpp
// The used serials of a journal written out as an SQTP file (batch_command.cpp).
int RunSerials(const Options& o, const BackendChoice& backend);
// A journal printed as JSON Lines, or a file journal moved into a database (batch_command.cpp).
int RunJournal(const Options& o, const BackendChoice& backend);
int RunVerify(const Options& o, const BackendChoice& backend);
// The file's device checksum, touching no part.
int RunChecksum(const Options& o, const BackendChoice& backend);
int RunBlankCheck(const Options& o, const BackendChoice& backend);
int RunReadConfig(const Options& o, const BackendChoice& backend);
int RunRead(const Options& o, const BackendChoice& backend);
int RunLineTest(const Options& o, const BackendChoice& backend);
int RunPorts(const Options& o, const BackendChoice& backend);
int RunParts(const Options& o, const BackendChoice& backend);

// The port and TimingCount of a run.
struct RunContext {
  int port;
  std::int32_t timing;
};

// Port and timing for a run, or nothing with `status` the exit status when the options do not
// give them. The library is told what the TimingCount stands for, so the run starts at once.
std::optional<RunContext> Prepare(const Options& o, const BackendChoice& backend, int& status);

// The exit status of a run's outcome.
int ExitFor(RunOutcome outcome);

// What the library could only notice as the run ended (a trace it could not write to the end, a
// simulated part's memory it could not save) turns a run that ended on its own into an error.
int AfterRun(int port, int status);

// The program file, read once: `-` is standard input. The run takes this load; nothing opens the
// file again. Why a file cannot be opened or read goes to stderr.
std::shared_ptr<const HexLoader> LoadProgram(const std::string& file);

// The measured programming pulses of the run, on stderr; with `counted_waits` the count alone.
void PrintPulses(bool counted_waits);

}  // namespace corvane::cli
