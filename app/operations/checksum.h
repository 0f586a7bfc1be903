// The device checksum people compare with a production traveller: the sum the vendor's
// programmers show for a part's contents (Part().checksum in part_description.h). One computation
// for the file about to be written, the part just written or verified, and a part read back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "hex_loader.h"
#include "part_choice.h"
#include "part_description.h"

namespace corvane {

struct PartContents;

struct DeviceChecksum {
  std::uint16_t value = 0;
  // The configuration word protects some program words: ID nibbles stand in their place.
  bool code_protected = false;
  int summed_words = 0;  // program words 0 .. summed_words - 1 were added
};

// The part's contents as the checksum sees them: `program` the 14-bit words from address 0 (an
// entry above the 14 bits, as 0xFFFF for a word nobody gave, counts as the erased 0x3FFF), `config`
// the 14-bit configuration word, `ids` the ID words (erased where not given).
DeviceChecksum ComputeChecksum(std::span<const std::int32_t> program, std::int32_t config,
                               const std::array<std::int32_t, corvlink::kIdWords>& ids);

// A program file's checksum once written with `config`: its program words, its ID words where it
// gives them (erased elsewhere).
DeviceChecksum ImageChecksum(const ProgramImage& image, std::int32_t config);

// A part read back: its words without their parity bits (an erased word reads 0x3FFF).
DeviceChecksum PartChecksum(const PartContents& part);

// Four upper-case hex digits, as the vendor's tools print it.
std::string ChecksumDigits(const DeviceChecksum& checksum);

// The line corvane-cli prints after a write, verify or read that ended Ok: "Checksum 1A2B", or
// with code protection "Checksum (CP) 1A2B".
std::string ChecksumLine(const DeviceChecksum& checksum);

// The journal's key and value for it: "checksum" (or "checksum_cp" when the word protects code)
// and "0x1A2B".
std::pair<std::string, std::string> ChecksumJournalKey(const DeviceChecksum& checksum);

}  // namespace corvane
