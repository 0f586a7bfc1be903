// The part this system programs, described once: its memory map, its word, how it is programmed
// and what it reads back. The library, the simulated part, the runs, the loader and both programs
// read their numbers from here; a second part of the same family would add one more description.
#pragma once

#include <cstdint>

namespace corvlink {

// The parts of the family share the serial programming pins (clock, data, MCLR/Vpp, Vdd), the
// six-bit commands and the address counter; what differs between them is data here: the memory
// map, the data frame and the word's encoding on it, the programming counts, the configuration
// word's options, the package, and the document each figure comes from. A part that shares most
// facts with another is written as that one changed (Derive). The parts a program may choose are
// listed in part_list.h.

// The family's four ID words (gputils' headers: _IDLOC0 .. _IDLOC3 for every part of it).
inline constexpr int kIdWords = 4;

// One parity bit of the line word: set so that it and the word's bits first_word_bit,
// first_word_bit + 2, ... together hold an odd number of ones (odd) or an even number (!odd).
struct ParityBit {
  int line_bit;
  int first_word_bit;
  bool odd;
};

// The data frame of Load Data, Load Configuration and Read Data: a start clock, the line word's
// bits least significant first, a stop clock. The line word holds the part's word from bit
// data_shift up, and the parity bits (if any) below it.
struct DataFrame {
  int line_bits;   // bits of the line word: the clocks between the start and the stop clock
  int data_shift;  // the word's bit 0 in the line word
  int parity_count;
  ParityBit parity[2];

  constexpr int clocks() const { return line_bits + 2; }
  constexpr std::int32_t line_mask() const { return (1 << line_bits) - 1; }
  constexpr std::int32_t parity_mask() const {
    std::int32_t bits = 0;
    for (int i = 0; i < parity_count; ++i) bits |= 1 << parity[i].line_bit;
    return bits;
  }
};

// The 16-bit frame with two parity bits below the 14-bit word: bit 1 odd parity of the word's
// odd-numbered bits, bit 0 even parity of its even-numbered bits.
inline constexpr DataFrame kParityFrame{
    .line_bits = 16,
    .data_shift = 2,
    .parity_count = 2,
    .parity = {{.line_bit = 1, .first_word_bit = 1, .odd = true},
               {.line_bit = 0, .first_word_bit = 0, .odd = false}},
};

// The 14-bit word alone between the start and the stop clock.
inline constexpr DataFrame kStartStopFrame{
    .line_bits = 14, .data_shift = 0, .parity_count = 0, .parity = {}};

// One value of a configuration option: its name as the programs write it, its bits within the
// option's mask, gputils' name for the whole word with it (the other bits 1), and the program
// words it protects (from protects_from to the end of program memory; -1: none).
struct OptionValue {
  const char* name;
  std::int32_t bits;
  const char* symbol;
  int protects_from = -1;
};

// A field of the configuration word: its command-line name and help, its bits, its values and
// the index of the one the part's default word holds. An option whose values protect code is
// chosen only with the code-protect guard, never by a flag of its own.
struct PartOption {
  const char* name;
  const char* help;
  std::int32_t mask;
  int value_count;
  OptionValue values[4];

  constexpr bool protects_code() const {
    for (int i = 0; i < value_count; ++i) {
      if (values[i].protects_from >= 0) return true;
    }
    return false;
  }
  // The value a word holds, or -1 when its bits under the mask are none of the values.
  constexpr int ValueOf(std::int32_t word) const {
    for (int i = 0; i < value_count; ++i) {
      if ((word & mask) == values[i].bits) return i;
    }
    return -1;
  }
};

inline constexpr int kMaxOptions = 8;

// The package and whether the adapter's 18-pin socket takes it.
struct Package {
  int pins;
  bool fits_socket;
};

// Where the figures come from, for `corvane-cli parts` and the description's readers.
struct PartSources {
  const char* memory;       // program words, ID and configuration addresses
  const char* options;      // the configuration word's options
  const char* programming;  // frame, tries, overprogramming, protection, the ID rule
};

// Code protection: which program words a configuration word protects, and what the part gives
// for them in program/verify mode.
struct CodeProtection {
  // The code-protect field (field_bits wide) stands at each of these bit positions; unused
  // positions are -1.
  int field_bits;
  int field_shifts[4];
  // The first protected program word for each value of the field; the value with every bit 1
  // protects none (its entry is the program memory's size).
  int first_protected[4];
  // What Read Data gives at a protected program word.
  std::int32_t protected_read;

