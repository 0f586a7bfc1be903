#include "part_options.h"

#include <cstdio>

#include "option_names.h"

namespace corvane {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

const corvlink::PartOption* FindOption(const corvlink::PartDescription& part,
                                       std::string_view name) {
  for (int i = 0; i < part.option_count; ++i) {
    if (SameName(part.options[i].name, name)) return &part.options[i];
  }
  return nullptr;
}

int FindValue(const corvlink::PartOption& option, std::string_view name) {
  for (int v = 0; v < option.value_count; ++v) {
    if (SameName(option.values[v].name, name)) return v;
  }
  return -1;
}

std::string ValueNames(const corvlink::PartOption& option) {
  std::string names;
  for (int v = 0; v < option.value_count; ++v) {
    if (v > 0) names += v + 1 == option.value_count ? " or " : ", ";
    names += option.values[v].name;
  }
  return names;
}

std::string OptionNames(const corvlink::PartDescription& part) {
  std::string names;
  for (int i = 0; i < part.option_count; ++i) {
    if (i > 0) names += ", ";
    names += part.options[i].name;
  }
  return names;
}

std::int32_t WithValue(std::int32_t word, const corvlink::PartOption& option, int value) {
  return (word & ~option.mask) | option.values[value].bits;
}

OptionSetting ApplyOption(const corvlink::PartDescription& part, std::int32_t word,
                          std::string_view assignment) {
  OptionSetting result{word, {}};
  const std::string given(assignment);
  const auto equals = assignment.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    result.error = std::string(flag::kOption) + " " + given +
                   ": give NAME=VALUE, NAME one of the " + part.name + "'s options (" +
                   OptionNames(part) + ")";
    return result;
  }
  const std::string_view name = assignment.substr(0, equals);
  const std::string_view value_name = assignment.substr(equals + 1);
  const corvlink::PartOption* option = FindOption(part, name);
  if (option == nullptr) {
    result.error = std::string(flag::kOption) + " " + given + ": the " + part.name +
                   " has no option " + std::string(name) + "; its options: " + OptionNames(part);
    return result;
  }
  const int value = FindValue(*option, value_name);
  if (value < 0) {
    result.error = std::string(flag::kOption) + " " + given + ": give " + option->name + "=" +
                   ValueNames(*option);
    return result;
  }
  result.word = WithValue(word, *option, value);
  return result;
}

std::string OptionFields(const corvlink::PartDescription& part, std::int32_t word) {
  std::string fields;
  for (int i = 0; i < part.option_count; ++i) {
    const corvlink::PartOption& option = part.options[i];
    if (option.protects_code()) continue;
    if (!fields.empty()) fields += ' ';
    fields += option.name;
    fields += '=';
    const int value = option.ValueOf(word);
    if (value >= 0) {
      fields += option.values[value].name;
    } else {
      char bits[16];
      std::snprintf(bits, sizeof bits, "0x%X", static_cast<unsigned>(word & option.mask));
      fields += bits;
    }
  }
  return fields;
}

}  // namespace corvane
