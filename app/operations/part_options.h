// The configuration word's options as the part's description lists them: a value chosen by name,
// a word described by its options, the names joined for a message. Both programs use these for
// any part; the PIC16C715's editor (ConfigWord) gives the same words for its controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "part_description.h"

namespace corvane {

// Either case.
bool SameName(std::string_view a, std::string_view b);

const corvlink::PartOption* FindOption(const corvlink::PartDescription& part,
                                       std::string_view name);
// The value of `option` called `name` (either case); -1 for none.
int FindValue(const corvlink::PartOption& option, std::string_view name);
// "HS, XT, RC or LP".
std::string ValueNames(const corvlink::PartOption& option);
// "osc, pwrt, wdt, boden, parity, cp".
std::string OptionNames(const corvlink::PartDescription& part);

// `word` with `option` set to its value `value`.
std::int32_t WithValue(std::int32_t word, const corvlink::PartOption& option, int value);

// "NAME=VALUE" applied to `word`, or why not (the message names the part and what it takes).
struct OptionSetting {
  std::int32_t word = 0;
  std::string error;
};
OptionSetting ApplyOption(const corvlink::PartDescription& part, std::int32_t word,
                          std::string_view assignment);

// The options of a word that protect no code, in the description's order:
// "osc=HS pwrt=on wdt=off boden=off parity=off" (a field that holds none of its values is
// written as its bits in hex: "osc=0x3").
std::string OptionFields(const corvlink::PartDescription& part, std::int32_t word);

}  // namespace corvane
