#include "part_option.h"

#include "option_names.h"
#include "part_choice.h"

namespace corvane::cli {

PartChoice ChoosePartFrom(std::string_view part_text,
                          const std::optional<corvlink::PortSetting>& port,
                          std::span<const corvlink::PartDescription* const> list) {
  PartChoice choice;
  const corvlink::PartDescription* simulated =
      port && port->kind == corvlink::PortSetting::Kind::kSim ? port->sim.part : nullptr;
  if (!part_text.empty()) {
    choice.part = corvlink::FindPart(part_text, list);
    if (choice.part == nullptr) {
      choice.error = std::string(flag::kPart) + " " + std::string(part_text) +
                     ": no such part; the parts are " + corvlink::PartNames(list) +
                     " (corvane-cli parts lists them)";
      return choice;
    }
    if (simulated != nullptr && simulated != choice.part) {
      choice.error = std::string(flag::kPart) + " " + std::string(part_text) + " names the " +
                     choice.part->name + ", but the simulated part (part=) is a " +
                     simulated->name + ": give the same part to both, or leave out one";
      choice.part = nullptr;
    }
    return choice;
  }
  choice.part = simulated != nullptr ? simulated : &corvlink::kPic16c715;
  return choice;
}

EarlyOptions ScanEarlyOptions(int argc, char** argv) {
  EarlyOptions early;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    for (auto [name, value] : {std::pair<std::string_view, std::string*>{flag::kPart, &early.part},
                               {flag::kSim, &early.sim}}) {
      if (arg == name && i + 1 < argc) {
        *value = argv[i + 1];
      } else if (arg.size() > name.size() + 1 && arg.starts_with(name) && arg[name.size()] == '=') {
        *value = std::string(arg.substr(name.size() + 1));
      }
    }
  }
  return early;
}

std::string PartList(std::span<const corvlink::PartDescription* const> list) {
  std::string out;
  for (const corvlink::PartDescription* part : list) out += DescribePart(*part);
  out +=
      "The other 14-bit EPROM parts of the family (PIC16C61, 16C71, 16C710-716, 16C62x, 16CE62x, "
      "16C55x, ...) are listed once their programming documents are at hand: see "
      "docs/architecture.md, \"Adding a part\".\n";
  return out;
}

}  // namespace corvane::cli
