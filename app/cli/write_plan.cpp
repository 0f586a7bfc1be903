#include "write_plan.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "config_word.h"
#include "file_guards.h"
#include "option_names.h"
#include "part_choice.h"
#include "part_description.h"
#include "part_options.h"
#include "part_text.h"

namespace corvane::cli {
namespace {

bool AnyOptionFlag(const WriteRequest& r) {
  for (const auto& [name, value] : r.options) {
    if (!value.empty()) return true;
  }
  return !r.option_assignments.empty();
}

// "--osc, --pwrt, --wdt, --boden and --parity": the part's option flags.
std::string FlagList() {
  std::vector<std::string> flags;
  for (int i = 0; i < Part().option_count; ++i) {
    if (!Part().options[i].protects_code())
      flags.push_back(std::string("--") + Part().options[i].name);
  }
  std::string list;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (i > 0) list += i + 1 == flags.size() ? " and " : ", ";
    list += flags[i];
  }
  return list;
}

// "0x2007, byte address 0x400E": where a HEX file gives the configuration word.
std::string ConfigWordPlace() {
  return Hex4(Part().config_address) + ", byte address " +
         Hex4(Part().byte_address(Part().config_address));
}

struct Chosen {
  std::int32_t word = Part().default_config;
  ConfigFrom from = ConfigFrom::kDefault;
  std::string error;
};

// The word of --config, or of the editor's controls applied to the default word as their clicks
// would; nothing chosen leaves the default.
Chosen ChosenConfig(const WriteRequest& r) {
  Chosen chosen;
  if (!r.config_text.empty()) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(r.config_text.c_str(), &end, 0);
    if (end == r.config_text.c_str() || *end != '\0' || errno != 0 || value < 0 ||
        value > Part().word_mask) {
      chosen.error = std::string(flag::kConfig) + " " + r.config_text + ": give a " +
                     std::to_string(WordBits()) + "-bit word, " + Hex4(0) + ".." +
                     Hex4(Part().word_mask);
      return chosen;
    }
    chosen.word = static_cast<std::int32_t>(value);
    chosen.from = ConfigFrom::kConfigWord;
    return chosen;
  }
  // The flags in the description's order, each a value of its option on the default word; then
  // --option NAME=VALUE as given.
  for (int i = 0; i < Part().option_count; ++i) {
    const corvlink::PartOption& option = Part().options[i];
    const auto given = r.options.find(option.name);
    if (given == r.options.end() || given->second.empty()) continue;
    const int value = option.protects_code() ? -1 : FindValue(option, given->second);
    if (value < 0) {
      chosen.error =
          std::string("--") + option.name + " " + given->second + ": give " + ValueNames(option);
      return chosen;
    }
    chosen.word = WithValue(chosen.word, option, value);
  }
  for (const auto& [name, value] : r.options) {
    if (!value.empty() &&
        (FindOption(Part(), name) == nullptr || FindOption(Part(), name)->protects_code())) {
      chosen.error = "--" + name + " " + value + ": the " + Part().name +
                     " has no such option; its options: " + OptionNames(Part());
      return chosen;
    }
  }
  for (const std::string& assignment : r.option_assignments) {
    const OptionSetting set = ApplyOption(Part(), chosen.word, assignment);
    if (!set.error.empty()) {
      chosen.error = set.error;
      return chosen;
    }
    chosen.word = set.word;
  }
  if (AnyOptionFlag(r)) chosen.from = ConfigFrom::kOptionFlags;
  return chosen;
}

bool HasIdWords(const ProgramImage& image) {
  for (const auto& id : image.idWords) {
    if (id) return true;
  }
  return false;
}

bool ConfigInRun(const WriteRequest& r) { return !r.rs_mode || r.config_bits; }

}  // namespace

std::string CheckBeforeLoad(const WriteRequest& request,
                            const std::optional<std::filesystem::path>& sim_file) {
  if (request.config_from_file && (!request.config_text.empty() || AnyOptionFlag(request))) {
    return std::string(flag::kConfigFromFile) +
           " takes the configuration word from the file: leave out " + flag::kConfig +
           " and the option flags";
  }
  if (!request.config_text.empty() && AnyOptionFlag(request)) {
    return std::string(flag::kConfig) + " gives the whole configuration word: leave out " +
           (request.option_assignments.empty() ? FlagList() : std::string(flag::kOption));
  }
  if (Chosen chosen = ChosenConfig(request); !chosen.error.empty()) return chosen.error;
  if (request.config_bits && !request.rs_mode) {
    return std::string(flag::kConfigBits) + " is the Config box: it needs " + flag::kRsMode;
  }
  if (request.config_from_file && !ConfigInRun(request)) {
    return std::string(flag::kConfigFromFile) + ": with " + flag::kRsMode +
           " the configuration word is left alone; add " + flag::kConfigBits + " to program it";
  }
  // Standard input is read into memory before the part is touched: the part's file cannot be
  // overwritten through it.
  if (sim_file && request.file != "-") {
    return SimFileClash(*sim_file, request.file, "the program file");
  }
  return {};
}

