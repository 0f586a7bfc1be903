// Where a batch puts each part's serial number: in the four ID words, or in a table of RETLW
// instructions the firmware reads with a computed CALL. The words are programmed and verified
// like the file's own, and the pre-write check covers them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hex_loader.h"

namespace corvane {

struct SerialLayout {
  enum class Kind {
    kIds,    // the ID words, 4 bits each, most significant first: 16-bit serials
    kRetlw,  // `count` words from `address`, RETLW k (0x34kk), one byte of the serial each
  };
  // An ID word holds its 4 bits of the serial in its low bits, the rest as the recommended form
  // 11 1111 1000 bbbb (0x3F80 | b): the upper bits left erased, bits 6:4 programmed to 0.
  static constexpr std::int32_t kIdForm = 0x3F80;
  // The RETLW opcode; the low 8 bits are the literal returned.
  static constexpr std::int32_t kRetlw = 0x3400;
  // The words with the RETLW opcode in their high bits (11 01xx kkkk kkkk).
  static constexpr std::int32_t kRetlwMask = 0x3C00;
  // 48-bit serials: every JSON reader holds them exactly (the journal gives them as numbers).
  static constexpr int kMostRetlwWords = 6;

  Kind kind = Kind::kIds;
  int address = 0;
  int count = 0;
  // A RETLW table's byte order: false the most significant byte at the lowest word, true the
  // least significant first (as the vendor's tool lays out sequential serials).
  bool lsb_first = false;

  // The largest serial the layout holds.
  std::uint64_t Largest() const;
  // Hex digits a serial is shown with: the layout's width, at least four.
  int HexDigits() const;
  // "ids" or "retlw:0x0400:2", as the option gives it.
  std::string Name() const;
};

// A layout, or why the text names none (for the usage error).
struct SerialLayoutChoice {
  std::optional<SerialLayout> layout;
  std::string error;
};

// "ids" or "retlw:ADDR:N" (ADDR and N decimal or 0x hex): a table of 1..6 words inside the
// program memory.
SerialLayoutChoice ParseSerialLayout(std::string_view text);

// A serial number as the options give it: decimal, or hex after 0x; nothing else.
std::optional<std::uint64_t> ParseSerialNumber(std::string_view text);

// "0x0001": the serial with the layout's digits.
std::string FormatSerial(const SerialLayout& layout, std::uint64_t serial);

// Whether the file leaves the layout's words to the serial: a RETLW table's words must be empty
// or hold RETLW (a placeholder table). Empty when it does, else why not, naming the first word
// that does not.
std::string LayoutConflict(const SerialLayout& layout, const ProgramImage& image);

// The words that carry `serial` (which must fit: serial <= Largest()), by word address: program
// words for a RETLW table, ID words for `ids`.
std::vector<std::pair<int, std::int32_t>> SerialWords(const SerialLayout& layout,
                                                      std::uint64_t serial);

}  // namespace corvane
