// Numbers in the messages of the diagnostics: "0x" and upper-case hex digits.
#pragma once

#include <cstdio>
#include <string>

namespace corvane {

// "0x378"; with `digits`, at least that many digits: HexText(0x7F, 2) is "0x7F", HexText(8, 2)
// "0x08".
inline std::string HexText(unsigned long value, int digits = 0) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*lX", digits, value);
  return text;
}

}  // namespace corvane
