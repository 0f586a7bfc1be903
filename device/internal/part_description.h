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
  // The configuration area's words from the first ID word to the configuration word, those
  // between them included (the part has no cells there).
  constexpr int config_area_words() const { return config_address - id_address + 1; }
  // The bits of a word: word_mask holds them from bit 0 up.
  constexpr int word_bits() const {
    int bits = 0;
    while (bits < 31 && ((word_mask >> bits) & 1) != 0) ++bits;
    return bits;
  }
  // Whether a value is a word of the part: no bit outside word_mask (so none negative).
  constexpr bool fits_word(std::int32_t value) const { return (value & ~word_mask) == 0; }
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

// What holds for any description: a default word the part can take that protects nothing, the
// code-protect bits inside the word, bits read as 1 only among the line word's two parity bits,
// the ID words below the configuration word and both above the program memory.
constexpr bool Consistent(const PartDescription& part) {
  return part.word_mask > 0 && part.fits_word(part.default_config) &&
         !part.code_protected(part.default_config) && part.fits_word(part.code_protect_bits) &&
         (part.config_read_as_one_bits & ~0x3) == 0 && part.program_words > 0 &&
         part.program_words <= part.id_address && part.id_count > 0 &&
         part.last_id_address() < part.config_address && part.tries > 0 &&
         part.overprogram_factor >= 0 && part.config_overprogram_pulses > 0;
}
static_assert(Consistent(kPic16c715));

// The one part of this build.
inline constexpr const PartDescription& kPart = kPic16c715;

// ---------------------------------------------------------------------------------------------
// Code protection: which program words a configuration word protects, and what the part gives
// for them in program/verify mode.
// ---------------------------------------------------------------------------------------------

struct CodeProtection {
  // The configuration word holds the CP1:CP0 pair four times (gputils' p16c715.inc: _CP_ALL
  // 0x00CF, _CP_75 0x15DF, _CP_50 0x2AEF, _CP_OFF 0x3FFF): at these bit positions.
  int pair_shifts[4];
  // The first protected program word for each value of the pair: 00 all of it, 01 0x200 up
  // (_CP_75, the upper three quarters), 10 0x400 up (_CP_50, the upper half), 11 none (the
  // program memory's size).
  int first_protected[4];
  // What Read Data gives at a protected program word. Microchip's EPROM programming documents of
  // this family say of a protected part (the PIC12C67X's, DS40175A, in these words; the
  // PIC16C6XX/7XX/9XX one, DS30228, was not at hand to quote): once code protection is enabled,
  // the protected program memory locations read all 0's and further programming of them is
  // disabled; the ID locations and the configuration word read out unscrambled. All 0's
  // is the line word 0x0000, which no word encodes to (0 encodes to 0x0002): a protected word
  // can never read back as a program's word.
  std::int32_t protected_read;

  // The pairs' bits, all four.
  constexpr std::int32_t pair_bits() const {
    std::int32_t bits = 0;
    for (int shift : pair_shifts) bits |= 3 << shift;
    return bits;
  }
  // The first program word that `config` protects; first_protected[3] when it protects none.
  // Pairs that disagree (a word no assembler writes) protect as the widest of them would: a bit
  // of any pair that is 0 counts.
  constexpr int ProtectedFrom(std::int32_t config) const {
    int pair = 3;
    for (int shift : pair_shifts) pair &= (config >> shift) & 3;
    return first_protected[pair];
  }
  constexpr bool Protects(std::int32_t config, int address) const {
    return address >= ProtectedFrom(config) && address < first_protected[3];
  }
};

inline constexpr CodeProtection kPic16c715Protection{
    .pair_shifts = {4, 8, 10, 12},
    .first_protected = {0x000, 0x200, 0x400, kPic16c715.program_words},
    .protected_read = 0x0000,
};

