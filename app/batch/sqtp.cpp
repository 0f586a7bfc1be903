#include "sqtp.h"

#include <hex_record.h>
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

// Why a line is no record, in the batch's words.
std::string RecordFault(std::string_view line, const corvlink::HexRecordFault& fault) {
  using Kind = corvlink::HexRecordFault::Kind;
  using corvlink::HexDigit;
  using corvlink::HexField;
  const auto said = [&] { return HexDigit(line[1]) * 16 + HexDigit(line[2]); };
  const std::string_view pairs = "no Intel HEX record (hex digits in pairs)";
  switch (fault.kind) {
    case Kind::kNoColon:
      return "no Intel HEX record (a record begins with ':')";
    case Kind::kNotHexDigit:
      return Format("no Intel HEX record (column %d holds no hex digit)",
                    static_cast<int>(fault.column));
    case Kind::kEndsInField: {
      if (fault.column <= line.size()) {  // a NUL byte, where a digit belongs
        return Format("no Intel HEX record (column %d holds no hex digit)",
                      static_cast<int>(fault.column));
      }
      switch (fault.field) {
        case HexField::kCount:
          return "no Intel HEX record (the line ends inside its byte count)";
        case HexField::kAddress:
          return "no Intel HEX record (the line ends inside its address)";
        case HexField::kType:
          return "no Intel HEX record (the line ends inside its record type)";
        case HexField::kData:
        case HexField::kChecksum:
          break;
      }
      // Fewer bytes than the count says: the last on the line stands as its checksum.
      const std::size_t digits = fault.column - 10;  // after the record type
      if (digits == 0) {
        return Format("the record says %d data bytes and ends after its record type", said());
      }
      if (digits % 2 != 0) return std::string(pairs);
      return Format("the record says %d data bytes and holds %d", said(),
                    static_cast<int>(digits / 2) - 1);
    }
    case Kind::kAfterChecksum: {
      // More bytes than the count says, if the rest is bytes at all.
      const std::size_t after = 11 + 2 * static_cast<std::size_t>(said());
      const std::string_view rest = line.substr(after);
      for (std::size_t i = 0; i < rest.size(); ++i) {
        if (HexDigit(rest[i]) < 0) {
          return Format("no Intel HEX record (column %d holds no hex digit)",
                        static_cast<int>(after + i + 1));
        }
      }
      if (rest.size() % 2 != 0) return std::string(pairs);
      return Format("the record says %d data bytes and holds %d", said(),
                    said() + static_cast<int>(rest.size() / 2));
    }
    case Kind::kChecksum:
      return "the record's checksum is wrong";
  }
  return std::string(pairs);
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
    const corvlink::HexRecordParse parse = corvlink::ParseHexRecord(line);
    if (!parse.ok) return fail(RecordFault(line, parse.fault));
    const corvlink::HexRecord& r = parse.record;
    const int byte_address = r.offset;
    switch (r.type) {
      case 0x00:
        break;
      case 0x01:
        ended = true;
        continue;
      case 0x04:
        if (r.count != 2 || r.data[0] != 0 || r.data[1] != 0) {
          return fail("an extended linear address other than 0: no word of this part is there");
        }
        continue;
      default:
        return fail(
            Format("record type %02X: an SQTP file holds data records (00), the extended "
                   "linear address (04) and the end (01)",
                   r.type));
    }
    if (r.count == 0 || r.count % 2 != 0 || byte_address % 2 != 0) {
      return fail("a data record of whole 14-bit words: an even byte count at an even address");
    }
    SqtpRecord record;
    record.line = line_number;
    record.address = byte_address / 2;
    for (int i = 0; i < r.count / 2; ++i) {
      const std::int32_t word = r.data[2 * static_cast<std::size_t>(i)] |
                                (r.data[2 * static_cast<std::size_t>(i) + 1] << 8);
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
  std::string text;
  const std::uint8_t upper[] = {0x00, 0x00};
  corvlink::AppendHexRecord(text, 0x04, 0, upper, sizeof upper);
  for (const SqtpRecord& record : records) {
    std::vector<std::uint8_t> data;
    for (std::int32_t word : record.words) {
      data.push_back(static_cast<std::uint8_t>(word & 0xFF));
      data.push_back(static_cast<std::uint8_t>((word >> 8) & 0xFF));
    }
    corvlink::AppendHexRecord(text, 0x00, static_cast<std::uint16_t>(2 * record.address),
                              data.data(), data.size());
  }
  corvlink::AppendHexRecord(text, 0x01, 0, nullptr, 0);
  return text;
}

}  // namespace corvane