PlanResult MakeWritePlan(const WriteRequest& request,
                         const std::optional<std::filesystem::path>& sim_file,
                         std::shared_ptr<const HexLoader> loaded) {
  PlanResult result;
  result.error = CheckBeforeLoad(request, sim_file);
  if (!result.error.empty()) return result;

  WritePlan plan;
  plan.verify_only = request.verify_only;
  plan.file = request.file;
  const Chosen chosen = ChosenConfig(request);
  plan.config_word = chosen.word;
  plan.config_from = chosen.from;
  plan.config_in_run = ConfigInRun(request);
  plan.rs_mode = request.rs_mode;
  plan.config_bits = request.config_bits;
  plan.guards.apart_from_sim_file = sim_file.has_value() && request.file != "-";

  // A file that did not load is told by the run itself, without a device call: nothing of it is
  // looked at here.
  const bool file_loaded = loaded != nullptr && loaded->errorFlag() == 0;
  const char* const verb = request.verify_only ? "compared" : "programmed";
  if (file_loaded && plan.config_in_run) {
    const std::optional<std::int32_t>& in_file = loaded->image().configWord;
    if (request.config_from_file) {
      if (!in_file) {
        result.error = request.file + " holds no configuration word (word " + ConfigWordPlace() +
                       "); give it with " + flag::kConfig + " or the option flags instead of " +
                       flag::kConfigFromFile;
        return result;
      }
      if (*in_file > Part().word_mask) {
        result.error = request.file + ": its configuration word " + Hex4(*in_file) + " is no " +
                       std::to_string(WordBits()) + "-bit word; give it with " + flag::kConfig +
                       " instead of " + flag::kConfigFromFile;
        return result;
      }
      plan.config_word = *in_file;
      plan.config_from = ConfigFrom::kFile;
    } else if (in_file && (*in_file & Part().word_mask) != chosen.word) {
      const std::int32_t word = *in_file & Part().word_mask;
      result.warning = "warning: " + request.file + " holds the configuration word " + Hex4(word) +
                       " (" + DescribeOptions(word) + "), but " + Hex4(chosen.word) + " (" +
                       DescribeOptions(chosen.word) + ") is " + verb + "; " +
                       flag::kConfigFromFile + " takes the file's word";
    }
  }
  if (request.ids_from_file && file_loaded) {
    if (!HasIdWords(loaded->image())) {
      result.error = request.file + " holds no ID words (word addresses " + IdWordRange() +
                     ", byte addresses " + IdByteRange() +
                     ", as __IDLOCS writes them); leave out " + flag::kIdsFromFile;
      return result;
    }
    plan.guards.id_words_in_file = true;
  }
  if (!request.verify_only && plan.config_in_run && Part().code_protected(plan.config_word)) {
    if (!request.code_protect) {
      result.error = "the configuration word " + Hex4(plan.config_word) + " (" +
                     DescribeOptions(plan.config_word) +
                     ") turns code protection on, and on a one-time-programmable part that is "
                     "permanent: the part can never be read back or verified again. Give " +
                     flag::kCodeProtect + " to program it anyway";
      return result;
    }
    plan.guards.code_protection_allowed = true;
  }

  plan.id_words = request.ids_from_file;
  plan.overprogram = !request.verify_only && request.overprogram;
  plan.precheck = !request.verify_only && !request.no_precheck;
  plan.only_file_words = request.verify_only && request.only_file_words;
  plan.power_off_ms = request.power_off_ms;
  plan.loaded = std::move(loaded);
  result.plan = std::move(plan);
  return result;
}

WriteSetup WritePlan::Setup(int port, std::int32_t timing, std::function<void(int)> sleep) const {
  WriteSetup setup{port, timing, config_word, file, std::move(sleep)};
  setup.precheck = precheck;
  setup.power_off_ms = power_off_ms;
  setup.loaded = loaded;
  return setup;
}

void WritePlan::Apply(WriteRun& run) const {
  run.OnModeBoxClicked(rs_mode, config_bits);
  run.SetOverprogram(overprogram);
  run.SetIdWords(id_words);
  run.SetOnlyFileWords(only_file_words);
}

}  // namespace corvane::cli
