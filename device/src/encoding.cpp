#include "operations.h"

namespace corvlink::operations {

// The part takes each 14-bit word (kPart.word_mask) in bits 15..2 of the line word with two parity
// bits: bit 1 makes the odd-numbered data bits odd in total, bit 0 makes the even-numbered ones
// even. So a word of all zeros encodes with bit 1 set, and no word encodes to 0xFFFF, the erased
// state.
std::int32_t MakeParity(std::int32_t word) {
  const std::uint32_t w = static_cast<std::uint32_t>(word & kPart.word_mask);
  int even_ones = 0;
  int odd_ones = 0;
  for (int bit = 0; bit < kPart.word_bits(); bit += 2) {
    even_ones += static_cast<int>((w >> bit) & 1);
    odd_ones += static_cast<int>((w >> (bit + 1)) & 1);
  }
  std::uint32_t encoded = w << 2;
  if (even_ones % 2 == 1) encoded |= 0x1;
  if (odd_ones % 2 == 0) encoded |= 0x2;
  return static_cast<std::int32_t>(encoded);
}

}  // namespace corvlink::operations
