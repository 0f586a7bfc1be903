#include "option_flags.h"

#include <CLI/CLI.hpp>
#include <string>

#include "option_names.h"
#include "part_choice.h"
#include "part_options.h"

namespace corvane::cli {

// Each flag's values by name: an on/off option checked, any other's value written as the
// description spells it.
std::vector<CLI::Option*> DeclareOptionFlags(CLI::App& sub, WriteRequest& w, CLI::Option* config) {
  std::vector<CLI::Option*> flags;
  for (int i = 0; i < Part().option_count; ++i) {
    const corvlink::PartOption& option = Part().options[i];
    if (option.protects_code()) continue;
    std::vector<std::string> values;
    for (int v = 0; v < option.value_count; ++v) values.emplace_back(option.values[v].name);
    CLI::Option* flag =
        sub.add_option(std::string("--") + option.name, w.options[option.name], option.help);
    if (values == std::vector<std::string>{"on", "off"}) {
      flag->check(CLI::IsMember(values, CLI::ignore_case));
    } else {
      flag->transform(CLI::IsMember(values, CLI::ignore_case));
    }
    flag->excludes(config);
    flags.push_back(flag);
  }
  sub.add_option(flag::kOption, w.option_assignments,
                 std::string("a configuration option of the ") + Part().name +
                     " by name, NAME=VALUE, as `corvane-cli parts` lists them (" +
                     OptionNames(Part()) + "); repeatable; one that protects code needs " +
                     flag::kCodeProtect);
  return flags;
}

}  // namespace corvane::cli
