// corvane-cli's command line: the global options, and a table of subcommands, one row each with
// its name, its help, the options it takes and the function that runs it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch_plan.h"
#include "bit_wait.h"
#include "write_plan.h"

namespace CLI {
class App;
}  // namespace CLI

namespace corvane::cli {

struct BackendChoice;

// journal --print JOURNAL, journal --import FILE --journal postgresql://...
struct JournalCommand {
  std::string print;
  std::string import;
  std::string into;
};

struct Options {
  std::string port_text;  // the first --port
  // Every --port and --sim given, in their order: more than one are the sockets of a batch.
  std::vector<std::string> ports, sims;
  std::optional<std::int32_t> timing;
  int bit_wait = corvlink::kDefaultBitWaitUs;  // --bit-wait: microseconds between line bytes
  std::string sim;
  std::string part;  // --part NAME (chosen before the parse: part_option.h)
  bool quiet = false;
  bool verbose = false;
  // write / verify / batch
  WriteRequest write;
  BatchRequest batch;
  // read
  std::string read_file;
  bool force = false;
  // serials --export JOURNAL OUT
  std::string serials_journal;
  std::string serials_out;
  JournalCommand journal;
  // line-test / ports
  int step_ms = -1;
  std::string root;
};

struct Subcommand {
  std::string_view name;
  std::string help;
  // Declares the options it takes on its own CLI11 command, bound to `o`.
  void (*declare)(CLI::App& command, Options& o);
  // Runs it; the exit status.
  int (*run)(const Options& o, const BackendChoice& backend);
};

// Every subcommand, in the order the help lists them.
std::span<const Subcommand> Subcommands();

struct ParsedCommandLine {
  const Subcommand* command = nullptr;  // the subcommand given; none when the parse ended it
  int status = 0;                       // without a command: 0 after --help or --version, else 2
};

// Declares on `app` the version flag, the global options and every subcommand with its options,
// each bound to `o`: the whole command line but its description.
void DeclareCommandLine(CLI::App& app, Options& o);

// Parses argv into `o`. Help, the version and CLI11's usage errors are printed here.
ParsedCommandLine ParseCommandLine(int argc, char** argv, Options& o);

}  // namespace corvane::cli
