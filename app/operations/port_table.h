// The five parallel-port addresses the adapter can hang on (the library's, port_addresses.h), with
// the text each is shown by and the index under which the settings store each (the port dialog's
// radio buttons: app/shell/control_ids.h). A port at any other address (a PCI or PCIe card) is
// stored by its address beside the index (settings.h) and driven only through ppdev.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "hex_text.h"
#include "port_addresses.h"

namespace corvane {

struct PortEntry {
  std::string_view text;  // its text
  int address;            // I/O address of the data register
  int index;              // "Parallel Port" in the settings
};

inline constexpr std::array<PortEntry, corvlink::kAdapterPorts.size()> kPortTable = {{
    {"0278h(DOS/V)", corvlink::kAdapterPorts[0], 1},
    {"0378h(DOS/V)", corvlink::kAdapterPorts[1], 2},
    {"03BCh(DOS/V)", corvlink::kAdapterPorts[2], 3},
    {"0040h(PC9801)", corvlink::kAdapterPorts[3], 4},
    {"0140h(PC9801)", corvlink::kAdapterPorts[4], 5},
}};

// Whether each row's text begins with its address in four upper-case hex digits, followed by the
// family its place in the library's list gives it.
constexpr bool TextsNameTheirAddresses() {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  for (std::size_t i = 0; i < kPortTable.size(); ++i) {
    const PortEntry& e = kPortTable[i];
    if (e.text.size() < 5 || e.text[4] != 'h') return false;
    for (int d = 0; d < 4; ++d) {
      if (e.text[static_cast<std::size_t>(d)] != kDigits[(e.address >> (12 - 4 * d)) & 0xF]) {
        return false;
      }
    }
    const bool pc9801 = i >= corvlink::kFirstPc9801Port;
    if (e.text.substr(5) != (pc9801 ? "(PC9801)" : "(DOS/V)")) return false;
  }
  return true;
}
static_assert(TextsNameTheirAddresses(), "a port's text names another address than its row");

inline constexpr int kDefaultPort = corvlink::kDefaultAdapterPort;
inline constexpr int kNoPortChosen = 15;  // "Parallel Port" when no port was ever applied

// The address for a stored index: 1..5 from the table; anything else (15 included) 0x378.
constexpr int PortForIndex(int index) {
  for (const PortEntry& e : kPortTable) {
    if (e.index == index) return e.address;
  }
  return kDefaultPort;
}

// The five addresses as the messages name them, in the table's order: "0x278, 0x378, 0x3BC, 0x40
// or 0x140", with `last` before the last of them.
inline std::string PortAddressList(std::string_view last = " or ") {
  std::string list;
  for (std::size_t i = 0; i < kPortTable.size(); ++i) {
    if (i > 0) list += i + 1 == kPortTable.size() ? last : ", ";
    list += corvlink::HexText(static_cast<unsigned long>(kPortTable[i].address));
  }
  return list;
}

// The table's row for an address, or nullptr.
constexpr const PortEntry* FindPort(int address) {
  for (const PortEntry& e : kPortTable) {
    if (e.address == address) return &e;
  }
  return nullptr;
}

// Whether `address` may stand in "Parallel Port Address": an I/O address that is none of the five.
constexpr bool IsPortBeyondTheFive(int address) {
  return address > 0 && address <= 0xFFFF && FindPort(address) == nullptr;
}

// The port the settings give: the stored address of a port beyond the five when there is one,
// else the index's port (PortForIndex).
constexpr int StoredPortAddress(int index, int address) {
  return IsPortBeyondTheFive(address) ? address : PortForIndex(index);
}

// Whether no port was ever applied: neither an index of the five nor a port beyond them.
constexpr bool NoPortStored(int index, int address) {
  return index == kNoPortChosen && !IsPortBeyondTheFive(address);
}

}  // namespace corvane
