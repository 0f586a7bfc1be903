#include "sqtp.h"

#include <part_description.h>

#include <cstdio>

#include "option_names.h"
#include "part_choice.h"
#include "serial_layout.h"

namespace corvane {
namespace {

std::string Format(const char* format, auto... values) {
  char text[320];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of a record's hex digits after the colon, or nothing when a character is no hex digit
// or a digit has no partner.
std::optional<std::vector<int>> RecordBytes(std::string_view digits) {
  if (digits.size() % 2 != 0) return std::nullopt;
  std::vector<int> bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = HexDigit(digits[i]);
    const int low = HexDigit(digits[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(high * 16 + low);
  }
  return bytes;
}

bool InProgram(int address) { return address >= 0 && address < Part().program_words; }
bool InIds(int address) {
  return address >= Part().id_address && address <= Part().last_id_address();
}

}  // namespace

SqtpFile ParseSqtp(std::string_view text) {
  SqtpFile file;
  int line_number = 0;
  bool ended = false;
  const auto fail = [&file, &line_number](const std::string& why) {
    file.records.clear();
    file.error = Format("line %d: ", line_number) + why;
    return file;
  };
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty()) continue;
    if (ended) return fail("a record after the end-of-file record");
    if (line.front() != ':') return fail("no Intel HEX record (a record begins with ':')");
    const auto bytes = RecordBytes(line.substr(1));
    if (!bytes || bytes->size() < 5) return fail("no Intel HEX record (hex digits in pairs)");
    const std::vector<int>& b = *bytes;
    if (static_cast<std::size_t>(b[0]) + 5 != b.size()) {
      return fail(Format("the record says %d data bytes and holds %d", b[0],
                         static_cast<int>(b.size()) - 5));
    }
    int sum = 0;
    for (int byte : b) sum += byte;
    if ((sum & 0xFF) != 0) return fail("the record's checksum is wrong");
    const int byte_address = b[1] * 256 + b[2];
    switch (b[3]) {
      case 0x00:
        break;
      case 0x01:
        ended = true;
        continue;
      case 0x04:
        if (b[0] != 2 || b[4] != 0 || b[5] != 0) {
          return fail("an extended linear address other than 0: no word of this part is there");
        }
        continue;
      default:
        return fail(
            Format("record type %02X: an SQTP file holds data records (00), the extended "
                   "linear address (04) and the end (01)",
                   b[3]));
    }
    if (b[0] == 0 || b[0] % 2 != 0 || byte_address % 2 != 0) {
      return fail("a data record of whole 14-bit words: an even byte count at an even address");
    }
    SqtpRecord record;
    record.line = line_number;
    record.address = byte_address / 2;
    for (int i = 0; i < b[0] / 2; ++i) {
      const std::int32_t word = b[4 + 2 * i] | (b[5 + 2 * i] << 8);
      const int address = record.address + i;
      if (!InProgram(address) && !InIds(address)) {
        return fail(
            Format("word 0x%04X (byte 0x%04X) is neither program memory (0x0000-0x%04X) "
                   "nor an ID word (0x%04X-0x%04X)",
                   address, 2 * address, Part().last_program_address(), Part().id_address,
                   Part().last_id_address()));
      }
      if (InProgram(address) != InProgram(record.address)) {
        return fail("the record runs from the program memory into the ID words");
      }
      if ((word & ~Part().word_mask) != 0) {
        return fail(Format("word 0x%04X is 0x%04X, wider than 14 bits", address, word));
      }
      record.words.push_back(word);
    }
    file.records.push_back(std::move(record));
  }
  if (!ended) {
    file.records.clear();
    file.error = "no end-of-file record (:00000001FF): the file may be cut";
    return file;
  }
  if (file.records.empty()) file.error = "no data record: no serial for any part";
  return file;
}

std::optional<std::uint64_t> SqtpSerial(const SqtpRecord& record) {
  if (record.words.empty() ||
      record.words.size() > static_cast<std::size_t>(SerialLayout::kMostRetlwWords)) {
    return std::nullopt;
  }
  std::uint64_t serial = 0;
  for (std::size_t i = 0; i < record.words.size(); ++i) {
    const std::int32_t word = record.words[i];
    if ((word & SerialLayout::kRetlwMask) != SerialLayout::kRetlw) return std::nullopt;
    serial |= static_cast<std::uint64_t>(word & 0xFF) << (8 * i);
  }
  return serial;
}

std::string SqtpConflict(const SqtpRecord& record, const ProgramImage& image, bool ids_from_file) {
  for (std::size_t i = 0; i < record.words.size(); ++i) {
    const int address = record.address + static_cast<int>(i);
    if (InIds(address)) {
      const auto& given = image.idWords[static_cast<std::size_t>(address - Part().id_address)];
      if (ids_from_file && given) {
        return Format(
            "the record on line %d puts a serial into ID word 0x%04X, which "
            "%s takes from the file: leave out one of them",
            record.line, address, flag::kIdsFromFile);
      }
      continue;
    }
    const std::int32_t word = image.words[static_cast<std::size_t>(address)];
    if (word == kNoWord || (word & SerialLayout::kRetlwMask) == SerialLayout::kRetlw) continue;
    return Format(
        "the record on line %d puts a serial into word 0x%04X, which holds 0x%04X, "
        "no RETLW (0x34kk): the serial's words must be left empty in the file or hold "
        "RETLW placeholders",
        record.line, address, static_cast<unsigned>(word));
  }
  return {};
}

std::string SqtpText(const std::vector<SqtpRecord>& records) {
  std::string text = ":020000040000FA\r\n";
  for (const SqtpRecord& record : records) {
    std::vector<int> bytes;
    bytes.push_back(static_cast<int>(record.words.size() * 2));
    const int byte_address = 2 * record.address;
    bytes.push_back((byte_address >> 8) & 0xFF);
    bytes.push_back(byte_address & 0xFF);
    bytes.push_back(0);
    for (std::int32_t word : record.words) {
      bytes.push_back(word & 0xFF);
      bytes.push_back((word >> 8) & 0xFF);
    }
    int sum = 0;
    text += ':';
    for (int byte : bytes) {
      sum += byte;
      text += Format("%02X", byte);
    }
    text += Format("%02X", (-sum) & 0xFF);
    text += "\r\n";
  }
  text += ":00000001FF\r\n";
  return text;
}

}  // namespace corvane
