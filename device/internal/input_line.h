// Where the part's data line comes back to the PC: a bit of the port's input register, inverted
// (a bit from the part counts as 1 when the input bit reads 0). The PC-9801 adapter at 0x40
// returns it on bit 2 of 0x42; every other port on bit 7 of its status register, the register
// after the data register. The comparison is made on the whole 32-bit port value.
#pragma once

#include <cstdint>

namespace corvlink {

constexpr std::int32_t InputRegister(std::int32_t port) { return port == 0x40 ? 0x42 : port + 1; }
constexpr int InputBit(std::int32_t port) { return port == 0x40 ? 2 : 7; }
constexpr std::uint8_t InputMask(std::int32_t port) {
  return static_cast<std::uint8_t>(1u << InputBit(port));
}

}  // namespace corvlink
