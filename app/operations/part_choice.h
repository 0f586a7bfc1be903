// The part both programs program, chosen at run time (corvane-cli --part, the desktop program's
// stored choice); the PIC16C715 until one is chosen. The runs, the loader, the editor and the
// texts read the part's numbers from here. The library is told the same part through
// Device::WriterPartSelect (ChoosePart) before any device work.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "part_description.h"

namespace corvane {

class Device;

const corvlink::PartDescription& Part();
// The programs' part from now on (no device call).
void UsePart(const corvlink::PartDescription& part);
// UsePart, and the library told of it: the part of the library's list that has `part`'s name.
// False when the library has no such part (a description of the tests' own on the library's
// process port), with the part still used here.
bool ChoosePart(const corvlink::PartDescription& part, Device& device);

// Whether a word read from the part is an erased cell: every bit of the line word 1 (0xFFFF on
// the PIC16C715).
inline bool ReadsErased(std::int32_t read) {
  return (read & Part().frame.line_mask()) == Part().blank;
}

// The parts the desktop program offers (the library's list; a test may offer its own, which
// must outlive the offer).
std::span<const corvlink::PartDescription* const> ChoosableParts();
void OfferParts(std::span<const corvlink::PartDescription* const> parts);
// The offered part a name gives; null for none.
const corvlink::PartDescription* FindChoosablePart(std::string_view name);

// The listed part a name gives ("p16c715", "16c715", "PIC16C715"); null for none.
const corvlink::PartDescription* FindListedPart(std::string_view name);

// One part as `corvane-cli parts` lists it, three lines: "PIC16C715 (p16c715): 2048 program
// words ...", its options and their values, and where its figures come from.
std::string DescribePart(const corvlink::PartDescription& part);

}  // namespace corvane
