// What Linux's parport driver shows of a port, as the auto backend and the program's port listing
// read it: the folders /proc/sys/dev/parport/parportN and the base-addr file in each.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace corvlink {

// The parport driver's folder; the program's listing reads it below a root of its choosing.
inline constexpr char kParportFolder[] = "/proc/sys/dev/parport";

// "parport12" -> 12, "lp0" with prefix "lp" -> 0; anything else (such as "default") -> -1.
inline int NumberAfter(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return -1;
  int number = -1;
  const char* first = name.data() + prefix.size();
  const char* last = name.data() + name.size();
  const auto [end, ec] = std::from_chars(first, last, number);
  return ec == std::errc() && end == last ? number : -1;
}

// base-addr holds the base and the high base, both decimal: "888\t1912\n" -> 888.
inline std::optional<unsigned long> ParportBase(std::string_view text) {
  const char* p = text.data();
  const char* last = p + text.size();
  while (p != last && (*p == ' ' || *p == '\t' || *p == '\n')) ++p;
  unsigned long value = 0;
  const auto [end, ec] = std::from_chars(p, last, value);
  if (ec != std::errc() || end == p) return std::nullopt;
  return value;
}

}  // namespace corvlink
