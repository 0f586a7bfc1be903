// The five parallel-port addresses the adapter can hang on, with the index under which the
// settings store each (the port dialog's radio buttons: app/shell/control_ids.h).
#pragma once

#include <array>
#include <string_view>

namespace corvane {

struct PortEntry {
  std::string_view text;  // its text
  int address;            // I/O address of the data register
  int index;              // "Parallel Port" in the settings
};

inline constexpr std::array<PortEntry, 5> kPortTable = {{
    {"0278h(DOS/V)", 0x278, 1},
    {"0378h(DOS/V)", 0x378, 2},
    {"03BCh(DOS/V)", 0x3BC, 3},
    {"0040h(PC9801)", 0x40, 4},
    {"0140h(PC9801)", 0x140, 5},
}};

inline constexpr int kDefaultPort = 0x378;
inline constexpr int kNoPortChosen = 15;  // "Parallel Port" when no port was ever applied

// The address for a stored index: 1..5 from the table; anything else (15 included) 0x378.
constexpr int PortForIndex(int index) {
  for (const PortEntry& e : kPortTable) {
    if (e.index == index) return e.address;
  }
  return kDefaultPort;
}

// The table's row for an address, or nullptr.
constexpr const PortEntry* FindPort(int address) {
  for (const PortEntry& e : kPortTable) {
    if (e.address == address) return &e;
  }
  return nullptr;
}

}  // namespace corvane
