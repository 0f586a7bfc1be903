// The write plan of corvane-cli's write and verify: from what the command line asks and the one
// load of the program file, which configuration word the run programs (or compares) and why,
// which guards it passed, and which words it takes: the ID words or not, overprogramming, the
// pre-write check. Or the usage error that refuses the run, with its message.
//
// A plan is a value made once: every run it sets up (a part of a batch each) takes the same
// configuration word and the same loaded image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hex_loader.h"
#include "pulse_watch.h"
#include "write_run.h"

namespace corvane::cli {

// What the command line asks of a write or a verify, as it gave it.
struct WriteRequest {
  bool verify_only = false;
  std::string file;  // the program file; "-" is standard input
  bool rs_mode = false;
  bool config_bits = false;
  std::string config_text;  // --config, empty when not given
  // The option flags (--osc ...: the part's options that protect no code), by option name, each
  // empty or absent when not given; then --option NAME=VALUE, in the order given.
  std::map<std::string, std::string> options;
  std::vector<std::string> option_assignments;
  bool config_from_file = false;
  bool code_protect = false;
  bool no_precheck = false;
  bool overprogram = false;
  bool ids_from_file = false;
  bool only_file_words = false;    // verify: compare the file's words alone (--only-file-words)
  int power_off_ms = kPowerOffMs;  // --power-off-ms: the power cycle's pause
  int pulse_warn_us = kDefaultPulseWarnUs;  // --pulse-warn-us: the pulse watch's bound
};

// Where the configuration word of the run comes from.
enum class ConfigFrom {
  kDefault,      // nothing chose it: the default word
  kOptionFlags,  // the default word changed by the option flags (--osc ...) or --option
  kConfigWord,   // --config WORD
  kFile,         // --config-from-file: the program file's own word
};

// The guards the plan passed that hold something back.
struct PlanGuards {
  // The program file was held against the simulated part's own file and is another file. False
  // when no simulated part is driven, or the file is standard input (read into memory before the
  // part is touched, so the part's file cannot be written through it).
  bool apart_from_sim_file = false;
  // The configuration word turns code protection on, and --code-protect lets it.
  bool code_protection_allowed = false;
  // The ID words are asked for and the file holds at least one.
  bool id_words_in_file = false;
};

struct WritePlan {
  bool verify_only = false;
  std::string file;
  // The one load of the file. A load that failed is planned too: the run reports it, before any
  // device call.
  std::shared_ptr<const HexLoader> loaded;
  std::int32_t config_word = 0;
  ConfigFrom config_from = ConfigFrom::kDefault;
  // The configuration word is programmed and compared: false with --rs-mode and no --config-bits.
  bool config_in_run = true;
  bool rs_mode = false;
  bool config_bits = false;
  bool id_words = false;
  bool overprogram = false;
  bool precheck = false;
  // A verify compares only the file's words, not the rest of the program memory as erased.
  bool only_file_words = false;
  int power_off_ms = kPowerOffMs;
  PlanGuards guards;

  // The set-up of one run of the plan on `port`.
  WriteSetup Setup(int port, std::int32_t timing, std::function<void(int)> sleep) const;
  // The run's boxes, overprogramming and ID words as the plan has them.
  void Apply(WriteRun& run) const;
};

struct PlanResult {
  std::optional<WritePlan> plan;
  std::string error;    // the usage error, when there is no plan
  std::string warning;  // shown before either: the file holds another configuration word
};

// The rules that need no file, checked before it is read: the configuration options among
// themselves, and the program file against the simulated part's file (`sim_file`, none when the
// port is no simulated part). The usage error, or empty.
std::string CheckBeforeLoad(const WriteRequest& request,
                            const std::optional<std::filesystem::path>& sim_file);

// The plan, or the usage error that refuses it: CheckBeforeLoad's rules, then those of the
// loaded file (its configuration word, its ID words) and of the word chosen (code protection).
PlanResult MakeWritePlan(const WriteRequest& request,
                         const std::optional<std::filesystem::path>& sim_file,
                         std::shared_ptr<const HexLoader> loaded);

}  // namespace corvane::cli
