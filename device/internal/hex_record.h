// Intel HEX records: the value of a record's hex digit, as the loader and the simulated part's file
// read them, and one record as the simulated part's file and the program's read-out write it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvlink {

// The value of a hex digit of a record, either case; -1 for any other character.
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Appends ":", the byte count, the 16-bit offset, the record type, the `count` data bytes and the
// checksum that makes the sum of all of them 0 modulo 256, in upper-case hex, and CR LF.
inline void AppendHexRecord(std::string& out, std::uint8_t type, std::uint16_t offset,
                            const std::uint8_t* data, std::size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  unsigned sum = 0;
  const auto put = [&](unsigned byte) {
    out += kDigits[(byte >> 4) & 0xF];
    out += kDigits[byte & 0xF];
    sum += byte;
  };
  out += ':';
  put(static_cast<unsigned>(count & 0xFF));
  put(offset >> 8u);
  put(offset & 0xFFu);
  put(type);
  for (std::size_t i = 0; i < count; ++i) put(data[i]);
  put((0x100u - (sum & 0xFFu)) & 0xFFu);
  out += "\r\n";
}

}  // namespace corvlink
