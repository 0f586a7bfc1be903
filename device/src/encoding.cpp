#include "operations.h"

namespace corvlink::operations {

// The part's frame says where the word stands in the line word and which parity bits go beside
// it: on the PIC16C715 the 14-bit word in bits 15..2, bit 1 making the odd-numbered data bits odd
// in total, bit 0 making the even-numbered ones even. So there a word of all zeros encodes with
// bit 1 set, and no word encodes to 0xFFFF, the erased state.
std::int32_t MakeParity(std::int32_t word, const PartDescription& part) {
  return part.Encode(word);
}

}  // namespace corvlink::operations
