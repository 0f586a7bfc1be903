// The part this system programs, described once: its memory map, its word, how it is programmed
// and what it reads back. The library, the simulated part, the runs, the loader and both programs
// read their numbers from here; a second part of the same family would add one more description.
#pragma once

#include <cstdint>

namespace corvlink {

struct PartDescription {
  const char* name;

  // Program memory: words 0 .. program_words - 1.
  int program_words;
  // The configuration area the address counter reaches with Load Configuration: the ID words at
  // id_address .. id_address + id_count - 1, the configuration word at config_address.
  int id_address;
  int id_count;
  int config_address;

  // Every word is 14 bits; the line word carries it in bits 15..2 with two parity bits.
  std::int32_t word_mask;

  // Programming pulses a word may take before the write gives up on it.
  int tries;
  // Overprogramming: a word that took N pulses gets overprogram_factor x N more; the configuration
  // word gets config_overprogram_pulses and then its one read-back.
  int overprogram_factor;
  int config_overprogram_pulses;

  // The configuration word: its value when nothing else is chosen, the bits that protect the code
  // when any of them is 0, and the bits of the encoded word the part reads as 1 whatever it holds.
  std::int32_t default_config;
  std::int32_t code_protect_bits;
  std::int32_t config_read_as_one_bits;

  constexpr int last_program_address() const { return program_words - 1; }
  constexpr int last_id_address() const { return id_address + id_count - 1; }
  // Intel HEX files give each word at twice its address, low byte first.
  constexpr int byte_address(int word_address) const { return 2 * word_address; }
  constexpr bool code_protected(std::int32_t config) const {
    return (config & code_protect_bits) != code_protect_bits;
  }
};

inline constexpr PartDescription kPic16c715{
    .name = "PIC16C715",
    .program_words = 2048,
    .id_address = 0x2000,
    .id_count = 4,
    .config_address = 0x2007,
    .word_mask = 0x3FFF,
    .tries = 25,
    .overprogram_factor = 3,
    .config_overprogram_pulses = 100,
    .default_config = 0x3F32,  // HS, power-up timer on, watchdog, brown-out reset, parity off
    .code_protect_bits = 0x3F30,
    .config_read_as_one_bits = 0x0003,
};

// The one part of this build.
inline constexpr const PartDescription& kPart = kPic16c715;

}  // namespace corvlink
