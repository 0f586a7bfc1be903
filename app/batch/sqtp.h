// SQTP files (serial quick turn programming, .num): the serial numbers of a production run, one
// Intel HEX data record per part at the serial's byte address (twice the word address), each
// word low byte first, on a line of its own, an extended linear address record of 0 before them
// and the end-of-file record after them. For a 14-bit part the program memory's serial words are
// RETLW k (0x34kk), the serial's least significant byte at the lowest word when the vendor's tool
// makes them sequentially.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hex_loader.h"

namespace corvane {

// One part's serial: the words of one data record.
struct SqtpRecord {
  int line = 0;                     // the record's line in the file, from 1
  int address = 0;                  // the first word's address (program memory, or the ID words)
  std::vector<std::int32_t> words;  // 14-bit words
};

struct SqtpFile {
  std::vector<SqtpRecord> records;
  std::string error;  // why the text is no SQTP file for this part, naming the line
};

// The records of an SQTP file's text: data records of whole words (an even byte count at an even
// address) that lie in the program memory or the ID words, each word within 14 bits; extended
// linear address records of 0 (every word of this part is below byte 0x10000); the end-of-file
// record, after which nothing but blanks. Line ends LF or CR LF; blank lines are passed over.
SqtpFile ParseSqtp(std::string_view text);

// The serial a record's words stand for, as the journal gives it: the RETLW literals, the word at
// the lowest address the least significant byte; nothing when a word is no RETLW or the record has
// more than six (the journal's numbers hold 48 bits exactly).
std::optional<std::uint64_t> SqtpSerial(const SqtpRecord& record);

// Whether the program file leaves the record's words to the serial: a program word must be empty
// in the file or hold RETLW (a placeholder); an ID word must not be one the file gives when the
// batch takes the file's ID words. Empty when it does, else why not, naming the word and the
// record's line.
std::string SqtpConflict(const SqtpRecord& record, const ProgramImage& image, bool ids_from_file);

// An SQTP file of `records` in their order: the extended linear address record 0, one data record
// per part, the end-of-file record; CR LF line ends, upper-case hex.
std::string SqtpText(const std::vector<SqtpRecord>& records);

}  // namespace corvane
