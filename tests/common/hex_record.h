// Intel HEX records built by hand, for tests that write the files a loader or a part reads.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace corvane_tests {

// One record with its checksum and CR LF: type, the 16-bit address field, the data bytes.
inline std::string Record(int type, int address, const std::vector<int>& data) {
  char text[16];
  std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<unsigned>(data.size() & 0xFF),
                static_cast<unsigned>(address & 0xFFFF), static_cast<unsigned>(type & 0xFF));
  std::string line = text;
  unsigned sum = static_cast<unsigned>(data.size() + ((address >> 8) & 0xFF) + (address & 0xFF) +
                                       (type & 0xFF));
  for (const int byte : data) {
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(byte & 0xFF));
    line += text;
    sum += static_cast<unsigned>(byte & 0xFF);
  }
  std::snprintf(text, sizeof text, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + text + "\r\n";
}

}  // namespace corvane_tests