  constexpr int field_values() const { return 1 << field_bits; }
  constexpr std::int32_t field_mask() const { return (1 << field_bits) - 1; }
  constexpr std::int32_t pair_bits() const {
    std::int32_t bits = 0;
    for (int shift : field_shifts) {
      if (shift >= 0) bits |= field_mask() << shift;
    }
    return bits;
  }
  // The first program word that `config` protects; first_protected of the all-ones value when it
  // protects none. Copies of the field that disagree (a word no assembler writes) protect as the
  // widest of them would: a bit of any copy that is 0 counts.
  constexpr int ProtectedFrom(std::int32_t config) const {
    std::int32_t value = field_mask();
    for (int shift : field_shifts) {
      if (shift >= 0) value &= (config >> shift) & field_mask();
    }
    return first_protected[value];
  }
  constexpr int unprotected() const { return first_protected[field_mask()]; }
  constexpr bool Protects(std::int32_t config, int address) const {
    return address >= ProtectedFrom(config) && address < unprotected();
  }
};

// The device checksum, as Microchip's programmers compute it for these parts and print it on a
// production traveller: the 16-bit sum, carries beyond bit 15 dropped, of the program words the
// part still lets a programmer read, the configuration word under config_mask, and with any code
// protection SUM_ID in place of the protected words: the ID words' low four bits, ID word 0 the
// most significant nibble (ID words 0x12, 0x37, 0x4, 0x26 give 0x2746).
struct ChecksumRange {
  // The configuration word's code-protect bits as they stand for this setting.
  std::int32_t protect_bits;
  // Program words 0 .. summed_words - 1 are added; those above are protected and left out.
  int summed_words;
  bool adds_id_nibbles;
};

struct ChecksumRule {
  std::int32_t config_mask;
  int id_nibble_bits;
  int range_count;
  ChecksumRange ranges[4];
};

struct PartDescription {
  // As Microchip writes it ("PIC16C715"); gpasm's -p name is "p" and the rest in lower case.
  const char* name;

  // Program memory: words 0 .. program_words - 1.
  int program_words;
  // The configuration area the address counter reaches with Load Configuration: the ID words at
  // id_address .. id_address + id_count - 1, the configuration word at config_address.
  int id_address;
  int id_count;
  int config_address;

  // The part's word: word_mask holds its bits from bit 0 up.
  std::int32_t word_mask;
  // How a word travels in a data frame, and what an erased cell reads (every line bit 1).
  DataFrame frame;
  std::int32_t blank;

  // Programming pulses a program word and the configuration word may take before the write gives
  // up on it.
  int tries;
  int config_tries;
  // Overprogramming: a word that took N pulses gets overprogram_factor x N more; the configuration
  // word gets config_overprogram_pulses and then its one read-back.
  int overprogram_factor;
  int config_overprogram_pulses;

  // The configuration word: its value when nothing else is chosen, the bits that protect the code
  // when any of them is 0, and the bits of the line word the part reads as 1 whatever it holds.
  std::int32_t default_config;
  std::int32_t code_protect_bits;
  std::int32_t config_read_as_one_bits;
  // Whether the ID words read as written while the code is protected (else as protected words).
  bool ids_readable_when_protected;

  int option_count;
  PartOption options[kMaxOptions];

