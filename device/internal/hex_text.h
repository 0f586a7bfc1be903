// Numbers as the messages of the library and the program write them: upper-case hex after "0x".
#pragma once

#include <cstdio>
#include <string>

namespace corvlink {

// "0x378"; with `digits`, at least that many: HexText(0x0A, 2) is "0x0A".
inline std::string HexText(unsigned long value, int digits = 1) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*lX", digits, value);
  return text;
}

}  // namespace corvlink
