// The parts a program may choose, and their names as people and gpasm write them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "part_description.h"

namespace corvlink {

// Every part listed here has each of its programming figures from the document its sources
// name. The family's other parts wait for their programming documents (docs/architecture.md,
// "Adding a part").
inline constexpr const PartDescription* kParts[] = {&kPic16c715};

// The part number without its maker's prefix, in lower case: "PIC16C715", "p16c715" and
// "16c715" all give "16c715".
inline std::string PartKey(std::string_view name) {
  std::string key;
  for (const char c : name) key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (key.starts_with("pic")) {
    key.erase(0, 3);
  } else if (key.starts_with("p")) {
    key.erase(0, 1);
  }
  return key;
}

// gpasm's name of a part (its -p option): "p16c715".
inline std::string GpasmName(const PartDescription& part) { return "p" + PartKey(part.name); }

// The part of `list` that `name` names in any of those spellings; null when none does.
inline const PartDescription* FindPart(std::string_view name,
                                       std::span<const PartDescription* const> list = kParts) {
  if (name.empty()) return nullptr;
  const std::string key = PartKey(name);
  for (const PartDescription* part : list) {
    if (PartKey(part->name) == key) return part;
  }
  return nullptr;
}

// "PIC16C715" (the list's names, joined by ", "), for the messages that refuse a name.
inline std::string PartNames(std::span<const PartDescription* const> list = kParts) {
  std::string names;
  for (const PartDescription* part : list) {
    if (!names.empty()) names += ", ";
    names += part->name;
  }
  return names;
}

}  // namespace corvlink