  CodeProtection protection;
  ChecksumRule checksum;
  Package package;
  PartSources sources;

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
  // The line word of a word: its bits (above word_mask ignored) at data_shift with the parity
  // bits the frame gives.
  constexpr std::int32_t Encode(std::int32_t word) const {
    const std::uint32_t w = static_cast<std::uint32_t>(word & word_mask);
    std::uint32_t encoded = w << frame.data_shift;
    for (int i = 0; i < frame.parity_count; ++i) {
      const ParityBit& p = frame.parity[i];
      int ones = 0;
      for (int bit = p.first_word_bit; bit < word_bits(); bit += 2) {
        ones += static_cast<int>((w >> bit) & 1);
      }
      // The bit makes the count odd (odd parity) or keeps it even.
      if ((ones % 2 == 0) == p.odd) encoded |= 1u << p.line_bit;
    }
    return static_cast<std::int32_t>(encoded);
  }
  // The word a line word carries.
  constexpr std::int32_t Decode(std::int32_t line) const {
    return (line >> frame.data_shift) & word_mask;
  }
  // The line bits a compare without the parity bits (Rs-Mode) looks at.
  constexpr std::int32_t data_line_mask() const { return frame.line_mask() & ~frame.parity_mask(); }
  constexpr bool has_parity() const { return frame.parity_count > 0; }
  constexpr const PartOption* FindOption(const char* option_name) const {
    for (int i = 0; i < option_count; ++i) {
      const char* a = options[i].name;
      const char* b = option_name;
      while (*a != 0 && *a == *b) {
        ++a;
        ++b;
      }
      if (*a == 0 && *b == 0) return &options[i];
    }
    return nullptr;
  }
};

// A description made from another one: `change` sets what differs (as a part's parent in
// avrdude's configuration).
template <typename Change>
constexpr PartDescription Derive(PartDescription part, Change change) {
  change(part);
  return part;
}

// The PIC16C715. Memory: gputils' lkr/16c715_g.lkr (CODEPAGE page 0x0-0x7FF, .idlocs
// 0x2000-0x2003, .config 0x2007). Options: gputils' header/p16c715.inc, the CONFIG1 options.
// Frame, tries, overprogramming and the protected read: this system's programming of the part.
inline constexpr PartDescription kPic16c715{
    .name = "PIC16C715",
    .program_words = 2048,
    .id_address = 0x2000,
    .id_count = 4,
    .config_address = 0x2007,
    .word_mask = 0x3FFF,
    .frame = kParityFrame,
    .blank = 0xFFFF,
    .tries = 25,
    .config_tries = 25,
    .overprogram_factor = 3,
    .config_overprogram_pulses = 100,
    .default_config = 0x3F32,  // HS, power-up timer on, watchdog, brown-out reset, parity off
    .code_protect_bits = 0x3F30,
    .config_read_as_one_bits = 0x0003,
    .ids_readable_when_protected = true,
    .option_count = 6,
    .options =
        {
            {.name = "osc",
             .help = "oscillator",
             .mask = 0x0003,
             .value_count = 4,
             .values = {{"HS", 0x2, "_HS_OSC"},
                        {"XT", 0x1, "_XT_OSC"},
                        {"RC", 0x3, "_RC_OSC"},
                        {"LP", 0x0, "_LP_OSC"}}},
            {.name = "pwrt",
             .help = "power-up timer",
             .mask = 0x0008,
             .value_count = 2,
             .values = {{"on", 0x0, "_PWRTE_ON"}, {"off", 0x8, "_PWRTE_OFF"}}},
            {.name = "wdt",
             .help = "watchdog timer",
             .mask = 0x0004,
             .value_count = 2,
             .values = {{"on", 0x4, "_WDT_ON"}, {"off", 0x0, "_WDT_OFF"}}},
            {.name = "boden",
             .help = "brown-out reset",
             .mask = 0x0040,
             .value_count = 2,
             .values = {{"on", 0x40, "_BODEN_ON"}, {"off", 0x0, "_BODEN_OFF"}}},
            {.name = "parity",
             .help = "parity check",
             .mask = 0x0080,
             .value_count = 2,
             .values = {{"on", 0x80, "_MPEEN_ON"}, {"off", 0x0, "_MPEEN_OFF"}}},
            {.name = "cp",
             .help = "code protection",
             .mask = 0x3F30,
             .value_count = 4,
             .values = {{"OFF", 0x3F30, "_CP_OFF"},
                        {"50", 0x2A20, "_CP_50", 0x400},
                        {"75", 0x1510, "_CP_75", 0x200},
                        {"ALL", 0x0000, "_CP_ALL", 0x000}}},
        },
    // CP1:CP0 four times: 00 all of memory, 01 0x200 up (_CP_75, the upper three quarters), 10
    // 0x400 up (_CP_50, the upper half), 11 none. A protected word reads all 0's: Microchip's
    // EPROM programming documents of this family say of a protected part (the PIC12C67X's,
    // DS40175A, in these words; the PIC16C6XX/7XX/9XX one, DS30228, was not at hand to quote):
    // once code protection is enabled, the protected program memory locations read all 0's and
    // further programming of them is disabled; the ID locations and the configuration word read
    // out unscrambled. All 0's is the line word 0x0000, which no word encodes to (0 encodes to
    // 0x0002): a protected word can never read back as a program's word.
    .protection =
        {
            .field_bits = 2,
            .field_shifts = {4, 8, 10, 12},
            .first_protected = {0x000, 0x200, 0x400, 2048},
            .protected_read = 0x0000,
        },
    // The checksum table of Microchip's EPROM programming documents of this family (DS30228 for
    // the PIC16C6XX/7XX/9XX; its PIC16C715 row was not at hand, so the rule follows the table's
    // wording in the family's sister documents, and the values are held against gpasm's
    // programs in the tests): 11 protects nothing, 10 words 0x400..0x7FF, 01 words
    // 0x200..0x7FF, 00 all of them.
    .checksum =
        {
            .config_mask = 0x3FFF,
            .id_nibble_bits = 4,
            .range_count = 4,
            .ranges = {{0x3F30, 2048, false},
                       {0x2A20, 1024, true},
                       {0x1510, 512, true},
                       {0x0000, 0, true}},
        },
    .package = {.pins = 18, .fits_socket = true},
    .sources =
        {
            .memory = "gputils lkr/16c715_g.lkr",
            .options = "gputils header/p16c715.inc",
            .programming =
                "the PIC16C715's own protocol of this adapter (parity frame, 25 tries, 3N and "
                "100 overprogramming pulses)",
        },
};

// What holds for any description: a default word the part can take that protects nothing, the
// code-protect bits inside the word, bits read as 1 only among the line word's parity bits, the
// ID words below the configuration word and both above the program memory, a frame that carries
// the word, an option table whose values lie in their masks and whose default is the part's
// default word, protection and checksum that agree with the code-protect bits.
constexpr bool ConsistentOptions(const PartDescription& part) {
  if (part.option_count < 0 || part.option_count > kMaxOptions) return false;
  std::int32_t covered = 0;
  for (int i = 0; i < part.option_count; ++i) {
    const PartOption& option = part.options[i];
    if (option.name == nullptr || option.value_count < 2 || option.value_count > 4 ||
        (option.mask & covered) != 0 || !part.fits_word(option.mask) ||
        option.ValueOf(part.default_config) < 0) {
      return false;
    }
    covered |= option.mask;
    for (int v = 0; v < option.value_count; ++v) {
      const OptionValue& value = option.values[v];
      if ((value.bits & ~option.mask) != 0 || value.protects_from >= part.program_words) {
        return false;
      }
      const std::int32_t word = (part.default_config & ~option.mask) | value.bits;
      const int from = part.protection.ProtectedFrom(word);
      if ((value.protects_from >= 0 ? value.protects_from : part.program_words) != from) {
        return false;
      }
    }
  }
  return true;
}

constexpr bool ConsistentProtection(const PartDescription& part) {
  const CodeProtection& cp = part.protection;
  if (cp.field_bits < 1 || cp.field_bits > 2) return false;
  for (int v = 1; v < cp.field_values(); ++v) {
    if (cp.first_protected[v - 1] > cp.first_protected[v]) return false;
  }
  return cp.pair_bits() == part.code_protect_bits && cp.unprotected() == part.program_words &&
         cp.first_protected[0] == 0 &&
         (cp.ProtectedFrom(part.default_config) < part.program_words) ==
             part.code_protected(part.default_config) &&
         cp.ProtectedFrom(0) == 0 && (cp.protected_read & ~part.frame.line_mask()) == 0;
}

constexpr bool ConsistentChecksum(const PartDescription& part) {
  const ChecksumRule& rule = part.checksum;
  bool protects_all = false;
  if (rule.range_count < 1 || rule.range_count > 4 ||
      rule.ranges[0].protect_bits != part.code_protect_bits || rule.ranges[0].adds_id_nibbles ||
      rule.ranges[0].summed_words != part.program_words || !part.fits_word(rule.config_mask) ||
      rule.id_nibble_bits * part.id_count > 16) {
    return false;
  }
  for (int i = 0; i < rule.range_count; ++i) {
    const ChecksumRange& range = rule.ranges[i];
    if ((range.protect_bits & ~part.code_protect_bits) != 0 || range.summed_words < 0 ||
        range.summed_words > part.program_words) {
      return false;
    }
    protects_all = protects_all || range.protect_bits == 0;
  }
  return protects_all;
}

constexpr bool Consistent(const PartDescription& part) {
  const DataFrame& f = part.frame;
  return part.name != nullptr && part.word_mask > 0 && f.line_bits > 0 && f.line_bits <= 16 &&
         f.data_shift + part.word_bits() <= f.line_bits &&
         (f.parity_mask() & (part.word_mask << f.data_shift)) == 0 && part.blank == f.line_mask() &&
         part.fits_word(part.default_config) && !part.code_protected(part.default_config) &&
         part.fits_word(part.code_protect_bits) &&
         (part.config_read_as_one_bits & ~f.parity_mask()) == 0 && part.program_words > 0 &&
         part.program_words <= part.id_address && part.id_count == kIdWords &&
         part.last_id_address() < part.config_address && part.config_address < 0x4000 &&
         part.tries > 0 && part.config_tries > 0 && part.overprogram_factor >= 0 &&
         part.config_overprogram_pulses > 0 && part.package.pins > 0 &&
         part.sources.memory != nullptr && part.sources.options != nullptr &&
         part.sources.programming != nullptr && ConsistentOptions(part) &&
         ConsistentProtection(part) && ConsistentChecksum(part);
}
static_assert(Consistent(kPic16c715));
// gputils' names for the three settings.
static_assert(kPic16c715.protection.ProtectedFrom(0x00CF) == 0x000 &&
              kPic16c715.protection.ProtectedFrom(0x15DF) == 0x200 &&
              kPic16c715.protection.ProtectedFrom(0x2AEF) == 0x400 &&
              kPic16c715.protection.ProtectedFrom(0x3FFF) == kPic16c715.program_words);
// The frame's worked values.
static_assert(kPic16c715.Encode(0x0000) == 0x0002 && kPic16c715.Encode(0x1234) == 0x48D3 &&
              kPic16c715.Encode(0x3F32) == 0xFCC8 && kPic16c715.Encode(0x3FFF) == 0xFFFD &&
              kPic16c715.Encode(0x4000) == 0x0002 && kPic16c715.Encode(0x0001) == 0x0007);

}  // namespace corvlink
