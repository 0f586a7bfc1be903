#include "port_option.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "parallel_ports.h"
#include "port_table.h"

namespace corvane::cli {
namespace {

std::string Address(int address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(address));
  return text;
}

// The machine a port of the table belongs to, as its text names it in parentheses: "DOS/V".
std::string_view Machine(const PortEntry& entry) {
  const std::size_t open = entry.text.find('(');
  const std::size_t close = entry.text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  return entry.text.substr(open + 1, close - open - 1);
}

std::optional<long> ParseNumber(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 0);
  if (end == text.c_str() || *end != '\0' || errno != 0) return std::nullopt;
  return value;
}

}  // namespace

std::string PortAddressListByMachine() {
  std::string list;
  for (std::size_t i = 0; i < kPortTable.size(); ++i) {
    if (i != 0) list += ", ";
    list += Address(kPortTable[i].address);
    const std::string_view machine = Machine(kPortTable[i]);
    const bool last_of_machine =
        i + 1 == kPortTable.size() || Machine(kPortTable[i + 1]) != machine;
    if (last_of_machine && !machine.empty()) list += " (" + std::string(machine) + ")";
  }
  return list;
}

std::optional<int> ParsePort(const std::string& text) {
  const auto value = ParseNumber(text);
  if (!value) return std::nullopt;
  if (*value >= 0 && *value <= 0xFFFF && FindPort(static_cast<int>(*value)) != nullptr) {
    return static_cast<int>(*value);
  }
  for (const ParallelPort& p : PortsBeyondTheFive(ScanParallelPorts(PortScanRoot()))) {
    if (p.base && static_cast<long>(*p.base) == *value) return static_cast<int>(*value);
  }
  return std::nullopt;
}

bool IsGpioPortSetting(const std::string& text) { return text.rfind("gpio:", 0) == 0; }

std::string PortRefusal(const std::string& text) {
  return "--port " + text + ": use one of " + PortAddressListByMachine() +
         ", the base address of a port that ppdev drives as corvane-cli ports lists it (e.g. "
         "a PCIe card's 0xD010), or a GPIO chip's setting as ports lists it (e.g. "
         "gpio:/dev/gpiochip0)";
}

}  // namespace corvane::cli
