// corvane-cli's part: --part NAME, or the simulated part's part=NAME, else the PIC16C715; chosen
// before the command line is declared, since the option flags and the help's numbers are the
// part's. And `corvane-cli parts`.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "part_list.h"
#include "port_setting.h"

namespace corvane::cli {

struct PartChoice {
  const corvlink::PartDescription* part = nullptr;  // none: `error` says why
  std::string error;
};

// `part_text` is --part's value (empty when not given), `port` the port setting the run drives
// (none when it does not parse). A simulated part that names its part must be the one --part
// names.
PartChoice ChoosePartFrom(
    std::string_view part_text, const std::optional<corvlink::PortSetting>& port,
    std::span<const corvlink::PartDescription* const> list = corvlink::kParts);

// What argv gives for --part and --sim (either as "--part NAME" or "--part=NAME"), before the
// command line is parsed; empty when not given. Stops at "--".
struct EarlyOptions {
  std::string part;
  std::string sim;
};
EarlyOptions ScanEarlyOptions(int argc, char** argv);

// `corvane-cli parts`: every part of `list` as DescribePart gives it, then the note on the parts
// that wait for their programming documents.
std::string PartList(std::span<const corvlink::PartDescription* const> list = corvlink::kParts);

}  // namespace corvane::cli
