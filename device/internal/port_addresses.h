// The five I/O addresses the adapter is made for: three DOS/V printer ports and two of the NEC
// PC-9801. Direct port I/O is only ever opened at these; any other port (a PCI or PCIe card) is
// reached through the kernel's parport driver and ppdev.
#pragma once

#include <array>
#include <cstdint>

namespace corvlink {

inline constexpr std::array<std::uint16_t, 5> kAdapterPorts = {0x278, 0x378, 0x3BC, 0x40, 0x140};

constexpr bool IsAdapterPort(std::uint16_t address) {
  for (const std::uint16_t p : kAdapterPorts) {
    if (p == address) return true;
  }
  return false;
}

}  // namespace corvlink
