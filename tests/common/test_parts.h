// A TEST FIXTURE, no part of the product: a second description that proves the machinery runs a
// part other than the PIC16C715 through every layer. Its memory map and options are shaped from
// gputils' lkr/16c71_g.lkr (CODEPAGE page 0x0-0x3FF, .idlocs 0x2000-0x2003, .config 0x2007) and
// header/p16c71.inc (CONFIG1: _LP/_XT/_HS/_RC_OSC 0x3FFC..0x3FFF, _WDT_OFF 0x3FFB, _PWRTE_OFF
// 0x3FF7 and _PWRTE_ON 0x3FFF (the opposite polarity to the PIC16C715's), _CP_ON 0x3FEF; no
// brown-out reset); its frame is the family's start bit, 14 data bits, stop bit. Its tries and
// overprogramming counts (8 and 11N, 50 configuration pulses) are figures of the tests' own,
// chosen to differ from the PIC16C715's: they come from no programming document, and this
// description must never be listed for a real part.
#pragma once

#include "part_description.h"

namespace corvane_tests {

inline constexpr corvlink::PartDescription kTestFixture16c71Shape =
    corvlink::Derive(corvlink::kPic16c715, [](corvlink::PartDescription& p) {
      p.name = "T16C71FIXTURE";
      p.program_words = 1024;
      p.frame = corvlink::kStartStopFrame;
      p.blank = 0x3FFF;
      p.tries = 8;
      p.config_tries = 8;
      p.overprogram_factor = 11;
      p.config_overprogram_pulses = 50;
      p.default_config = 0x3FFA;  // HS, watchdog off, power-up timer on, code protection off
      p.code_protect_bits = 0x0010;
      p.config_read_as_one_bits = 0;
      p.option_count = 4;
      // The oscillator (options[0]) and the watchdog timer (options[2]) stay the PIC16C715's,
      // which are p16c71.inc's too.
      p.options[1] = {.name = "pwrt",
                      .help = "power-up timer",
                      .mask = 0x0008,
                      .value_count = 2,
                      .values = {{"on", 0x8, "_PWRTE_ON"}, {"off", 0x0, "_PWRTE_OFF"}}};
      p.options[3] = {.name = "cp",
                      .help = "code protection",
                      .mask = 0x0010,
                      .value_count = 2,
                      .values = {{"OFF", 0x10, "_CP_OFF"}, {"ON", 0x00, "_CP_ON", 0x000}}};
      for (int i = 4; i < corvlink::kMaxOptions; ++i) p.options[i] = {};
      p.protection = {.field_bits = 1,
                      .field_shifts = {4, -1, -1, -1},
                      .first_protected = {0x000, 1024, 0, 0},
                      .protected_read = 0x0000};
      p.checksum = {.config_mask = 0x3FFF,
                    .id_nibble_bits = 4,
                    .range_count = 2,
                    .ranges = {{0x0010, 1024, false}, {0x0000, 0, true}, {}, {}}};
      p.package = {.pins = 18, .fits_socket = true};
      p.sources = {.memory = "gputils lkr/16c71_g.lkr (test fixture)",
                   .options = "gputils header/p16c71.inc (test fixture)",
                   .programming = "none: the tests' own figures"};
    });
static_assert(corvlink::Consistent(kTestFixture16c71Shape));

// gputils' header and linker script that the fixture is shaped from.
inline constexpr const char* kTestFixtureHeader = "p16c71";

// The product's list and the fixture, for the tests that choose parts by name.
inline constexpr const corvlink::PartDescription* kPartsWithFixture[] = {&corvlink::kPic16c715,
                                                                         &kTestFixture16c71Shape};

}  // namespace corvane_tests
