// The five I/O addresses the adapter is made for: three DOS/V printer ports and two of the NEC
// PC-9801. Direct port I/O is only ever opened at these; any other port (a PCI or PCIe card) is
// reached through the kernel's parport driver and ppdev. The programs' port table
// (app/operations/port_table.h) gives each of them its text and its stored index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hex_text.h"

namespace corvlink {

// The usual first printer port of a PC: the port a program drives when it was told no other.
inline constexpr std::uint16_t kDefaultAdapterPort = 0x378;

// In the order the programs list them: the DOS/V ports, then from kFirstPc9801Port on the
// PC-9801's.
inline constexpr std::array<std::uint16_t, 5> kAdapterPorts = {0x278, kDefaultAdapterPort, 0x3BC,
                                                               0x40, 0x140};
inline constexpr std::size_t kFirstPc9801Port = 3;

constexpr bool IsAdapterPort(std::uint16_t address) {
  for (const std::uint16_t p : kAdapterPorts) {
    if (p == address) return true;
  }
  return false;
}

// Whether `address` is one of the NEC PC-9801's ports, which on a PC/AT are other hardware.
constexpr bool IsPc9801Port(std::uint16_t address) {
  for (std::size_t i = kFirstPc9801Port; i < kAdapterPorts.size(); ++i) {
    if (kAdapterPorts[i] == address) return true;
  }
  return false;
}

// The DOS/V addresses as the messages name them, in the list's order: "0x278, 0x378 or 0x3BC",
// with `last` before the last of them.
inline std::string DosVPortList(std::string_view last = " or ") {
  std::string list;
  for (std::size_t i = 0; i < kFirstPc9801Port; ++i) {
    if (i > 0) list += i + 1 == kFirstPc9801Port ? last : ", ";
    list += HexText(kAdapterPorts[i]);
  }
  return list;
}

}  // namespace corvlink