// The pairs are the part's code-protect bits, and a word protects some program word exactly when
// the part description calls it protecting.
constexpr bool ConsistentProtection(const PartDescription& part, const CodeProtection& cp) {
  return cp.pair_bits() == part.code_protect_bits && cp.first_protected[3] == part.program_words &&
         cp.first_protected[0] == 0 && cp.first_protected[0] <= cp.first_protected[1] &&
         cp.first_protected[1] <= cp.first_protected[2] &&
         cp.first_protected[2] <= cp.first_protected[3] &&
         (cp.ProtectedFrom(part.default_config) < part.program_words) ==
             part.code_protected(part.default_config) &&
         cp.ProtectedFrom(0) == 0;
}
static_assert(ConsistentProtection(kPic16c715, kPic16c715Protection));
// gputils' names for the three settings.
static_assert(kPic16c715Protection.ProtectedFrom(0x00CF) == 0x000 &&
              kPic16c715Protection.ProtectedFrom(0x15DF) == 0x200 &&
              kPic16c715Protection.ProtectedFrom(0x2AEF) == 0x400 &&
              kPic16c715Protection.ProtectedFrom(0x3FFF) == kPic16c715.program_words);

// The protection of the part of this build.
inline constexpr const CodeProtection& kProtection = kPic16c715Protection;

// The device checksum, as Microchip's programmers compute it for this part and print it on a
// production traveller. The rule is the checksum table of Microchip's EPROM programming
// documents of this family (DS30228 for the PIC16C6XX/7XX/9XX; its PIC16C715 row was not at hand,
// so the rule follows the table's wording in the family's sister documents, and the values are
// held against gpasm's programs in the tests): the 16-bit sum, carries beyond bit 15
// dropped, of the program words the part still lets a programmer read, the configuration word
// under config_mask, and with any code protection SUM_ID in place of the protected words: the ID
// words' low four bits, ID word 0 the most significant nibble (ID words 0x12, 0x37, 0x4, 0x26 give
// 0x2746).
struct ChecksumRange {
  // The configuration word's code-protect bits (code_protect_bits of the part) as they stand for
  // this setting.
  std::int32_t protect_bits;
  // Program words 0 .. summed_words - 1 are added; those above are protected and left out.
  int summed_words;
  bool adds_id_nibbles;
};

struct ChecksumRule {
  std::int32_t config_mask;
  int id_nibble_bits;
  ChecksumRange ranges[4];
};

// PIC16C715: CP1:CP0 (replicated in bits 13:12, 11:10, 9:8 and 5:4) 11 protects nothing,
// 10 words 0x400..0x7FF, 01 words 0x200..0x7FF, 00 all of them.
inline constexpr ChecksumRule kPic16c715Checksum{
    .config_mask = 0x3FFF,
    .id_nibble_bits = 4,
    .ranges = {{0x3F30, 2048, false}, {0x2A20, 1024, true}, {0x1510, 512, true}, {0x0000, 0, true}},
};

inline constexpr const ChecksumRule& kPartChecksum = kPic16c715Checksum;

// Each range names a setting of the part's code-protect bits, the unprotected one first, and one
// (all bits 0) protects every word.
constexpr bool Consistent(const ChecksumRule& rule, const PartDescription& part) {
  bool protects_all = false;
  if (rule.ranges[0].protect_bits != part.code_protect_bits || rule.ranges[0].adds_id_nibbles ||
      rule.ranges[0].summed_words != part.program_words || !part.fits_word(rule.config_mask) ||
      rule.id_nibble_bits * part.id_count > 16) {
    return false;
  }
  for (const ChecksumRange& range : rule.ranges) {
    if ((range.protect_bits & ~part.code_protect_bits) != 0 || range.summed_words < 0 ||
        range.summed_words > part.program_words) {
      return false;
    }
    protects_all = protects_all || range.protect_bits == 0;
  }
  return protects_all;
}
static_assert(Consistent(kPartChecksum, kPart));

}  // namespace corvlink
