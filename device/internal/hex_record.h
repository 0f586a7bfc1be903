// Intel HEX records: one record line taken apart into its fields, as the loader, the simulated
// part's file and the batch's SQTP files read them, and one record as the simulated part's file,
// the program's read-out and the SQTP export write it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvlink {

// The value of a hex digit of a record, either case; -1 for any other character.
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One record's fields. `data` holds `count` bytes; the rest of it is zero.
struct HexRecord {
  std::uint8_t count = 0;
  std::uint16_t offset = 0;  // the address field
  std::uint8_t type = 0;
  std::array<std::uint8_t, 255> data{};
  std::uint8_t checksum = 0;
};

// The fields of a record, in the order they stand on the line.
enum class HexField { kCount, kAddress, kType, kData, kChecksum };

// Why a line is no record: the first fault met, reading it from its start.
struct HexRecordFault {
  enum class Kind {
    kNoColon,        // the line does not begin with ':'
    kEndsInField,    // the line ends before `field` is whole
    kNotHexDigit,    // the character at `column` stands where a hex digit belongs
    kAfterChecksum,  // the character at `column` follows the checksum (blanks aside)
    kChecksum,       // the record's bytes do not sum to 0: it holds `given`, they need `needed`
  };
  Kind kind = Kind::kNoColon;
  HexField field = HexField::kCount;  // kEndsInField
  // kEndsInField in the data: the digit of the data the line ends at, from 0 (two a byte).
  std::size_t data_digit = 0;
  // From 1, the colon being column 1. For kEndsInField the column where the missing digit belongs.
  std::size_t column = 0;
  std::uint8_t given = 0;   // kChecksum
  std::uint8_t needed = 0;  // kChecksum
};

// A line taken apart: the record, or the fault.
struct HexRecordParse {
  bool ok = false;
  HexRecord record;      // when ok
  HexRecordFault fault;  // when not
};

// The DOS end-of-file mark (Ctrl-Z) that old DOS tools put after the end record.
inline constexpr char kDosEndOfFile = 0x1A;

// Takes one line apart, without its line end (what ends a line is the reader's own): ':', the
// byte count, the 16-bit address, the record type, `count` data bytes and the checksum, two hex
// digits (either case) each, and after the checksum nothing but blanks (spaces, tabs). After an
// end record's checksum (type 01, no data), a DOS end-of-file mark past the blanks ends the file:
// it and whatever follows are not read. The fields are checked in that order, digit by digit, and
// the checksum's value last; a NUL character ends the fields as the line's end does (after the
// checksum it is a character like any other). What the record type asks of a record is the
// reader's.
inline HexRecordParse ParseHexRecord(std::string_view line) {
  HexRecordParse parse;
  HexRecordFault& fault = parse.fault;
  if (line.empty() || line.front() != ':') return parse;

  // The value of the byte whose two digits start at `position`, or -1 with the fault.
  const auto byte_at = [&](std::size_t position, HexField field) -> int {
    int value = 0;
    for (std::size_t p = position; p < position + 2; ++p) {
      if (p >= line.size() || line[p] == '\0') {
        fault.kind = HexRecordFault::Kind::kEndsInField;
        fault.field = field;
        fault.data_digit = field == HexField::kData ? p - 9 : 0;
        fault.column = p + 1;
        return -1;
      }
      const int digit = HexDigit(line[p]);
      if (digit < 0) {
        fault.kind = HexRecordFault::Kind::kNotHexDigit;
        fault.column = p + 1;
        return -1;
      }
      value = value * 16 + digit;
    }
    return value;
  };

  HexRecord& record = parse.record;
  const int count = byte_at(1, HexField::kCount);
  if (count < 0) return parse;
  const int high = byte_at(3, HexField::kAddress);
  if (high < 0) return parse;
  const int low = byte_at(5, HexField::kAddress);
  if (low < 0) return parse;
  const int type = byte_at(7, HexField::kType);
  if (type < 0) return parse;
  for (int k = 0; k < count; ++k) {
    const int byte = byte_at(9 + 2 * static_cast<std::size_t>(k), HexField::kData);
    if (byte < 0) return parse;
    record.data[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(byte);
  }
  const std::size_t checksum_at = 9 + 2 * static_cast<std::size_t>(count);
  const int checksum = byte_at(checksum_at, HexField::kChecksum);
  if (checksum < 0) return parse;

  // The record ends at its checksum: anything more on the line means the byte count is not the
  // record's (digits lost or changed), or a second record shares the line.
  std::size_t p = checksum_at + 2;
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  const bool end_record = type == 0x01 && count == 0;
  if (p < line.size() && !(end_record && line[p] == kDosEndOfFile)) {
    fault.kind = HexRecordFault::Kind::kAfterChecksum;
    fault.column = p + 1;
    return parse;
  }

  record.count = static_cast<std::uint8_t>(count);
  record.offset = static_cast<std::uint16_t>(high << 8 | low);
  record.type = static_cast<std::uint8_t>(type);
  record.checksum = static_cast<std::uint8_t>(checksum);
  unsigned sum = static_cast<unsigned>(count + high + low + type);
  for (int k = 0; k < count; ++k) sum += record.data[static_cast<std::size_t>(k)];
  const auto needed = static_cast<std::uint8_t>((0x100u - (sum & 0xFFu)) & 0xFFu);
  if (record.checksum != needed) {
    fault.kind = HexRecordFault::Kind::kChecksum;
    fault.given = record.checksum;
    fault.needed = needed;
    return parse;
  }
  parse.ok = true;
  return parse;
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
