#include "port_option.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "hex_text.h"
#include "option_names.h"
#include "parallel_ports.h"
#include "port_table.h"

namespace corvane::cli {
namespace {

// The machine a port of the table belongs to, as its text names it in parentheses: "DOS/V".
std::string_view Machine(const PortEntry& entry) {
  const std::size_t open = entry.text.find('(');
  const std::size_t close = entry.text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  return entry.text.substr(open + 1, close - open - 1);
}

bool AllDigits(std::string_view text, int base) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit && !(base == 16 && hex)) return false;
  }
  return true;
}

// A number with a leading 0 and more digits: octal to strtol, decimal to a person, and 0378 is
// what somebody who means 0x378 writes. Read as neither.
bool LeadingZero(std::string_view text) {
  return text.size() > 1 && text[0] == '0' && AllDigits(text, 10);
}

// Hex after 0x (or 0X), else decimal; digits only, no sign or blanks.
std::optional<long> ParseNumber(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string_view digits = hex ? std::string_view(text).substr(2) : std::string_view(text);
  if (!AllDigits(digits, hex ? 16 : 10) || LeadingZero(text) || digits.size() > 8) {
    return std::nullopt;
  }
  errno = 0;
  const long value = std::strtol(std::string(digits).c_str(), nullptr, hex ? 16 : 10);
  if (errno != 0) return std::nullopt;
  return value;
}

}  // namespace

std::string PortAddressListByMachine() {
  std::string list;
  for (std::size_t i = 0; i < kPortTable.size(); ++i) {
    if (i != 0) list += ", ";
    list += corvlink::HexText(static_cast<unsigned long>(kPortTable[i].address));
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

bool IsFtdiPort(const std::string& text) { return text.rfind("ftdi:", 0) == 0; }

std::string PortRefusal(const std::string& text) {
  if (LeadingZero(text)) {
    return std::string(flag::kPort) + " " + text +
           ": a number with a leading 0 is read neither as octal nor as decimal; write the "
           "address in hex after 0x (0x378) or in decimal without the 0 (888)";
  }
  return std::string(flag::kPort) + " " + text + ": use one of " + PortAddressListByMachine() +
         ", the base address of a port that ppdev drives as corvane-cli ports lists it (e.g. "
         "a PCIe card's 0xD010), or an FTDI cable's or a GPIO chip's setting as ports lists it "
         "(e.g. ftdi:serial=A10K1234, gpio:/dev/gpiochip0)";
}

}  // namespace corvane::cli
