// The 14-bit instruction set of the PIC16C715 (the midrange core's 35 instructions, and OPTION
// and TRIS that the part still executes), written as gpasm reads them back: "movlw 0x12",
// "bsf 0x03, 5", "addwf 0x20, f", "goto 0x07ff". A word that is no instruction is "dw 0x0001".
#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// The instruction of the 14-bit word `word` (bits above 14 are ignored).
std::string Disassemble(std::int32_t word);

}  // namespace corvane
