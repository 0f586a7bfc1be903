// The part's numbers as corvane-cli's help and messages write them, formatted from the part's
// description: "0x2007", "word 0x2007, byte address 0x400E", "bits 4, 5, 8-13".
#pragma once

#include <cstdint>
#include <string>

namespace corvane::cli {

// "0x2007": four hex digits, upper case.
std::string Hex4(std::int32_t value);

// The bits of every word: 14.
int WordBits();

// "0x2000-0x2003": the ID words' word addresses.
std::string IdWordRange();
// "0x4000-0x4007": the bytes that hold the ID words in a HEX file.
std::string IdByteRange();

// "4, 5, 8-13": the set bits of `mask`, runs of three or more as a range.
std::string BitList(std::int32_t mask);

}  // namespace corvane::cli
