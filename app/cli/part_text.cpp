#include "part_text.h"

#include <bit>
#include <cstdio>

#include "part_choice.h"
#include "part_description.h"

namespace corvane::cli {

std::string Hex4(std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
  return text;
}

int WordBits() { return std::bit_width(static_cast<std::uint32_t>(Part().word_mask)); }

std::string IdWordRange() { return Hex4(Part().id_address) + "-" + Hex4(Part().last_id_address()); }

std::string IdByteRange() {
  // Each word is two bytes: the last ID word's high byte ends the range.
  return Hex4(Part().byte_address(Part().id_address)) + "-" +
         Hex4(Part().byte_address(Part().last_id_address()) + 1);
}

std::string BitList(std::int32_t mask) {
  std::string list;
  const auto bits = static_cast<std::uint32_t>(mask);
  for (int bit = 0; bit < 32;) {
    if ((bits >> bit & 1U) == 0) {
      ++bit;
      continue;
    }
    int last = bit;
    while (last + 1 < 32 && (bits >> (last + 1) & 1U) != 0) ++last;
    if (!list.empty()) list += ", ";
    if (last - bit >= 2) {
      list += std::to_string(bit) + "-" + std::to_string(last);
    } else {
      list += std::to_string(bit);
      if (last != bit) list += ", " + std::to_string(last);
    }
    bit = last + 1;
  }
  return list;
}

}  // namespace corvane::cli
